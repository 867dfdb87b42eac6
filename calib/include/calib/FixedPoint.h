// The controller's fixed-point form of a coefficient, four bytes, high byte
// first:
//  - Ax Bx Ay By Dx Dy: a 16-bit two's-complement integer part (toward zero;
//    0x8000 for a value between -1 and 0, whose integer part cannot carry
//    the sign), then the fraction's magnitude times 65535, truncated;
//  - R1 R2: only the signed fraction, times 2^27, truncated, as a 32-bit
//    two's-complement number.
#pragma once

#include "calib/Coefficients.h"

#include <array>
#include <cstdint>

namespace calib {

constexpr int kEncodedValueBytes = 4;
// Every coefficient must lie in -32767..32767 (NaN and infinity never do).
constexpr double kValueLimit = 32767.0;
// The linear terms' fraction is in 1/65535 (not 65536).
constexpr double kFractionScale = 65535.0;
// The perspective terms' fraction is in 2^-27.
constexpr double kPerspectiveScale = 134217728.0;

constexpr int kEncodedSize = int(kCoefficientCount) * kEncodedValueBytes;
using Encoded = std::array<std::uint8_t, kEncodedSize>;

// Whether the controller can hold the value at all.
inline bool withinLimit(double v) { return v >= -kValueLimit && v <= kValueLimit; }

// Only R1 and R2 are perspective terms.
inline bool isPerspective(Coefficient which) { return which == R1 || which == R2; }

// A perspective term's fraction times 2^27, before truncation.
double perspectiveRaw(double v);

// Encodes one coefficient into out[0..3]; false (out untouched) when it is
// beyond the limit.
bool encodeValue(Coefficient which, double v, std::uint8_t *out);

// The value the controller decodes from the encoded form of v (v within
// the limit).
double quantized(Coefficient which, double v);

// All eight in the command's order; false when any is beyond the limit.
bool encodeCommandValues(const Coefficients &c, Encoded &out);

} // namespace calib
