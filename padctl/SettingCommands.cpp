// info, threshold and option: what the chips hold, and the two settings
// written on every chip exactly as the settings utility's apply does.
#include "padctl_core/Commands.h"
#include "CommandSupport.h"
#include "CalibrationState.h"

#include "fwimage/ControllerParams.h"
#include "padstore/ControllerLock.h"
#include "padstore/BackupStore.h"
#include "padstore/ParamBackup.h"
#include "padstore/WriteRecord.h"

#include <optional>

namespace {

// `option` counts from 0 and people count from 1: 0 gives "1", 2 gives "3". A negative value
// stands for settings that match no numbered option.
std::string optionText(int option)
{
    return option < 0 ? std::string("custom") : std::to_string(option + 1);
}

// The JSON twin of optionText: a number for a numbered option but the string "custom" otherwise,
// so a reader of the output must accept both types.
JsonValue optionJson(int option)
{
    return option < 0 ? JsonValue("custom") : JsonValue(option + 1);
}

// Keeps the order of c.blocks, so index i here is the chip that chipName(i) names. Block 0 is read
// with the flag set, the others without it.
std::vector<fwimage::ChipSettings> chipSettings(const AttachedController &c, const fwimage::ControllerParams &p)
{
    std::vector<fwimage::ChipSettings> out;
    for (std::size_t i = 0; i < c.blocks.size(); ++i)
        out.push_back(fwimage::readChipSettings(c.blocks[i], i == 0, p));
    return out;
}

// Pads on the right up to `width`. A longer text comes back whole and pushes the following columns
// along instead of being cut.
std::string padded(std::string s, std::size_t width)
{
    if (s.size() < width)
        s.append(width - s.size(), ' ');
    return s;
}

// Writes `patch` into every chip and reports it.
int applyToEveryChip(AttachedController &c, Reporter &r, const fwimage::ImagePatch &patch, const std::string &note,
                     const std::string &now)
{
    // All new blocks are worked out from the blocks already read, before the first one is handed
    // over for writing.
    const std::vector<fwimage::ParamBlockBytes> blocks = fwimage::applyPatchToBlocks(c.blocks, patch);
    // updateBlocks takes an optional block per chip; here all of them are filled, also for a chip
    // that already holds the wanted settings.
    std::vector<std::optional<fwimage::ParamBlockBytes>> wanted(blocks.begin(), blocks.end());
    return reportUpdate(r, updateBlocks(c, wanted, note, announceBackup(r)), now);
}

// The newest backup in the store of a controller of this identity.
std::string newestBackupOf(const padstore::ControllerIdentity &id)
{
    // The first match wins, so this relies on list() giving the newest first. Files that cannot be
    // read are passed over, and an empty string means no match.
    std::string why;
    for (const std::string &path : padstore::BackupStore::userDefault(&why).list()) {
        padstore::ParamBackup b;
        if (padstore::readBackupFile(path, b, nullptr) && b.id == id)
            return path;
    }
    return {};
}

// Chips that disagree or a write record left behind: said, with the
// backup and the command that undoes it. Returns the exit status.
int reportWriteState(Reporter &r, const AttachedController &c, const std::vector<fwimage::ChipSettings> &chips)
{
    // Chip 0 is the yardstick, and threshold and option alone count: 20/1, 20/1, 21/1 disagree,
    // while differing firmware versions do not. With no chips the loop does not run and chips[0]
    // is not touched.
    bool agree = true;
    for (const fwimage::ChipSettings &s : chips)
        agree = agree && s.threshold == chips[0].threshold && s.option == chips[0].option;
    // Asked before the comparison is used, because a running write makes differing chips and an
    // open record normal. The early return also leaves chips_agree out of the JSON.
    std::string holder;
    if (padstore::ControllerLock::heldElsewhere(&holder)) {
        // A write runs right now: what the chips hold is passing.
        r.say("note: " + holder + " is writing into the controller now");
        r.object().set("writer", holder);
        return kPadctlDone;
    }
    std::string why;
    const padstore::WriteRecordFile file = padstore::WriteRecordFile::userDefault(&why);
    padstore::WriteRecord rec;
    // A record that can still be read counts as a write that did not finish, even when all chips
    // agree.
    const bool interrupted = file.read(rec, &why);
    r.object().set("chips_agree", agree);
    if (agree && !interrupted)
        return kPadctlDone;
    if (!agree) {
        // Adds name=threshold/option per chip; threshold 20 with option index 1 reads "=20/2".
        std::string line = "WARNING: the chips disagree:";
        for (std::size_t i = 0; i < chips.size(); ++i)
            line += " " + chipName(int(i)) + "=" + std::to_string(chips[i].threshold) + "/" + optionText(chips[i].option);
        r.say(line + " (threshold/option)");
    }
    std::string backup = rec.backup;
    if (interrupted) {
        r.say("WARNING: a write into the controller did not finish: " + (rec.what.empty() ? rec.program : rec.what)
              + (rec.time.empty() ? "" : ", begun " + rec.time));
        // It may have been stopped with delivery paused; this run resumed it.
        r.say("touch delivery, which it may have left off, is on again");
        r.object().set("interrupted_write", JsonValue::object()
                                                .set("program", rec.program)
                                                .set("what", rec.what)
                                                .set("time", rec.time)
                                                .set("backup", rec.backup));
    }
    // The record's own backup comes first because it belongs to the write that stopped. The store
    // is searched when there is no record or it names no backup.
    if (backup.empty())
        backup = newestBackupOf(c.identity());
    if (!backup.empty()) {
        r.say("the backup taken before it: " + backup);
        r.say("`padctl restore " + backup + "` puts every chip back as it was");
        r.object().set("restore", "padctl restore " + backup);
    } else {
        r.say("no backup of this controller is in the store; `padctl threshold N` writes every chip alike again");
    }
    // Also reached with chips that agree, when a write record was left behind.
    return kPadctlChipsDisagree;
}

} // namespace

// Reads the controller once, then builds the text lines and the JSON object side by side from the
// same values. A new field has to be added to both.
int runInfo(Reporter &r)
{
    AttachedController c;
    if (const int status = openController(c, r, ""))
        return status;
    // What follows uses blocks and fields already in memory, so the controller is closed before
    // anything is printed.
    c.close();
    const fwimage::ControllerParams p = fwimage::readControllerParams(c.blocks);
    const std::vector<fwimage::ChipSettings> chips = chipSettings(c, p);
    const std::string firmware = c.identity().firmware;
    const std::string layout =
        fwimage::layoutText(p.master.rxCount, p.master.txCount, p.master.layoutTagNumber, p.master.layoutTagChar);

    r.say("type:         " + std::to_string(c.type));
    r.say("chips:        " + std::to_string(c.chips));
    r.say("vendor:       " + hex4(c.vendorId));
    r.say("product:      " + hex4(c.productId));
    r.say("firmware:     " + firmware);
    r.say("layout:       " + layout);
    r.say("touch points: " + std::to_string(p.master.touchPoints));
    // Goes into the object below as null unless calibrationStateLine fills it.
    JsonValue calibration;
    r.say(calibrationStateLine(c.identity(), calibration));
    r.say("chip  threshold  option  firmware");
    JsonValue list = JsonValue::array();
    for (std::size_t i = 0; i < chips.size(); ++i) {
        const std::string name = chipName(int(i));
        // The widths are the header words plus two spaces: 4+2, 9+2 and 6+2. Changing the header
        // means changing these too.
        r.say(padded(name, 6) + padded(std::to_string(chips[i].threshold), 11) + padded(optionText(chips[i].option), 8)
              + std::to_string(chips[i].firmwareVersion));
        // Firmware differs between the two outputs: the table shows the plain number, the JSON the
        // form firmwareText gives it.
        list.push(JsonValue::object()
                      .set("name", name)
                      .set("threshold", chips[i].threshold)
                      .set("option", optionJson(chips[i].option))
                      .set("firmware", padstore::firmwareText(chips[i].firmwareVersion)));
    }
    r.object()
        .set("type", c.type)
        .set("chips", c.chips)
        .set("vendor", hex4(c.vendorId))
        .set("product", hex4(c.productId))
        .set("firmware", firmware)
        .set("layout", layout)
        .set("touch_points", int(p.master.touchPoints))
        .set("calibration", calibration)
        .set("chip", list);
    // An interrupted calibration is mentioned but does not change the exit status;
    // reportWriteState alone decides that.
    reportInterruptedCalibration(r, c.identity());
    return reportWriteState(r, c, chips);
}

// Without a value this lists the thresholds; with one it goes through range check, writer lock,
// open, patch and write, and each of the first three can end the command with nothing written.
int runThreshold(const PadctlArgs &a, Reporter &r)
{
    // Checked while the value is still a long. The cast to std::uint8_t further down would
    // otherwise turn 300 into 44 and write that.
    if (a.hasValue && (a.value < fwimage::kThresholdMin || a.value > fwimage::kThresholdMax)) {
        r.fail("threshold " + std::to_string(a.value) + " is outside " + std::to_string(fwimage::kThresholdMin) + "-"
               + std::to_string(fwimage::kThresholdMax) + "; nothing written");
        return kPadctlRefused;
    }
    // Declared before `c` so that it is destroyed after it: the lock outlasts the open controller.
    // Showing takes no lock.
    padstore::ControllerLock lock;
    if (a.hasValue)
        if (const int status = takeWriterLock(lock, r, "nothing written"))
            return status;
    AttachedController c;
    if (const int status = openController(c, r, a.hasValue ? "nothing written" : ""))
        return status;
    const fwimage::ControllerParams p = fwimage::readControllerParams(c.blocks);
    // Chips that differ are listed as they are and the status stays done; info is the command that
    // reports a disagreement.
    if (!a.hasValue) {
        c.close();
        JsonValue list = JsonValue::array();
        const std::vector<fwimage::ChipSettings> chips = chipSettings(c, p);
        for (std::size_t i = 0; i < chips.size(); ++i) {
            r.say(chipName(int(i)) + ": threshold " + std::to_string(chips[i].threshold));
            list.push(JsonValue::object().set("name", chipName(int(i))).set("threshold", chips[i].threshold));
        }
        r.object().set("chip", list);
        return kPadctlDone;
    }
    // Set before the write, so the JSON names the requested threshold even when the write fails.
    r.object().set("threshold", a.value);
    // Starts from the settings in use and replaces the threshold bytes alone, which carries the
    // active option set over. The same patch goes to all chips, so it also brings chips that
    // disagreed back together.
    fwimage::ImagePatch patch = fwimage::currentPatch(p);
    patch.thresholdBytes = fwimage::deriveThreshold(std::uint8_t(a.value));
    return applyToEveryChip(c, r, patch, "before padctl threshold " + std::to_string(a.value),
                            "threshold " + std::to_string(a.value));
}

// Follows the same path as runThreshold, with a second refusal that is possible only after the
// controller's option records have been read.
int runOption(const PadctlArgs &a, Reporter &r)
{
    // Besides refusing unknown options, this keeps the array index below within 0 to 2.
    if (a.hasValue && (a.value < 1 || a.value > 3)) {
        r.fail("option " + std::to_string(a.value) + " does not exist (1, 2 or 3); nothing written");
        return kPadctlRefused;
    }
    padstore::ControllerLock lock;
    if (a.hasValue)
        if (const int status = takeWriterLock(lock, r, "nothing written"))
            return status;
    AttachedController c;
    if (const int status = openController(c, r, a.hasValue ? "nothing written" : ""))
        return status;
    const fwimage::ControllerParams p = fwimage::readControllerParams(c.blocks);
    if (!a.hasValue) {
        c.close();
        JsonValue list = JsonValue::array();
        const std::vector<fwimage::ChipSettings> chips = chipSettings(c, p);
        for (std::size_t i = 0; i < chips.size(); ++i) {
            r.say(chipName(int(i)) + ": option " + optionText(chips[i].option));
            list.push(JsonValue::object().set("name", chipName(int(i))).set("option", optionJson(chips[i].option)));
        }
        r.object().set("chip", list);
        return kPadctlDone;
    }
    const std::size_t index = std::size_t(a.value - 1);
    r.object().set("option", a.value);
    // The number is valid in itself, but this controller may not define it. "option" is already in
    // the object, so the JSON of this refusal holds both "option" and "error".
    if (!p.optionValid[index]) {
        c.close();
        r.fail("the controller's option records do not define option " + std::to_string(a.value)
               + "; nothing written");
        return kPadctlRefused;
    }
    fwimage::ImagePatch patch = fwimage::currentPatch(p);
    // The values come from the controller's own records, not from constants here: option 2 copies
    // p.options[1].
    patch.activeSet = p.options[index];
    return applyToEveryChip(c, r, patch, "before padctl option " + std::to_string(a.value),
                            "option " + std::to_string(a.value));
}
