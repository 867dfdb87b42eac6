// Each point's leave-one-out error: how far, in screen pixels, a fit of the
// other pairs puts the touch from its target. With nine pairs and eight
// coefficients a plain fit absorbs most of a bad pair; leaving it out shows
// it. Standard library only.
#pragma once

#include "tapfit_report/ReportInput.h"

#include <cstddef>
#include <string>
#include <vector>

namespace calreport {

struct PointErrors
{
    // One per pair; NaN where the other pairs give no fit. Once a pair is
    // found off, the others' errors are those of fits without it.
    std::vector<double> errorPx;
    // The pair named with the largest error, -1 when none is.
    int worstOutlier = -1;
    // Every pair found off, in index order.
    std::vector<int> outliers;
    // Pairs not off whose error is above half the limit, in index order:
    // worth a look, not blocking.
    std::vector<int> near;
};

// Fits the other pairs with the solver's perspective model for each pair in
// turn. While an error is above `limitPx`, the pair without which the
// others fit best is named and set aside and the rest measured again
// without it (with six pairs left, every one above counts as off). `limitPx` 0 turns the check off; a NaN error
// counts as off (the rest cannot place that touch). Pairs above half the
// limit and not off are named near.
PointErrors leaveOneOutErrors(const std::vector<PointPair> &pairs, double screenW, double screenH, double limitPx);

// Where the fit of the pairs puts a reported touch: the place a finger was
// while the controller still reports raw touches. Fitted without the pairs
// found off (with all of them when fewer than four would be left).
struct TouchMapping
{
    bool valid = false;
    Coefficients coefficients{};
    double screenW = 0, screenH = 0;

    // False (and x, y untouched) where the mapping has no value.
    bool map(double &x, double &y) const;
};

TouchMapping touchMapping(const std::vector<PointPair> &pairs, const PointErrors &errors, double screenW,
                          double screenH);

// "Point 5 is 570 px off the others: touch its row to take it again".
std::string outlierLine(const PointErrors &e);

} // namespace calreport
