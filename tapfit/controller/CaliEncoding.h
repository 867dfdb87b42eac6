// Fixed-point encoding of the eight calibration coefficients.
#pragma once

#include <cstdint>

// Bytes per encoded coefficient, and the largest magnitude accepted.
constexpr int kCaliValueBytes = 4;
constexpr double kCaliValueLimit = 32767.0;

// Encodes `count` values, in the command's order Ax, Bx, Ay, By, Dx, Dy,
// R1, R2, four bytes each into `out` (room for `outSize` bytes). Indexes 6
// and 7 (R1, R2) keep only their fraction, scaled by 2^27; the others a
// 16-bit integer part and the fraction's magnitude scaled by 65535. False
// when `out` is too small or a value is out of range (beyond +-32767, NaN or
// infinite).
bool Sub_EncodeCaliParam(const double *values, std::uint8_t *out, int count, int outSize);
