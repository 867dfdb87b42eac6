// Checks on the eight calibration coefficients before they are sent: a fit
// that folds the screen, sends it off the touch range or that the
// controller's fixed-point format cannot carry is refused. Standard library
// only; padctl uses it too.
#pragma once

#include <string>

struct CoefficientVerdict
{
    bool ok = false;
    std::string reason; // why not, one line; empty when ok
};

// c: Ax Bx Dx Ay By Dy R1 R2 (result-file order, 0..4095 space); W, H the
// screen size in pixels.
//  - the denominator 1 + R1*x + R2*y stays above 0.2 at the four corners of
//    the touch range 0..4095 (it is linear, so the corners decide);
//  - the four screen corners, mapped back, land inside the touch range
//    widened by 25 % on each side;
//  - the fixed-point encoding moves no screen point by more than 0.5 px.
CoefficientVerdict checkCoefficients(const double c[8], int screenW, int screenH);

// The value the controller decodes from a coefficient's fixed-point form:
// index 0..5 (Ax Bx Dx Ay By Dy) 16-bit integer and fraction in 1/65535,
// 6..7 (R1 R2) only the fraction, in 2^-27. Result-file order.
double quantizedCoefficient(int index, double value);
