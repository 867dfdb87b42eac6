// Each point's leave-one-out error: how far, in screen pixels, a fit of the
// other pairs puts the touch from its target. With nine pairs and eight
// coefficients a plain fit absorbs most of a bad pair; leaving it out shows
// it. Standard library only.
#pragma once

#include "CalibrationReport.h"

#include <cstddef>
#include <string>
#include <vector>

namespace calreport {

struct PointErrors
{
    // One per pair; NaN where the other pairs give no fit.
    std::vector<double> errorPx;
    // Index of the largest error above the limit, -1 when none is.
    int worstOutlier = -1;
    // Every pair above the limit.
    std::vector<int> outliers;
};

// Fits the other pairs with the solver's perspective model for each pair in
// turn. `limitPx` 0 turns the outlier check off; a NaN error counts as an
// outlier (the rest cannot place that touch).
PointErrors leaveOneOutErrors(const std::vector<PointPair> &pairs, double screenW, double screenH, double limitPx);

// "Point 5 is 570 px off the others: touch its row to take it again".
std::string outlierLine(const PointErrors &e);

} // namespace calreport
