// Which calibration a controller holds, as far as this computer knows: the
// controller cannot be asked for its coefficients, so the last send made
// from here is remembered beside the history.
#pragma once

#include "CalibrationHistory.h"

#include <string>
#include <vector>

namespace padstore {

// The last calibration sent to one controller from a tool that is not the
// calibration run itself (that run adds a history entry instead).
struct LiveMark {
    std::string time;  // UTC, as CalibrationRecord::time
    bool neutral = false;
    std::string entry; // file name of the history entry sent; empty when neutral
};

// A mark of now for the history entry at entryPath, or the neutral
// calibration when entryPath is empty.
LiveMark liveMarkNow(const std::string &entryPath);

// One small file per controller identity in the history folder; it does not
// look like a history entry, so listing and pruning never touch it.
bool writeLiveMark(const std::string &historyDir, const ControllerIdentity &id, const LiveMark &mark,
                   std::string *error);
bool readLiveMark(const std::string &historyDir, const ControllerIdentity &id, LiveMark &mark);

struct CalibrationState {
    enum class Kind { Unknown, Entry, Neutral };
    Kind kind = Kind::Unknown;
    std::size_t index = 0; // into the list, when Entry
    std::string time;      // when it was written into the controller
};

// `entries`: one controller's history, newest first. Whichever is later
// wins: the newest entry (a calibration run adds one as it writes) or the
// mark (a later send of an older entry or the neutral calibration).
CalibrationState liveCalibration(const std::vector<CalibrationRecord> &entries, const LiveMark *mark);

// The history entry with these coefficients and screen size; -1 for none.
int findSameCalibration(const std::vector<CalibrationRecord> &entries, const CalibrationRecord &r);

// The file name part of a path.
std::string baseName(const std::string &path);

} // namespace padstore
