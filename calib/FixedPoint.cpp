/*
 * Turns coefficients into the big-endian bytes of the controller command, and computes with
 * quantized the value that survives the encoding. encodeValue and quantized must round alike,
 * towards zero, or a check made on quantized values would not describe what is sent.
 */
#include "calib/FixedPoint.h"

#include <cmath>

namespace calib {

namespace {

void putBigEndian16(std::uint8_t *p, std::uint16_t v)
{
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}

void putBigEndian32(std::uint8_t *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (24 - 8 * i));
}

} // namespace

double perspectiveRaw(double v)
{
    return (v - std::trunc(v)) * kPerspectiveScale;
}

bool encodeValue(Coefficient which, double v, std::uint8_t *out)
{
    // Written so that NaN fails too.
    if (!withinLimit(v))
        return false;
    if (isPerspective(which)) {
        // The step through int32_t keeps negative values in two's complement; converting a
        // negative double straight to unsigned is undefined.
        putBigEndian32(out, std::uint32_t(std::int32_t(perspectiveRaw(v)))); // |raw| < 2^27
        return true;
    }
    const double whole = std::trunc(v);
    const double fraction = v - whole;
    // The whole part carries the sign and the fraction is a magnitude: -1.25 gives 0xFFFF and 0.25
    // scaled. For -0.5 the whole part is 0 and would lose the sign, so 0x8000 marks it.
    const std::uint16_t high = (v < 0.0 && v > -1.0) ? 0x8000 : std::uint16_t(std::int16_t(whole));
    putBigEndian16(out, high);
    putBigEndian16(out + 2, std::uint16_t(std::fabs(fraction) * kFractionScale));
    return true;
}

double quantized(Coefficient which, double v)
{
    if (isPerspective(which))
        return std::trunc(perspectiveRaw(v)) / kPerspectiveScale;
    const double magnitude = std::fabs(v);
    const double whole = std::floor(magnitude);
    const double q = whole + std::trunc((magnitude - whole) * kFractionScale) / kFractionScale;
    return v < 0 ? -q : q;
}

bool encodeCommandValues(const Coefficients &c, Encoded &out)
{
    // Filled locally so that out stays untouched when a value is refused.
    Encoded bytes{};
    for (std::size_t k = 0; k < kCoefficientCount; ++k)
        if (!encodeValue(kCommandOrder[k], c[kCommandOrder[k]], bytes.data() + k * kEncodedValueBytes))
            return false;
    out = bytes;
    return true;
}

} // namespace calib
