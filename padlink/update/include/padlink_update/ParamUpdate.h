// One update of the chips' parameter blocks, the only way padctl and
// romwrite write them: a backup of every chip's block first (no backup, no
// write), a write record, chip by chip write and read back, stopping at the
// first chip that does not take its block, then a reset, a wait until the
// controller answers again and, when asked, every chip read again. What
// the two programs do differently is a policy, named below.
#pragma once

#include "fwimage/ControllerParams.h"
#include "padlink_ops/ChipWrite.h"
#include "padlink_ops/ResetWait.h"
#include "padstore/ControllerIdentity.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What a chip holds at the end of an update.
enum class ChipHolds { New, Old, Neither, Unknown };

struct ChipUpdate
{
    // Why a chip was not written.
    enum class Skipped {
        No,           // written
        Unchanged,    // not asked for, or it holds the wanted block already
        AfterFailure, // an earlier chip did not take its block
        Stopped       // the run was asked to stop before this chip
    };

    std::string name;          // "M", "S0".."S3"
    std::uint16_t selector = 0; // the chip index that selects it
    bool wanted = false;       // the caller asked for a new block here
    bool changed = false;      // ... and it differs from what the chip held
    bool attempted = false;    // a write was sent
    Skipped skipped = Skipped::Unchanged;
    bool writeReported = false; // the block write said it succeeded
    BlockOutcome outcome = BlockOutcome::NotWritten;
    bool rolledBack = false;   // the old block was written back after a failed write
    ChipHolds holds = ChipHolds::Old;
    bool holdsKnown = true;    // false: what it holds could not be read
};

struct ParamUpdatePolicy
{
    // The write record's program and change, the backup's maker and note.
    std::string program;
    std::string what;
    std::string maker;
    std::string note;
    // False (a recovery the user asked to run with the store full or
    // read-only): no backup is taken and a failed write record does not
    // stop the update.
    bool keepBackup = true;
    // A read-back that failed is tried once more before the chip counts as
    // unknown.
    bool recheckUnreadable = false;
    // A chip left neither old nor new gets its old block back.
    bool rollBackHalfWritten = false;
    // Reset the controller once a block was sent.
    bool reset = true;
    // Wait until the controller answers a read again.
    bool waitUntilBack = true;
    // Read every chip again once it is back: the result says what the
    // chips hold after the reset, not before it.
    bool verifyAfterReset = false;
    // Asked before each chip, before the reset and while waiting; true ends
    // the update there (the chip in hand is finished first).
    std::function<bool()> stopRequested;
    // How long the controller is given to drop off after a reset and to
    // answer again; how often it is asked.
    unsigned goneWithinMs = kResetGoneWithinMs;
    unsigned backWithinMs = 30000;
    unsigned pollMs = kResetPollMs;
};

struct ParamUpdateEvents
{
    // The backup is saved and reads back; nothing is written yet.
    std::function<void(const std::string &path)> backupSaved;
    // Every chip, in order, as the write leaves it (written or skipped).
    std::function<void(const ChipUpdate &chip)> chipDone;
};

struct ParamUpdateResult
{
    enum class Status {
        Done,         // every chip holds what was asked
        NothingToDo,  // every chip held it already: nothing written
        BackupFailed, // the backup could not be saved: nothing written
        RecordFailed, // the write could not be recorded: nothing written
        WriteFailed,  // a chip does not hold what was asked
        NotBack       // the controller did not answer after its reset
    };
    enum class Reset {
        NotAsked,   // no reset: the policy, or nothing was sent
        Stopped,    // a stop was asked for before it
        Done,       // the controller took it and answered
        AnswerLost, // no answer, but the controller dropped off as a reset does
        NotTaken    // no answer, and the controller kept running
    };

    Status status = Status::Done;
    std::string backupPath;
    bool backupAnnounced = false; // backupSaved was told before the write
    std::string failure;          // why a step failed
    std::vector<ChipUpdate> chips;
    bool stopped = false;  // a stop ended the writes before every chip was done
    bool mixed = false;    // the writes stopped part-way with a chip moved: the chips differ
    bool resumeOk = true;
    Reset reset = Reset::NotAsked;
    bool back = true;      // the controller answered after the reset (or was not waited for)
    // Milliseconds spent in each step (benchmarks, --json).
    double backupMs = 0, writeMs = 0, resetMs = 0, verifyMs = 0;
};

// `controller` is open with delivery paused; `current` holds every chip's
// block as read through it (master first), `wanted` the new blocks (empty
// entries are left as they are). The controller is released afterwards.
ParamUpdateResult updateParamBlocks(DeliveryPause &controller, const padstore::ControllerIdentity &id,
                                    const std::vector<fwimage::ParamBlockBytes> &current,
                                    const std::vector<std::optional<fwimage::ParamBlockBytes>> &wanted,
                                    const ParamUpdatePolicy &policy, const ParamUpdateEvents &events = {});

// What a controller is for its backups: the type and chip count it reports
// and the firmware version in its master block.
padstore::ControllerIdentity controllerIdentity(int handle, const fwimage::ParamBlockBytes &master);

