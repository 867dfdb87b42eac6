#include "BlockUpdate.h"

#include "ControllerSleep.h"
#include "padlink.h"
#include "padstore/ParamBackup.h"
#include "padstore/StateDir.h"
#include "padstore/WriteRecord.h"

#include <chrono>
#include <cstring>
#include <ctime>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// How long the controller is given to drop off after a reset, and to come
// back. A real controller re-enumerates on USB within a few seconds.
constexpr unsigned kGoneWithinMs = 2000;
constexpr unsigned kBackWithinMs = 30000;

} // namespace

std::string saveBackup(const AttachedController &controller, const std::string &note, std::string *error)
{
    padstore::ParamBackup b;
    b.time = padstore::utcTimeText();
    b.id = controller.identity();
    b.maker = "padctl";
    b.note = note;
    for (std::size_t c = 0; c < controller.blocks.size(); ++c) {
        padstore::ChipBlock block;
        block.chip = chipName(int(c));
        block.bytes.assign(controller.blocks[c].begin(), controller.blocks[c].end());
        b.blocks.push_back(std::move(block));
    }
    std::string why;
    padstore::BackupStore store = padstore::BackupStore::userDefault(&why);
    if (store.dir().empty()) {
        *error = why;
        return {};
    }
    return store.save(b, error);
}

BlockUpdateResult updateBlocks(AttachedController &controller,
                               const std::vector<std::optional<fwimage::ParamBlockBytes>> &wanted,
                               const std::string &note,
                               const std::function<void(const std::string &)> &announce,
                               bool withoutBackup)
{
    BlockUpdateResult r;
    const std::size_t n = controller.blocks.size();
    r.chips.resize(n);
    bool any = false;
    for (std::size_t c = 0; c < n; ++c) {
        ChipUpdate &u = r.chips[c];
        u.name = chipName(int(c));
        u.wanted = c < wanted.size() && wanted[c].has_value();
        u.changed = u.wanted && *wanted[c] != controller.blocks[c];
        if (u.wanted && !u.changed)
            u.holds = ChipHolds::New;
        any = any || u.changed;
    }
    if (!any) {
        r.resumeOk = controller.close();
        r.status = BlockUpdateResult::Status::NothingToDo;
        return r;
    }

    Clock::time_point t = Clock::now();
    if (!withoutBackup)
        r.backupPath = saveBackup(controller, note, &r.failure);
    r.backupMs = msSince(t);
    if (r.backupPath.empty() && !withoutBackup) {
        r.failure = "the backup could not be saved: " + r.failure;
        r.resumeOk = controller.close();
        r.status = BlockUpdateResult::Status::BackupFailed;
        return r;
    }

    if (announce && !withoutBackup) {
        announce(r.backupPath);
        r.backupAnnounced = true;
    }
    std::string recordWhy;
    padstore::WriteRecordFile record = padstore::WriteRecordFile::userDefault(&recordWhy);
    padstore::WriteRecord what;
    what.program = "padctl";
    what.what = note.compare(0, 7, "before ") == 0 ? note.substr(7) : note;
    what.backup = r.backupPath;
    if (!record.begin(what, &recordWhy) && !withoutBackup) {
        r.failure = "the write could not be recorded: " + recordWhy;
        r.resumeOk = controller.close();
        r.status = BlockUpdateResult::Status::BackupFailed;
        return r;
    }

    t = Clock::now();
    const int handle = controller.handle();
    bool stopped = false;
    for (std::size_t c = 0; c < n; ++c) {
        ChipUpdate &u = r.chips[c];
        if (!u.changed || stopped)
            continue;
        const std::uint16_t chip = chipSelector(int(c));
        ChipWriteResult w = writeParamBlock(handle, chip, controller.blocks[c].data(), wanted[c]->data());
        if (w.outcome == BlockOutcome::Unknown) {
            // The read-back failed: one more try before the chip counts as unknown.
            fwimage::ParamBlockBytes now{};
            if (readParamBlock(handle, chip, now.data())) {
                if (now == *wanted[c])
                    w.outcome = w.writeReported ? BlockOutcome::Verified : BlockOutcome::NewButFailed;
                else if (now == controller.blocks[c])
                    w.outcome = BlockOutcome::KeptOld;
                else
                    w.outcome = BlockOutcome::Neither;
            }
        }
        u.attempted = true;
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
        case BlockOutcome::Neither: {
            // Left half-written: the old block, which the chip held whole a
            // moment ago, goes back.
            const ChipWriteResult back = writeParamBlock(handle, chip, wanted[c]->data(), controller.blocks[c].data());
            u.rolledBack = back.outcome == BlockOutcome::Verified || back.outcome == BlockOutcome::NewButFailed;
            u.holds = u.rolledBack ? ChipHolds::Old : ChipHolds::Neither;
            u.holdsKnown = back.outcome != BlockOutcome::Unknown;
            break;
        }
        case BlockOutcome::Unknown:
            u.holds = ChipHolds::Unknown;
            u.holdsKnown = false;
            break;
        }
        // A chip left with its old block stops the run: the chips after it
        // keep theirs, and a restore of the backup undoes the ones before.
        if (u.holds != ChipHolds::New)
            stopped = true;
    }
    IO_SetChipIndex(PADLINK_CHIP_MASTER);
    r.writeMs = msSince(t);

    // The reset makes the controller take the new blocks; every chip is then
    // read again, so the report says what the chips hold now.
    t = Clock::now();
    bool anySent = false;
    for (const ChipUpdate &u : r.chips)
        anySent = anySent || u.attempted;
    bool back = true;
    if (anySent) {
        r.resumeOk = controller.resume();
        IO_Reset(handle);
        controller.close();
        back = waitControllerBack(kGoneWithinMs, kBackWithinMs);
    } else {
        r.resumeOk = controller.close();
    }
    r.resetMs = msSince(t);

    t = Clock::now();
    bool verified = true;
    if (back) {
        AttachedController again;
        std::string why;
        if (again.open(&why) == AttachedController::Status::Ok && again.blocks.size() == n) {
            for (std::size_t c = 0; c < n; ++c) {
                ChipUpdate &u = r.chips[c];
                const fwimage::ParamBlockBytes &now = again.blocks[c];
                u.holdsKnown = true;
                if (u.wanted && now == *wanted[c])
                    u.holds = ChipHolds::New;
                else if (now == controller.blocks[c])
                    u.holds = ChipHolds::Old;
                else
                    u.holds = ChipHolds::Neither;
            }
            // Opened and closed again: delivery is on whatever the reset did.
            r.resumeOk = again.close();
        } else {
            back = false;
            r.failure = why.empty() ? "the controller could not be opened after its reset" : why;
        }
    } else {
        r.failure = "the controller did not come back after its reset";
    }
    r.verifyMs = msSince(t);

    for (const ChipUpdate &u : r.chips) {
        const ChipHolds expected = u.wanted ? ChipHolds::New : ChipHolds::Old;
        if (!u.holdsKnown || u.holds != expected)
            verified = false;
    }
    if (!back) {
        // What each chip held when it was read back before the reset stands.
        r.status = BlockUpdateResult::Status::NotBack;
    } else {
        r.status = verified ? BlockUpdateResult::Status::Done : BlockUpdateResult::Status::WriteFailed;
    }
    // A clean end needs no record; chips left other than asked keep it, so
    // the next look at the controller names the backup.
    bool allOld = true;
    for (const ChipUpdate &u : r.chips)
        allOld = allOld && u.holdsKnown && u.holds == ChipHolds::Old;
    if (r.status == BlockUpdateResult::Status::Done || allOld)
        record.end();
    return r;
}
