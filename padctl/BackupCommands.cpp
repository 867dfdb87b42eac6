// backup and restore: every chip's parameter block into one file, and back.
#include "Commands.h"
#include "CommandSupport.h"

#include "padstore/ParamBackup.h"

#include <algorithm>
#include <optional>

namespace {

// "2026-12-16T12:00:00Z" as a file name's part: "20261216T120000Z".
std::string fileStamp(std::string time)
{
    time.erase(std::remove_if(time.begin(), time.end(), [](char ch) { return ch == '-' || ch == ':'; }),
               time.end());
    return time;
}

} // namespace

int runBackup(const PadctlArgs &a, Reporter &r)
{
    AttachedController c;
    if (const int status = openController(c, r, "no backup written"))
        return status;
    c.close();
    padstore::ParamBackup b;
    b.time = padstore::utcTimeText();
    b.id = c.identity();
    b.note = "padctl backup";
    for (std::size_t i = 0; i < c.blocks.size(); ++i)
        b.blocks.push_back(padstore::ChipBlock{chipName(int(i)), {c.blocks[i].begin(), c.blocks[i].end()}});
    // Default: the product and the time, in the current folder.
    const std::string file =
        !a.file.empty() ? a.file : "pad-" + hex4(c.productId).substr(2) + "-" + fileStamp(b.time) + ".padbak";
    std::string error;
    if (!padstore::writeBackupFile(file, b, false, &error)) {
        r.fail(error + "; no backup written");
        return error.find("already exists") != std::string::npos ? kPadctlRefused : kPadctlWriteFailed;
    }
    r.say("saved the parameter blocks of " + std::to_string(c.blocks.size()) + " chip"
          + (c.blocks.size() == 1 ? "" : "s") + " (" + padstore::describe(b.id) + ") into " + file);
    JsonValue chips = JsonValue::array();
    for (const padstore::ChipBlock &block : b.blocks)
        chips.push(block.chip);
    r.object().set("file", file).set("time", b.time).set("chips_saved", chips);
    return kPadctlDone;
}

int runRestore(const PadctlArgs &a, Reporter &r)
{
    padstore::ParamBackup b;
    std::string error;
    if (!padstore::readBackupFile(a.file, b, &error)) {
        r.fail("refused: " + error + "; nothing written");
        return kPadctlRefused;
    }
    AttachedController c;
    if (const int status = openController(c, r, "nothing written"))
        return status;
    const padstore::ControllerIdentity here = c.identity();
    r.object().set("file", a.file).set("backup_time", b.time);

    std::vector<std::optional<fwimage::ParamBlockBytes>> wanted(c.blocks.size());
    for (const padstore::ChipBlock &block : b.blocks) {
        const int chip = chipOfName(block.chip);
        if (chip < 0 || chip >= c.chips) {
            c.close();
            r.fail("refused: the backup holds chip " + block.chip + ", which this controller (" + padstore::describe(here)
                   + ") does not have; nothing written");
            return kPadctlRefused;
        }
        fwimage::ParamBlockBytes bytes{};
        std::copy(block.bytes.begin(), block.bytes.end(), bytes.begin());
        wanted[std::size_t(chip)] = bytes;
    }
    if (b.id != here) {
        if (!a.force) {
            c.close();
            r.fail("refused: the backup is of a controller of " + padstore::describe(b.id) + ", this one is "
                   + padstore::describe(here) + "; nothing written (--force writes it anyway)");
            return kPadctlRefused;
        }
        r.say("the backup is of " + padstore::describe(b.id) + ", this controller is " + padstore::describe(here)
              + "; writing it as --force asks");
    }
    return reportUpdate(r, updateBlocks(c, wanted, "before padctl restore of " + b.time),
                        "the parameter block of " + b.time);
}
