// Putting a controller back as a calibration run found it: the calibration
// to return to (checked like any other send, falling back to the next good
// history entry) and, only together with it, the orientation flags. Also
// the repair of a run that was killed and left its journal behind. tapfit
// and padctl use it.
#pragma once

#include "padstore/CalibrationHistory.h"
#include "padstore/CalibrationJournal.h"

#include <cstdint>
#include <string>
#include <vector>

struct RestoreChoice
{
    bool found = false;
    padstore::CalibrationRecord record;
    // One line per entry passed over: "the calibration of <time>: <reason>".
    std::vector<std::string> skipped;
};

// The first calibration that passes the coefficient checks: `first` (when
// given), then the history entries (newest first) older than it.
RestoreChoice chooseRestore(const padstore::CalibrationRecord *first,
                            const std::vector<padstore::CalibrationRecord> &history);

struct RestoreOutcome
{
    enum class Holds { Restored, Neutral, Unknown };
    Holds holds = Holds::Neutral;
    bool ok = false;   // nothing is left to put back
    std::string line;  // what the controller now holds, one line
};

// Sends the chosen calibration, with the flags first (the calibration was
// made with them). Without a calibration nothing is sent: the controller
// keeps the neutral calibration and the flags it has.
RestoreOutcome putBack(const std::uint8_t flags[3], const RestoreChoice &choice);

// The lines that say what the controller holds.
std::string restoredLine(const std::string &time);
std::string neutralLine();

// The identity of the attached controller (type and chips as it answers,
// the firmware as the suite shows it); false when it cannot be asked.
bool identifyAttachedController(padstore::ControllerIdentity &id);

struct RepairOutcome
{
    enum class Found { None, Running, Interrupted, Unreadable };
    Found found = Found::None;
    padstore::CalibrationJournal journal;
    RestoreOutcome restore;
    std::string line; // for the user; empty when there was nothing to say
};

// "left neutral by an interrupted calibration at <time>".
std::string interruptedText(const padstore::CalibrationJournal &j);

// Looks for this controller's journal. One whose process is gone is put
// back (flags and calibration) and removed once that worked; one whose
// process still runs is left alone (Found::Running).
RepairOutcome repairInterrupted(padstore::JournalStore &journals, const padstore::CalibrationHistory &history,
                                const padstore::ControllerIdentity &id);
