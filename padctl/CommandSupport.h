// What padctl's commands share: opening the controller with the right
// message and status, and reporting a block update chip by chip.
#pragma once

#include "AttachedController.h"
#include "BlockUpdate.h"
#include "padctl_core/PadctlArgs.h"
#include "padctl_core/Reporter.h"
#include "padstore/ControllerLock.h"

#include <string>

// Opens the controller; on failure reports it (adding `consequence`, as
// "nothing written") and returns the exit status, else 0.
int openController(AttachedController &c, Reporter &r, const std::string &consequence);

// Takes the one-writer lock before a write (waiting a short while for
// another writer); on failure reports who holds it and returns kPadctlBusy.
int takeWriterLock(padstore::ControllerLock &lock, Reporter &r, const std::string &consequence);

// Reports every chip of an update ("M: written and verified; it now holds
// threshold 20") and returns the exit status. `now` names what a chip
// holds once written, `before` what it held.
int reportUpdate(Reporter &r, const BlockUpdateResult &u, const std::string &now);

// What updateBlocks hands the backup's path to: its line, out at once.
std::function<void(const std::string &)> announceBackup(Reporter &r);

// "no controller found<tail>. " and what to check, as one line.
std::string noControllerText(const std::string &tail);

// "0xF0CA"
std::string hex4(unsigned value);
