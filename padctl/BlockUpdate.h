// The one way padctl writes: a backup of every chip's block first (no
// backup, no write), then chip by chip write and read back, stopping at
// the first chip that fails (and putting its old block back when it was
// left neither old nor new), then a reset and every chip read again.
#pragma once

#include "AttachedController.h"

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
    std::string failure;       // why a step failed
    std::vector<ChipUpdate> chips;
    bool resumeOk = true;
    // Milliseconds spent in each step (benchmarks, --json).
    double backupMs = 0, writeMs = 0, resetMs = 0, verifyMs = 0;
};

// wanted: one entry per chip of the controller (master first); empty
// entries are left as they are. The controller is closed afterwards.
BlockUpdateResult updateBlocks(AttachedController &controller,
                               const std::vector<std::optional<fwimage::ParamBlockBytes>> &wanted,
                               const std::string &note);

// Where the backups go; tests and benchmarks point it elsewhere by
// XDG_STATE_HOME like everyone else.
std::string saveBackup(const AttachedController &controller, const std::string &note, std::string *error);
