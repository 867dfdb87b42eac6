// What a calibration run has to put back if it never gets to: written into
// the state folder before the run's first write into the controller, and
// removed once the controller holds a real calibration again. A journal
// whose process is gone means the run was killed (or the power went) while
// the controller held the neutral calibration. The format is in
// padstore/README.md.
#pragma once

#include "CalibrationHistory.h"
#include "ControllerIdentity.h"
#include "ProcessMark.h"

#include <cstdint>
#include <string>
#include <vector>

namespace padstore {

struct CalibrationJournal {
    std::string started;          // UTC, when the run began writing
    ControllerIdentity id;        // the controller it writes
    std::string program;          // one word: "tapfit"
    ProcessMark owner;            // the run's process
    std::uint8_t flags[3] = {0, 0, 0}; // swap, invx, invy to put back
    // The calibration to put back (time, screen and coefficients of a
    // history entry); none when no earlier calibration was known.
    bool hasCalibration = false;
    CalibrationRecord calibration;
    std::string path;             // file it was read from or written to

    // The file's text; empty (with *error) for a journal that would not read back.
    std::string format(std::string *error) const;
    bool parse(const std::string &text, std::string *error);
};

// The journal folder: one file per controller, "calibration-<type>-<chips>-<firmware>.journal".
class JournalStore
{
public:
    explicit JournalStore(std::string dir);
    // stateDir("journal"); on failure the folder is empty and write fails.
    static JournalStore userDefault(std::string *error);
    // The same folder only when it exists: nothing is created.
    static JournalStore userExisting(std::string *error);

    const std::string &dir() const { return m_dir; }

    // The file of this controller's journal; empty for an identity that
    // cannot name a file.
    std::string pathFor(const ControllerIdentity &id) const;
    // Writes (or replaces) j's file atomically and fills j.path.
    bool write(CalibrationJournal &j, std::string *error);
    // True when this controller has a journal; a damaged one is reported
    // through *error and reads as none.
    bool read(const ControllerIdentity &id, CalibrationJournal &j, std::string *error) const;
    // Removes this controller's journal (none there is not an error).
    bool remove(const ControllerIdentity &id, std::string *error);
    // Every readable journal in the folder.
    std::vector<CalibrationJournal> list() const;

private:
    std::string m_dir;
};

} // namespace padstore
