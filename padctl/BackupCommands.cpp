// backup and restore: every chip's parameter block into one file, and back.
#include "CommandSupport.h"
#include "padctl_core/Commands.h"

#include "fwimage/ControllerParams.h"
#include "fwimage/SuiteFields.h"
#include "padstore/BackupStore.h"
#include "padstore/ParamBackup.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace {

// "2026-12-16T12:00:00Z" as a file name's part: "20261216T120000Z".
std::string fileStamp(std::string time)
{
    // remove_if only shifts the kept characters forward, so erase must cut the leftover tail. The
    // T and Z stay, and the stamp still sorts by time.
    time.erase(std::remove_if(time.begin(), time.end(), [](char ch) { return ch == '-' || ch == ':'; }),
               time.end());
    return time;
}

// The folder part of a path with links and ".." resolved, so that two spellings of one folder
// compare equal. Only the folder has to exist, not the last component; the result is empty when
// realpath fails.
std::string realFolderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    // "a.padbak" gives ".", "/a.padbak" gives "/", and "/b/a.padbak" gives "/b".
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    // realpath needs room for PATH_MAX bytes when the caller supplies the buffer.
    char buf[PATH_MAX];
    return ::realpath(dir.c_str(), buf) ? std::string(buf) : std::string();
}

// Whether the user's backup store holds, for this chip of a controller of
// this identity, a block equal to `bytes` outside the suite's fields: a
// block the chip held before (romwrite /f may have put a foreign one there
// since).
bool chipHeldBefore(const std::string &chip, const padstore::ControllerIdentity &id, const std::uint8_t *bytes)
{
    std::string why;
    const padstore::BackupStore store = padstore::BackupStore::userDefault(&why);
    for (const std::string &path : store.list()) {
        padstore::ParamBackup b;
        // A file that cannot be read, or one of another identity, is passed over and does not end
        // the search.
        if (!padstore::readBackupFile(path, b, nullptr) || b.id != id)
            continue;
        const padstore::ChipBlock *held = b.find(chip);
        // Only bytes outside the suite's fields count here, so a kept block with another threshold
        // or calibration still matches.
        if (held && fwimage::foreignDifferences(held->bytes.data(), bytes).count == 0)
            return true;
    }
    return false;
}

} // namespace

int runBackup(const PadctlArgs &a, Reporter &r)
{
    AttachedController c;
    if (const int status = openController(c, r, "no backup written"))
        return status;
    // The device is not needed any longer: the identity and the blocks used below are held in c.
    c.close();
    const padstore::ParamBackup b = padstore::backupOf(c.identity(), "padctl", "padctl backup", c.blocks);
    // Default: the product and the time, in the current folder.
    const std::string file =
        !a.file.empty() ? a.file : "pad-" + hex4(c.productId).substr(2) + "-" + fileStamp(b.time) + ".padbak";
    std::string error;
    if (!padstore::writeBackupFile(file, b, false, &error)) {
        r.fail(error + "; no backup written");
        // The status hangs on the wording of writeBackupFile's error. Rewording "already exists"
        // there would turn a refusal into a write failure here.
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
    // The file is read before the lock is taken and the controller opened, so an unreadable backup
    // is refused without touching the hardware.
    padstore::ParamBackup b;
    std::string error;
    if (!padstore::readBackupFile(a.file, b, &error)) {
        r.fail("refused: " + error + "; nothing written");
        return kPadctlRefused;
    }
    // Taken before the blocks are read and kept in scope until the function returns, so the blocks
    // compared below are still the current ones, as far as other holders of this lock go, when
    // updateBlocks runs.
    padstore::ControllerLock lock;
    if (const int status = takeWriterLock(lock, r, "nothing written"))
        return status;
    AttachedController c;
    if (const int status = openController(c, r, "nothing written"))
        return status;
    const padstore::ControllerIdentity here = c.identity();
    r.object().set("file", a.file).set("backup_time", b.time);

    // One slot per chip, empty at first. A chip the backup does not mention keeps an empty slot
    // and is left as it is.
    std::vector<std::optional<fwimage::ParamBlockBytes>> wanted(c.blocks.size());
    for (const padstore::ChipBlock &block : b.blocks) {
        const int chip = chipOfName(block.chip);
        // With two chips, indexes 0 and 1 pass and 2 is refused. --force does not get past this,
        // since wanted has no slot for such a chip.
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
    // A backup is checked as romwrite checks an image: a block that is not
    // this chip's own outside the suite's fields, or a threshold no program
    // of the suite writes, is refused without --force. The store's own
    // backups were read from the chips, so they pass; so does a block the
    // store shows the chip held before.
    std::string storeWhy;
    const std::string storeDir = padstore::BackupStore::userDefault(&storeWhy).dir();
    // The "/x" is a dummy last component: realFolderOf drops it and so resolves the store folder
    // itself, not its parent.
    const bool fromStore = !storeDir.empty() && realFolderOf(a.file) == realFolderOf(storeDir + "/x");
    const fwimage::ControllerParams params = fwimage::readControllerParams(c.blocks);
    std::vector<std::string> foreign;
    for (std::size_t chip = 0; chip < wanted.size(); ++chip) {
        if (!wanted[chip])
            continue;
        const fwimage::ParamBlockBytes &want = *wanted[chip];
        const std::string name = chipName(int(chip));
        const int threshold = fwimage::readChipSettings(want, chip == 0, params).threshold;
        const int thresholdNow = fwimage::readChipSettings(c.blocks[chip], chip == 0, params).threshold;
        // An out-of-range threshold passes when the chip already has that same value. This test
        // comes before the exemptions for stored blocks, so it applies to the store's own backups
        // too.
        if (threshold != thresholdNow && (threshold < fwimage::kThresholdMin || threshold > fwimage::kThresholdMax)) {
            foreign.push_back(name + ": threshold " + std::to_string(threshold) + " is outside "
                              + std::to_string(fwimage::kThresholdMin) + "-" + std::to_string(fwimage::kThresholdMax));
            continue;
        }
        const fwimage::BlockDifference d = fwimage::foreignDifferences(c.blocks[chip].data(), want.data());
        // Both exemptions need the backup's identity to match this controller. chipHeldBefore
        // stands last because it reads through the store's files, which is needed only when the
        // cheaper tests have not settled it.
        if (d.count == 0 || (b.id == here && (fromStore || chipHeldBefore(name, here, want.data()))))
            continue;
        // Sixteen bytes are enough: "0x", at most eight hex digits of a 32-bit unsigned, and the
        // terminator make eleven.
        char first[16];
        std::snprintf(first, sizeof first, "0x%04X", unsigned(d.firstOffset));
        foreign.push_back(name + ": not this chip's parameter block, " + std::to_string(d.count) + " byte"
                          + (d.count == 1 ? " differs" : "s differ")
                          + " outside the threshold, option set, orientation flags and calibration block, the first at "
                          + first);
    }
    // Decided after the loop, so that the user sees the lines of all refused chips at once.
    if (!foreign.empty() && !a.force) {
        c.close();
        for (const std::string &line : foreign)
            r.say(line);
        r.fail("refused: the backup holds blocks no program of the suite would write into these chips; nothing "
               "written (--force writes it anyway)");
        return kPadctlRefused;
    }
    // A separate test from the one above: the blocks may agree outside the suite's fields while
    // the identities differ.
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
    if (a.withoutBackup)
        r.say("--without-backup: the current parameter blocks are not kept; this restore cannot be undone");
    // padctlUpdatePolicy cuts the leading "before " off this note to name the change, so the
    // prefix has to stay.
    const BlockUpdateResult u =
        updateBlocks(c, wanted, "before padctl restore of " + b.time, announceBackup(r), a.withoutBackup);
    const int status = reportUpdate(r, u, "the parameter block of " + b.time);
    // These are the two outcomes that --without-backup gets round, so only they get the hint.
    if (u.status == BlockUpdateResult::Status::BackupFailed || u.status == BlockUpdateResult::Status::RecordFailed)
        r.say("to restore without keeping the current state: padctl restore " + a.file + " --without-backup");
    return status;
}
