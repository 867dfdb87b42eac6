#pragma once

#include "tapfit_base/TargetRing.h"

// Where the nine calibration targets and their captions lie. The targets run
// down the left column, then the middle and the right one, each from top to
// bottom; (x0, y0) is the element's target centre.
namespace TargetGeometry {

struct Spot
{
    double x = 0;
    double y = 0;
};

// Caption: left end and the baselines of its three lines.
struct Caption
{
    double left = 0;
    double baselines[3] = {0, 0, 0};
};

// Target radius on a screen of the given height.
inline double radius(double screenH) { return TargetRing::radius(screenH); }

// Position of target n (1..9).
Spot target(int n, double x0, double y0, double screenW, double screenH);

// Caption of target n at (tx, ty) with radius r: right of the target except
// in the right column, above it in the bottom row.
Caption caption(int n, double tx, double ty, double r);

} // namespace TargetGeometry
