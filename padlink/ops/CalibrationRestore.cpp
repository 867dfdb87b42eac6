/*
 * Brings a controller left with the neutral calibration back to an earlier one. A journal names
 * the interrupted run; its own calibration is tried first, then older history entries, and the
 * first that passes the coefficient checks is written after its orientation flags. The outcome
 * records what the controller holds afterwards, and the journal is removed only once the restore
 * counts as done.
 */
#include "padlink_ops/CalibrationRestore.h"

#include "padlink_ops/CaliCommand.h"
#include "padlink_ops/ChipWrite.h"
#include "padlink_console/Console.h"
#include "fwimage/ImageLayout.h"
#include "padlink_ops/OrientationFlags.h"
#include "fwimage/ParamBlock.h"
#include "calib/CoefficientCheck.h"
#include "calib/WriteResult.h"
#include "padlink.h"
#include "padstore/ControllerLock.h"

#include <vector>

// Returns the first candidate that passes the checks, in the order given: the journal's own, then
// the history as listed. Without a journal calibration every history entry is a candidate. Those
// that fail before it are kept in skipped with their reason.
RestoreChoice chooseRestore(const padstore::CalibrationRecord *first,
                            const std::vector<padstore::CalibrationRecord> &history)
{
    RestoreChoice choice;
    std::vector<const padstore::CalibrationRecord *> candidates;
    if (first)
        candidates.push_back(first);
    // An entry with the same time as the first is passed over too, so the journal's calibration is
    // not tried twice.
    for (const padstore::CalibrationRecord &r : history) {
        // After the journal's own: only older entries (history times sort as text).
        if (first && !(r.time < first->time))
            continue;
        candidates.push_back(&r);
    }
    for (const padstore::CalibrationRecord *r : candidates) {
        const calib::CoefficientVerdict v =
            calib::checkCoefficients(calib::Coefficients::fromResultOrder(r->coef), r->screenW, r->screenH);
        if (v.ok) {
            choice.found = true;
            // The record is copied because the candidates are pointers into the caller's data.
            choice.record = *r;
            return choice;
        }
        choice.skipped.push_back("the calibration of " + r->time + ": " + v.reason);
    }
    return choice;
}

std::string restoredLine(const std::string &time)
{
    return "the controller holds the restored calibration of " + time;
}

std::string neutralLine()
{
    return "the controller holds the neutral calibration: touches are not corrected";
}

// Expects the controller to hold the neutral calibration already: this function neither checks
// that nor writes it, and its messages rest on it.
RestoreOutcome putBack(const std::uint8_t flags[3], const RestoreChoice &choice)
{
    RestoreOutcome out;
    for (const std::string &s : choice.skipped)
        padconsole::out("not restored, it fails the coefficient checks: %s\n", s.c_str());
    if (!choice.found) {
        // Having nothing to restore counts as success, which lets repairInterrupted drop the
        // journal instead of finding it again each time.
        out.ok = true;
        out.holds = RestoreOutcome::Holds::Neutral;
        out.line = neutralLine() + " (no earlier calibration of this controller is known)";
        return out;
    }
    const std::string &time = choice.record.time;
    // Flags and calibration go back together: no other writer between them.
    padstore::ControllerLock lock;
    std::string busy;
    // The flag and calibration writers called below take this lock again themselves; holding it
    // here closes the gap between them.
    if (!lock.acquire(padstore::ControllerLock::thisProgram(), &busy)) {
        out.holds = RestoreOutcome::Holds::Neutral;
        out.line = "could not restore the calibration of " + time + ": " + busy + "; " + neutralLine();
        return out;
    }
    // The flags first: the calibration was made with them.
    if (!restoreOrientationFlags(flags)) {
        // The flags step can fail before its flash write or as late as the wait after the reset,
        // so the state is given as unknown.
        out.holds = RestoreOutcome::Holds::Unknown;
        out.line = "could not put back the orientation flags of the calibration of " + time
            + ": the controller holds the neutral calibration";
        return out;
    }
    if (writeCalibration(calib::Coefficients::fromResultOrder(choice.record.coef)) != calib::kWritten) {
        out.holds = RestoreOutcome::Holds::Neutral;
        out.line = "could not restore the calibration of " + time + ": " + neutralLine();
        return out;
    }
    out.ok = true;
    out.holds = RestoreOutcome::Holds::Restored;
    out.line = restoredLine(time);
    return out;
}

// Fills id only after every read has succeeded; on failure the caller's id is left as it was.
bool identifyAttachedController(padstore::ControllerIdentity &id)
{
    const int handle = IO_OpenDevice(0);
    if (handle == -1)
        return false;
    std::uint16_t vid = 0, pid = 0;
    std::uint8_t type = 0, chips = 0;
    if (IO_GetIdentity(handle, &vid, &pid, &type, &chips) != 0) {
        IO_CloseDevice(handle);
        return false;
    }
    std::vector<std::uint8_t> block(fwimage::kParamBlockSize, 0);
    bool read = false;
    {
        // The pause takes over the handle, so there is no IO_CloseDevice after this point. If
        // delivery could not be stopped, the block is not read at all.
        DeliveryPause pause(handle);
        read = pause.stopped() && readParamBlock(handle, PADLINK_CHIP_MASTER, block.data());
    } // resumes and closes the handle
    if (!read)
        return false;
    // The version's place within the block, as both constants count from the same base. Its low
    // byte comes first: bytes 34 12 (hex) give 0x1234.
    const std::uint32_t at = fwimage::kFirmwareVersion - fwimage::kParamBlock;
    id.type = type;
    id.chips = chips;
    id.firmware = padstore::firmwareText(
        fwimage::firmwareVersionFrom(std::uint16_t(block[at] | (block[at + 1] << 8))));
    return true;
}

std::string interruptedText(const padstore::CalibrationJournal &j)
{
    return "left neutral by an interrupted calibration at " + j.started;
}

// Looks for a journal of this controller and puts the calibration back only if the run that owns
// it is no longer running. Otherwise it reports what it found and changes nothing on the
// controller.
RepairOutcome repairInterrupted(padstore::JournalStore &journals, const padstore::CalibrationHistory &history,
                                const padstore::ControllerIdentity &id)
{
    RepairOutcome out;
    std::string why;
    if (!journals.read(id, out.journal, &why)) {
        // A failed read with no reason means there is simply no journal, and out is returned
        // without a line; a reason means one exists but cannot be read.
        if (!why.empty()) {
            out.found = RepairOutcome::Found::Unreadable;
            out.line = "a calibration journal cannot be read (" + why + "); it is left as it is";
        }
        return out;
    }
    // A live owner may still be using the neutral state for its measurement, so its journal and
    // the controller are left alone.
    if (out.journal.owner.running()) {
        out.found = RepairOutcome::Found::Running;
        out.line = "a calibration run (" + out.journal.program + ", pid " + std::to_string(out.journal.owner.pid)
            + ") is under way on this controller";
        return out;
    }
    out.found = RepairOutcome::Found::Interrupted;
    const RestoreChoice choice = chooseRestore(out.journal.hasCalibration ? &out.journal.calibration : nullptr,
                                               history.list(&id));
    out.restore = putBack(out.journal.flags, choice);
    out.line = "the controller was " + interruptedText(out.journal) + "; " + out.restore.line;
    // After a failed restore the journal stays, so a later call can try again. A journal that
    // cannot be removed only adds to the line; the restore still stands.
    if (out.restore.ok && !journals.remove(id, &why))
        out.line += " (the journal could not be removed: " + why + ")";
    return out;
}
