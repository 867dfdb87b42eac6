#include "CalibrationCodec.h"

#include <cmath>
#include <cstring>

namespace padsim {

namespace {

std::uint32_t getBE32(const std::uint8_t *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

void putBE32(std::uint8_t *p, std::uint32_t v)
{
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

} // namespace

double decodeLinear(const std::uint8_t *p)
{
    const std::uint16_t hi = std::uint16_t((p[0] << 8) | p[1]);
    const double frac = double((p[2] << 8) | p[3]) / 65535.0;
    if (hi == 0x8000)
        return -frac;
    const int whole = std::int16_t(hi);
    return whole < 0 ? whole - frac : whole + frac;
}

double decodeRatio(const std::uint8_t *p)
{
    return double(std::int32_t(getBE32(p))) / 134217728.0;
}

void encodeLinear(double v, std::uint8_t *p)
{
    const double whole = std::trunc(v);
    const double frac = std::fabs(v - whole);
    std::uint16_t hi = std::uint16_t(std::int16_t(whole));
    if (whole == 0 && v < 0)
        hi = 0x8000;
    const auto lo = std::uint16_t(frac * 65535.0);
    p[0] = std::uint8_t(hi >> 8);
    p[1] = std::uint8_t(hi);
    p[2] = std::uint8_t(lo >> 8);
    p[3] = std::uint8_t(lo);
}

void encodeRatio(double v, std::uint8_t *p)
{
    const double frac = v - std::trunc(v);
    putBE32(p, std::uint32_t(std::int32_t(frac * 134217728.0)));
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
