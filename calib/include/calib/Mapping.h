// The perspective mapping the controller applies to a reported touch, and
// the range it works in: each axis 0..4095, pixels scaled by the screen's
// width (x) or height (y).
//   X = (Ax*x + Bx*y + Dx) / (R1*x + R2*y + 1)
//   Y = (Ay*x + By*y + Dy) / (R1*x + R2*y + 1)
#pragma once

#include "calib/Coefficients.h"

namespace calib {

// The top of the range: 4095, not 4096.
constexpr double kRange = 4095.0;

// The number the fit and the calibration command give the perspective model.
constexpr int kPerspectiveModel = 2;

// Pixels into the range: the product first, then the division, as the
// solver scales.
inline double toRange(double pixels, double screenSize) { return pixels * kRange / screenSize; }
// The range back into pixels.
inline double fromRange(double value, double screenSize) { return value * screenSize / kRange; }

// The shared denominator R1*x + R2*y + 1.
inline double denominator(const Coefficients &c, double x, double y) { return c[R1] * x + c[R2] * y + 1.0; }

// Maps (x, y) in the range; false (X, Y untouched) where the mapping has no
// value: a zero denominator or a result that is not finite.
bool mapInRange(const Coefficients &c, double x, double y, double &X, double &Y);

// Maps a touch at (x, y) pixels to pixels on a W x H screen, through the
// range; false (x, y untouched) where the mapping has no value.
bool mapPixels(const Coefficients &c, double W, double H, double &x, double &y);

} // namespace calib
