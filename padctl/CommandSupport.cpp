/*
 * Turns the outcomes of opening, locking and updating a controller into lines on the Reporter and
 * into exit statuses. openController and takeWriterLock return 0 to let a command go on; any other
 * value has already been reported. reportUpdate takes a finished BlockUpdateResult, asks chipLine
 * for the sentence about a chip, and fills the Reporter's JSON object from the same records. The
 * caller's consequence text is appended to failures, so the user learns what was left undone.
 */
#include "CommandSupport.h"

#include "padlink_console/Console.h"

#include <cstdio>

std::string hex4(unsigned value)
{
    char text[16];
    // Only the low 16 bits are shown, so exactly four digits follow the "0x": 0x1F0CA gives
    // "0xF0CA".
    std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFFu);
    return text;
}

std::string noControllerText(const std::string &tail)
{
    // What to check: the cable, the udev rule and hidraw access, or the emulator.
    std::string hint = padconsole::controllerNotFoundHint();
    // Trailing newlines are dropped because the message has to stay on one line.
    while (!hint.empty() && hint.back() == '\n')
        hint.pop_back();
    return "no controller found" + tail + ". " + hint;
}

int openController(AttachedController &c, Reporter &r, const std::string &consequence)
{
    std::string detail;
    const std::string tail = consequence.empty() ? "" : "; " + consequence;
    switch (c.open(&detail)) {
    case AttachedController::Status::Ok:
        return 0;
    case AttachedController::Status::NoController:
        r.fail(noControllerText(tail));
        return kPadctlNoController;
    case AttachedController::Status::PauseFailed:
    case AttachedController::Status::ReadFailed:
        break;
    }
    // Both remaining failures carry their cause in detail and share the exit status of a missing
    // controller.
    r.fail(detail + tail);
    return kPadctlNoController;
}

std::function<void(const std::string &)> announceBackup(Reporter &r)
{
    // The reporter is captured by reference, so the returned function must not outlive it.
    return [&r](const std::string &path) { r.say("backup: " + path); };
}

int takeWriterLock(padstore::ControllerLock &lock, Reporter &r, const std::string &consequence)
{
    std::string why;
    if (lock.acquire("padctl", &why))
        return 0;
    r.fail(why + "; " + consequence);
    return kPadctlBusy;
}

namespace {

const char *holdsWord(ChipHolds h)
{
    switch (h) {
    case ChipHolds::New:
        return "new";
    case ChipHolds::Old:
        return "old";
    case ChipHolds::Neither:
        return "neither";
    case ChipHolds::Unknown:
        break;
    }
    return "unknown";
}

std::string chipLine(const ChipUpdate &u, const std::string &now, bool back)
{
    const std::string head = u.name + ": ";
    const std::string after = back ? "" : " (read back before the reset; the controller did not come back)";
    // The order of these tests matters: holds means something only once holdsKnown is set, and
    // wanted, changed and attempted sort out the chips that had no write before the result of a
    // write is judged.
    if (!u.holdsKnown)
        return head + (u.attempted ? "write FAILED; " : "") + "what the chip holds could not be read back";
    if (!u.wanted)
        return head + "not part of this change; keeps its parameter block";
    if (!u.changed)
        return head + "already holds " + now + "; not written";
    if (!u.attempted)
        return head + "not written (stopped after the failure above); keeps its old parameter block";
    switch (u.holds) {
    // What the chip was read to hold decides here, not what the write returned: after a write that
    // reported a failure, the chip still counts as new when the new block is there.
    case ChipHolds::New:
        if (u.outcome == BlockOutcome::Verified)
            return head + "written and verified; it now holds " + now + after;
        if (u.outcome == BlockOutcome::Unknown)
            return head + "written, but it could not be read back at once; it holds " + now + " whole (verified)"
                + after;
        return head + "the write reported a failure, yet the chip holds " + now + " whole (verified)" + after;
    case ChipHolds::Old:
        if (u.rolledBack)
            return head + "write FAILED; its old parameter block was written back and verified" + after;
        return head + "write FAILED; the chip keeps its old parameter block" + after;
    case ChipHolds::Neither:
        return head + "write FAILED; the parameter block read back matches neither the old nor the new one" + after;
    case ChipHolds::Unknown:
        break;
    }
    return head + "write FAILED; what the chip holds could not be read back";
}

} // namespace

int reportUpdate(Reporter &r, const BlockUpdateResult &u, const std::string &now)
{
    using S = BlockUpdateResult::Status;
    JsonValue &o = r.object();
    if (!u.backupPath.empty()) {
        // The line may already have gone out through announceBackup; the JSON member is set either
        // way.
        if (!u.backupAnnounced)
            r.say("backup: " + u.backupPath);
        o.set("backup", u.backupPath);
    }
    // Nothing reached the chips in these two cases, so the JSON gets empty lists and no chip or
    // timing_ms member.
    if (u.status == S::BackupFailed || u.status == S::RecordFailed) {
        r.fail((u.status == S::BackupFailed ? "the backup could not be saved: " : "the write could not be recorded: ")
               + u.failure + "; nothing written");
        o.set("written", JsonValue::array());
        o.set("verified", JsonValue::array());
        return kPadctlWriteFailed;
    }
    const bool back = u.status != S::NotBack;
    JsonValue written = JsonValue::array(), verified = JsonValue::array(), chips = JsonValue::array();
    for (const ChipUpdate &c : u.chips) {
        r.say(chipLine(c, now, back));
        if (c.attempted)
            written.push(c.name);
        // Holding the new block is not enough: if the controller did not come back, the read-back
        // dates from before the reset, so no chip counts as verified. attempted is not asked, so a
        // chip may be verified yet not written.
        const bool ok = c.wanted && c.holdsKnown && c.holds == ChipHolds::New && back;
        if (ok)
            verified.push(c.name);
        chips.push(JsonValue::object()
                       .set("name", c.name)
                       .set("written", c.attempted)
                       .set("verified", ok)
                       .set("holds", c.holdsKnown ? holdsWord(c.holds) : "unknown"));
    }
    o.set("written", written);
    o.set("verified", verified);
    o.set("chip", chips);
    o.set("timing_ms", JsonValue::object()
                           .set("backup", u.backupMs)
                           .set("write", u.writeMs)
                           .set("reset", u.resetMs)
                           .set("verify", u.verifyMs));
    // This is a warning only; the exit status still follows u.status.
    if (!u.resumeOk)
        r.warn("the controller did not confirm that it delivers touches again");
    switch (u.status) {
    case S::Done:
        return kPadctlDone;
    case S::NothingToDo:
        r.say("every chip already holds " + now + "; nothing written");
        return kPadctlDone;
    case S::NotBack:
        r.fail(u.failure);
        if (!u.backupPath.empty())
            r.say("once it is back, `padctl restore " + u.backupPath + "` puts the old blocks back");
        return kPadctlWriteFailed;
    case S::WriteFailed:
        r.fail("the change did not reach every chip");
        if (!u.backupPath.empty())
            r.say("`padctl restore " + u.backupPath + "` puts the old blocks back");
        return kPadctlWriteFailed;
    case S::BackupFailed:
    case S::RecordFailed:
        break;
    }
    return kPadctlWriteFailed;
}
