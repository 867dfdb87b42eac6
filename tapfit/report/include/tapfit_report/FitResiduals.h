// How far, in screen pixels, a mapping of the touches leaves each target:
// the perspective fit as sent and an affine fit of the same pairs.
// Standard library only.
#pragma once

#include "tapfit_report/ReportInput.h"

#include <cstddef>
#include <vector>

namespace calreport {

// Distance in pixels between each target and where a mapping puts its touch.
struct Fit
{
    bool valid = false;               // false: no fit (too few or collinear points)
    std::vector<double> residualPx;   // one per pair; NaN where the mapping has no value
    double rmsPx = 0;                 // over the pairs with a value
    double worstPx = 0;
    std::size_t worstPair = 0;        // index into pairs
    std::size_t unmapped = 0;         // pairs without a value
};

// The residuals the given coefficients leave: touches and targets scaled to
// 0..4095 by the screen size (x by 4095/W, y by 4095/H), the touch mapped,
// the difference scaled back to pixels.
Fit perspectiveFit(const ReportInput &in);

// The residuals of a six-coefficient least-squares fit of the same pairs
// (X = a*x + b*y + c for each axis), solved with the calibration's own
// regression. Invalid with fewer than three pairs or collinear touches.
Fit affineFit(const ReportInput &in);

// RMS and worst over the finite distances; valid when there is any.
Fit summarizeResiduals(std::vector<double> residualPx);

} // namespace calreport
