// The one way padctl writes: a backup of every chip's block first (no
// backup, no write), then chip by chip write and read back, stopping at
// the first chip that fails (and putting its old block back when it was
// left neither old nor new), then a reset and every chip read again.
#pragma once

#include "AttachedController.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

enum class ChipHolds { New, Old, Neither, Unknown };

struct ChipUpdate
{
    std::string name;
    bool wanted = false;       // the caller asked for a new block here
    bool changed = false;      // ... and it differs from what the chip held
    bool attempted = false;    // a write was sent
    BlockOutcome outcome = BlockOutcome::NotWritten;
    bool rolledBack = false;   // the old block was written back after a failed write
    ChipHolds holds = ChipHolds::Old;
    bool holdsKnown = true;    // false: what it holds could not be read
};

struct BlockUpdateResult
{
    enum class Status { Done, NothingToDo, BackupFailed, WriteFailed, NotBack };
    Status status = Status::Done;
    std::string backupPath;
    bool backupAnnounced = false; // the path was handed to `announce` before the write
    std::string failure;       // why a step failed
    std::vector<ChipUpdate> chips;
    bool resumeOk = true;
    // Milliseconds spent in each step (benchmarks, --json).
    double backupMs = 0, writeMs = 0, resetMs = 0, verifyMs = 0;
};

// wanted: one entry per chip of the controller (master first); empty
// entries are left as they are. The controller is closed afterwards.
// withoutBackup (a recovery the user asked to run with the store full or
// read-only): no backup is taken and a failed write record does not stop
// it. `announce` gets the backup's path once it is saved, before the first
// byte goes out. While the chips are written a write record names the
// change and the backup; it stays behind when the run leaves the chips
// other than asked, for the next padctl info to report.
BlockUpdateResult updateBlocks(AttachedController &controller,
                               const std::vector<std::optional<fwimage::ParamBlockBytes>> &wanted,
                               const std::string &note,
                               const std::function<void(const std::string &)> &announce = {},
                               bool withoutBackup = false);

// Where the backups go; tests and benchmarks point it elsewhere by
// XDG_STATE_HOME like everyone else.
std::string saveBackup(const AttachedController &controller, const std::string &note, std::string *error);
