// How padctl writes parameter blocks: the suite's one update with padctl's
// policy. A chip left half-written gets its old block back, a read-back
// that failed is tried again, and after the reset every chip is read again,
// so the report says what the chips hold now.
#pragma once

#include "AttachedController.h"
#include "padlink_update/ParamUpdate.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

using BlockUpdateResult = ParamUpdateResult;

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

// padctl's policy for a change described by `note` ("before padctl threshold 20").
ParamUpdatePolicy padctlUpdatePolicy(const std::string &note, bool withoutBackup);
