// The calibration command's coefficient encoding, as the controller
// routines call it (the fixed-point form itself is calib/FixedPoint.h).
#pragma once

#include <cstdint>

// Encodes `count` values, in the command's order Ax, Bx, Ay, By, Dx, Dy,
// R1, R2, four bytes each into `out` (room for `outSize` bytes), printing
// two debug lines for each of R1 and R2. False when `out` is too small or a
// value is beyond the limit (NaN and infinity are).
bool Sub_EncodeCaliParam(const double *values, std::uint8_t *out, int count, int outSize);
