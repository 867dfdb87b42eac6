// The calibration a user hands padctl: a history file, or the solver's
// output/result.txt (eight numbers) with the screen size it was fitted for.
#pragma once

#include "padstore/CalibrationHistory.h"

#include <string>

struct CalibrationSource
{
    padstore::CalibrationRecord record; // coefficients and screen size
    bool fromHistory = false;
};

enum class SourceStatus { Ok, Unreadable, NeedsScreen };

// A result file takes its screen size from screenW x screenH when given,
// else from pattern/OSscreen_DEF.txt beside the file's folder (the layout
// tapfit works in).
SourceStatus readCalibrationSource(const std::string &path, int screenW, int screenH, CalibrationSource &out,
                                   std::string *error);
