// What a calibration report is made from: the collected pairs, the screen,
// the coefficients sent and the run's facts. Standard library only.
#pragma once

#include "calib/Coefficients.h"

#include <cmath>
#include <string>
#include <vector>

namespace calreport {

using calib::Coefficients;

struct PointPair
{
    double targetX = 0, targetY = 0; // where the target was drawn, pixels
    double touchX = 0, touchY = 0;   // where the touch was reported, pixels
};

// What the run did and found beside its points: the rows taken again, the
// controller's threshold and option, and the calibration the new one
// replaced.
struct RunFacts
{
    bool known = false;          // false: none of it is recorded
    std::vector<int> retaken;    // point numbers (1-based) taken again, in order
    int threshold = -1;          // the master chip's, -1 unread
    int option = -1;             // 0..2, -1 none of the options
    std::string replaced;        // "the calibration of ..." or why none is known
};

struct ReportInput
{
    std::string time;        // as it is to appear
    std::string controller;  // the controller's identity, one or more lines
    double screenW = 0, screenH = 0;
    std::vector<PointPair> pairs;
    Coefficients coefficients{};
    // The monitor, X's mapping of the device and the orientation flags,
    // one line each.
    std::vector<std::string> display{};
    // When the fit was made on the device's counts: the same mapping in the
    // monitor's pixels, for the residuals.
    bool hasPixelCoefficients = false;
    Coefficients pixelCoefficients{};
    RunFacts run{};
    // The leave-one-out limit the screen's table used (0: none): the
    // errors are measured as the table measured them.
    double outlierPx = 0;
};

// The report's header beside the points read from the exchange files.
struct Header
{
    std::string time;
    std::string controller;
    // A first line above the report (why nothing was sent); empty for none.
    std::string note;
    std::vector<std::string> display{};
    bool hasPixelCoefficients = false;
    Coefficients pixelCoefficients{};
    RunFacts run{};
    double outlierPx = 0;
};

// A screen size the pixels can be scaled by.
inline bool usableScreen(const ReportInput &in)
{
    return std::isfinite(in.screenW) && std::isfinite(in.screenH) && in.screenW > 0 && in.screenH > 0;
}

} // namespace calreport
