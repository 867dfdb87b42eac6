// What padctl knows of the calibration a controller holds: the live mark
// beside the history, kept up to date by every send, and the one line
// `info` prints about it.
#pragma once

#include "padctl_core/JsonValue.h"

#include "padstore/LiveCalibration.h"

#include <string>

// After the controller acknowledged a send: remembers what it now holds.
// `entry` is the history file sent, empty for the neutral calibration.
// Returns a warning for the user (without its "warning: "), empty when all
// went well.
std::string rememberSent(const std::string &historyDir, const padstore::ControllerIdentity &id,
                         const std::string &entry);

// The calibration the controller holds as far as this computer knows, for
// a list of that controller's history (newest first).
padstore::CalibrationState heldCalibration(const std::string &historyDir, const padstore::ControllerIdentity &id,
                                           const std::vector<padstore::CalibrationRecord> &entries);

// "calibration:  number 2 of the history, written 2026-...Z (RMS ..., PASS)",
// or neutral, or unknown; `json` receives the same as an object.
std::string calibrationStateLine(const padstore::ControllerIdentity &id, JsonValue &json);
