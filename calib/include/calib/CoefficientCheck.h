// Checks on the eight calibration coefficients before they are sent: a fit
// that folds the screen, sends it off the touch range or that the
// controller's fixed-point format cannot carry is refused.
#pragma once

#include "calib/Coefficients.h"

#include <string>

namespace calib {

struct CoefficientVerdict
{
    bool ok = false;
    std::string reason; // why not, one line; empty when ok
};

// c in the range; W, H the screen size in pixels.
//  - every coefficient within the fixed-point limit;
//  - the denominator 1 + R1*x + R2*y stays above 0.2 at the four corners of
//    the touch range (it is linear, so the corners decide);
//  - the four screen corners, mapped back, land inside the touch range
//    widened by 25 % on each side;
//  - the fixed-point encoding moves no screen point by more than 0.5 px.
CoefficientVerdict checkCoefficients(const Coefficients &c, int screenW, int screenH);

} // namespace calib
