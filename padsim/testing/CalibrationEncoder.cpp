/*
 * Packs six linear values and two ratios, four big-endian bytes each, in a fixed order and wraps
 * them with the model into a calibration command.
 */
#include "CalibrationEncoder.h"

#include <cmath>

namespace padsim {

namespace {

void putBE32(std::uint8_t *p, std::uint32_t v)
{
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

} // namespace

// The fraction is stored as a magnitude even for negative values: -2.25 gives FF FE 3F FF.
void encodeLinear(double v, std::uint8_t *p)
{
    const double whole = std::trunc(v);
    const double frac = std::fabs(v - whole);
    std::uint16_t hi = std::uint16_t(std::int16_t(whole));
    // An integer part of zero cannot carry a sign, so -0.5 is marked with 0x8000, a pattern the
    // -32767 limit keeps free.
    if (whole == 0 && v < 0)
        hi = 0x8000;
    const auto lo = std::uint16_t(frac * 65535.0);
    p[0] = std::uint8_t(hi >> 8);
    p[1] = std::uint8_t(hi);
    p[2] = std::uint8_t(lo >> 8);
    p[3] = std::uint8_t(lo);
}

// Keeps only the signed fraction, scaled by 2^27: -0.5 gives FC 00 00 00, and 1.5 encodes like
// 0.5.
void encodeRatio(double v, std::uint8_t *p)
{
    const double frac = v - std::trunc(v);
    putBE32(p, std::uint32_t(std::int32_t(frac * 134217728.0)));
}

void buildCalibrationCommand(const Calibration &c, std::uint8_t *cmd)
{
    std::uint8_t v[padproto::kCalibrationEncodedSize];
    encodeLinear(c.ax, v + 0);
    encodeLinear(c.bx, v + 4);
    encodeLinear(c.ay, v + 8);
    encodeLinear(c.by, v + 12);
    encodeLinear(c.dx, v + 16);
    encodeLinear(c.dy, v + 20);
    encodeRatio(c.r1, v + 24);
    encodeRatio(c.r2, v + 28);
    padproto::encodeCalibrationCommand(v, std::uint8_t(c.model), cmd);
}

} // namespace padsim
