// The calibration report's text: header, point table, coefficients and the
// fit summaries. Standard library only.
#pragma once

#include "tapfit_report/ReportInput.h"

#include <ctime>
#include <string>
#include <vector>

namespace calreport {

// The whole report text.
std::string formatReport(const ReportInput &in);

// "2024-05-01 14:03:07 +0200", local time.
std::string timeText(std::time_t t);

// "Retaken:     points 3, 7", "Threshold:   20, noise rejection Option 2",
// "Replaces:    ...": the run's lines, empty when none is known.
std::vector<std::string> runLines(const RunFacts &run);

} // namespace calreport
