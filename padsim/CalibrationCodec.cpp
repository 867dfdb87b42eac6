/*
 * Turns the controller's calibration command into the numbers of a Calibration. The command is
 * unpacked first, then two fixed-point decoders read its values.
 */
#include "padsim_core/CalibrationCodec.h"

#include <cmath>
#include <cstring>

namespace padsim {

namespace {

std::uint32_t getBE32(const std::uint8_t *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

} // namespace

// Bytes 0-1 hold the whole part, bytes 2-3 the fraction in 65535ths. 00 03 80 00 gives about 3.5.
double decodeLinear(const std::uint8_t *p)
{
    const std::uint16_t hi = std::uint16_t((p[0] << 8) | p[1]);
    const double frac = double((p[2] << 8) | p[3]) / 65535.0;
    // A 16-bit integer has no minus zero, so 0x8000 marks values between -1 and 0.
    if (hi == 0x8000)
        return -frac;
    const int whole = std::int16_t(hi);
    // The fraction extends the magnitude: FF FE 80 00 is about -2.5, not -1.5.
    return whole < 0 ? whole - frac : whole + frac;
}

double decodeRatio(const std::uint8_t *p)
{
    // Signed, scaled by 2^27: 08 00 00 00 is 1.0.
    return double(std::int32_t(getBE32(p))) / 134217728.0;
}

std::optional<Calibration> parseCalibrationCommand(const std::uint8_t *cmd)
{
    std::uint8_t v[padproto::kCalibrationEncodedSize];
    std::uint8_t model = 0;
    if (!padproto::decodeCalibrationCommand(cmd, v, &model))
        return std::nullopt;
    // Command order: Ax Bx Ay By Dx Dy R1 R2, four bytes each.
    Calibration c;
    c.ax = decodeLinear(v + 0);
    c.bx = decodeLinear(v + 4);
    c.ay = decodeLinear(v + 8);
    c.by = decodeLinear(v + 12);
    c.dx = decodeLinear(v + 16);
    c.dy = decodeLinear(v + 20);
    c.r1 = decodeRatio(v + 24);
    c.r2 = decodeRatio(v + 28);
    c.model = model;
    return c;
}

} // namespace padsim
