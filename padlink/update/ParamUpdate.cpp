#include "padlink_update/ParamUpdate.h"

#include "fwimage/ImageNames.h"
#include "identity.h"
#include "padlink.h"
#include "padlink_ops/ResetWait.h"
#include "padstore/BackupStore.h"
#include "padstore/ParamBackup.h"
#include "padstore/WriteRecord.h"

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
using Block = fwimage::ParamBlockBytes;

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

bool asked(const std::function<bool()> &stop)
{
    return stop && stop();
}

// The write of one chip, with the policy's second look and roll-back.
void writeChip(int handle, ChipUpdate &u, const Block &old, const Block &wanted, const ParamUpdatePolicy &policy)
{
    ChipWriteResult w = writeParamBlock(handle, u.selector, old.data(), wanted.data());
    if (w.outcome == BlockOutcome::Unknown && policy.recheckUnreadable) {
        Block now{};
        if (readParamBlock(handle, u.selector, now.data())) {
            if (now == wanted)
                w.outcome = w.writeReported ? BlockOutcome::Verified : BlockOutcome::NewButFailed;
            else if (now == old)
                w.outcome = BlockOutcome::KeptOld;
            else
                w.outcome = BlockOutcome::Neither;
        }
    }
    u.attempted = true;
    u.skipped = ChipUpdate::Skipped::No;
    u.writeReported = w.writeReported;
    u.outcome = w.outcome;
    switch (w.outcome) {
    case BlockOutcome::Verified:
    case BlockOutcome::NewButFailed:
        u.holds = ChipHolds::New;
        break;
    case BlockOutcome::KeptOld:
    case BlockOutcome::NotWritten:
        u.holds = ChipHolds::Old;
        break;
    case BlockOutcome::Neither:
        u.holds = ChipHolds::Neither;
        if (policy.rollBackHalfWritten) {
            // The old block, which the chip held whole a moment ago, goes back.
            const ChipWriteResult back = writeParamBlock(handle, u.selector, wanted.data(), old.data());
            u.rolledBack = back.outcome == BlockOutcome::Verified || back.outcome == BlockOutcome::NewButFailed;
            u.holds = u.rolledBack ? ChipHolds::Old : ChipHolds::Neither;
            u.holdsKnown = back.outcome != BlockOutcome::Unknown;
        }
        break;
    case BlockOutcome::Unknown:
        u.holds = ChipHolds::Unknown;
        u.holdsKnown = false;
        break;
    }
}

// Opens the controller again and reads every chip; empty on success,
// otherwise why not. *resumeOk: whether delivery came back on.
std::string readEveryChip(std::size_t chips, std::vector<Block> &out, bool *resumeOk)
{
    const int handle = IO_OpenDevice(0);
    if (handle == -1)
        return "the controller could not be opened after its reset";
    std::uint16_t vendor = 0, product = 0;
    std::uint8_t type = 0, n = 0;
    if (IO_GetIdentity(handle, &vendor, &product, &type, &n) != 0 || n < 1 || n > 5) {
        IO_CloseDevice(handle);
        return "the controller did not say what it is";
    }
    if (n != chips) {
        IO_CloseDevice(handle);
        return "the controller could not be opened after its reset";
    }
    DeliveryPause pause(handle);
    std::string why;
    if (!pause.stopped())
        why = "the controller did not stop delivering touches";
    out.assign(chips, Block{});
    for (std::size_t c = 0; c < chips && why.empty(); ++c)
        if (!readParamBlock(handle, padproto::chipIndex(int(c)), out[c].data()))
            why = "the parameter block of chip " + fwimage::chipName(int(c)) + " could not be read";
    IO_SetChipIndex(PADLINK_CHIP_MASTER);
    *resumeOk = pause.resume();
    return why;
}

bool allHold(const std::vector<ChipUpdate> &chips, bool asAsked)
{
    for (const ChipUpdate &u : chips) {
        const ChipHolds expected = asAsked && u.wanted ? ChipHolds::New : ChipHolds::Old;
        if (!u.holdsKnown || u.holds != expected)
            return false;
    }
    return true;
}

} // namespace

padstore::ControllerIdentity controllerIdentity(int handle, const fwimage::ParamBlockBytes &master)
{
    std::uint16_t vendor = 0, product = 0;
    std::uint8_t type = 0, chips = 0;
    IO_GetIdentity(handle, &vendor, &product, &type, &chips);
    return padstore::ControllerIdentity{type, chips, padstore::firmwareText(fwimage::firmwareVersionOfBlock(master))};
}

ParamUpdateResult updateParamBlocks(DeliveryPause &controller, const padstore::ControllerIdentity &id,
                                    const std::vector<Block> &current, const std::vector<std::optional<Block>> &wanted,
                                    const ParamUpdatePolicy &policy, const ParamUpdateEvents &events)
{
    using Status = ParamUpdateResult::Status;
    ParamUpdateResult r;
    const std::size_t n = current.size();
    r.chips.resize(n);
    bool any = false;
    for (std::size_t c = 0; c < n; ++c) {
        ChipUpdate &u = r.chips[c];
        u.name = fwimage::chipName(int(c));
        u.selector = padproto::chipIndex(int(c));
        u.wanted = c < wanted.size() && wanted[c].has_value();
        u.changed = u.wanted && *wanted[c] != current[c];
        if (u.wanted && !u.changed)
            u.holds = ChipHolds::New;
        any = any || u.changed;
    }
    auto release = [&] {
        r.resumeOk = controller.resume();
        controller.close();
    };
    if (!any) {
        release();
        r.status = Status::NothingToDo;
        return r;
    }

    // No backup, no write: the store reads the saved copy back before it
    // hands out its path.
    Clock::time_point t = Clock::now();
    if (policy.keepBackup) {
        std::string why;
        padstore::BackupStore store = padstore::BackupStore::userDefault(&why);
        if (!store.dir().empty())
            r.backupPath = store.save(padstore::backupOf(id, policy.maker, policy.note, current), &why);
        if (r.backupPath.empty()) {
            r.failure = why;
            release();
            r.status = Status::BackupFailed;
            return r;
        }
        if (events.backupSaved) {
            events.backupSaved(r.backupPath);
            r.backupAnnounced = true;
        }
    }
    r.backupMs = msSince(t);

    // Written before the first byte goes out, removed once the chips agree
    // again: a run killed in between is found later.
    std::string recordWhy;
    padstore::WriteRecordFile record = padstore::WriteRecordFile::userDefault(&recordWhy);
    padstore::WriteRecord what;
    what.program = policy.program;
    what.what = policy.what;
    what.backup = r.backupPath;
    if (!record.begin(what, &recordWhy) && policy.keepBackup) {
        r.failure = recordWhy;
        release();
        r.status = Status::RecordFailed;
        return r;
    }

    t = Clock::now();
    const int handle = controller.handle();
    bool failed = false;
    bool anyMoved = false; // a chip holds something other than its old block
    for (std::size_t c = 0; c < n; ++c) {
        ChipUpdate &u = r.chips[c];
        // A stop lets the chip in hand finish and leaves the rest alone.
        if (!r.stopped && !failed && asked(policy.stopRequested))
            r.stopped = true;
        if (r.stopped || failed) {
            u.skipped = r.stopped ? ChipUpdate::Skipped::Stopped : ChipUpdate::Skipped::AfterFailure;
        } else if (u.changed) {
            writeChip(handle, u, current[c], *wanted[c], policy);
            anyMoved = anyMoved || !u.holdsKnown || u.holds != ChipHolds::Old;
            // A chip left without its new block stops the run: the chips
            // after it keep theirs, and a restore of the backup undoes the
            // ones before.
            failed = u.holds != ChipHolds::New;
        }
        if (events.chipDone)
            events.chipDone(u);
    }
    IO_SetChipIndex(PADLINK_CHIP_MASTER);
    r.writeMs = msSince(t);
    r.mixed = (r.stopped || failed) && anyMoved;
    if (!policy.verifyAfterReset && (allHold(r.chips, true) || allHold(r.chips, false)))
        record.end();

    // The reset makes the controller take the new blocks.
    t = Clock::now();
    bool anySent = false;
    for (const ChipUpdate &u : r.chips)
        anySent = anySent || u.attempted;
    r.resumeOk = controller.resume();
    if (policy.reset && (anySent || r.stopped)) {
        if (asked(policy.stopRequested)) {
            r.reset = ParamUpdateResult::Reset::Stopped;
        } else {
            const bool answered = IO_Reset(handle) == 0;
            // The handle dies with the controller dropping off; the answer
            // may be lost on the way while the reset happens all the same.
            const bool dropped = handleDiesWithin(handle, policy.goneWithinMs, policy.pollMs);
            r.reset = answered  ? ParamUpdateResult::Reset::Done
                      : dropped ? ParamUpdateResult::Reset::AnswerLost
                                : ParamUpdateResult::Reset::NotTaken;
        }
    }
    controller.close();
    const bool waits = policy.waitUntilBack && !asked(policy.stopRequested)
        && r.reset != ParamUpdateResult::Reset::NotTaken;
    if (waits)
        r.back = controllerAnswersWithin(policy.backWithinMs, policy.pollMs, policy.stopRequested);
    r.resetMs = msSince(t);

    std::string notBack;
    if (!r.back)
        notBack = "the controller did not come back after its reset";
    t = Clock::now();
    if (policy.verifyAfterReset && r.back) {
        // Every chip is read again, so the result says what the chips hold now.
        std::vector<Block> now;
        bool resumed = true;
        notBack = readEveryChip(n, now, &resumed);
        if (notBack.empty()) {
            r.resumeOk = resumed;
            for (std::size_t c = 0; c < n; ++c) {
                ChipUpdate &u = r.chips[c];
                u.holdsKnown = true;
                if (u.wanted && now[c] == *wanted[c])
                    u.holds = ChipHolds::New;
                else if (now[c] == current[c])
                    u.holds = ChipHolds::Old;
                else
                    u.holds = ChipHolds::Neither;
            }
        }
    }
    r.verifyMs = msSince(t);

    bool asAsked = !r.stopped && allHold(r.chips, true);
    if (!policy.verifyAfterReset) {
        // Without a second look, a write that reported a failure counts as one.
        for (const ChipUpdate &u : r.chips)
            asAsked = asAsked && (!u.attempted || u.outcome == BlockOutcome::Verified);
    }
    if (!notBack.empty()) {
        // What each chip held when it was read back before the reset stands.
        r.back = false;
        r.failure = notBack;
        r.status = Status::NotBack;
    } else {
        r.status = asAsked ? Status::Done : Status::WriteFailed;
    }
    // A clean end needs no record; chips left other than asked keep it, so
    // the next look at the controller names the backup.
    if (policy.verifyAfterReset && (r.status == Status::Done || allHold(r.chips, false)))
        record.end();
    return r;
}
