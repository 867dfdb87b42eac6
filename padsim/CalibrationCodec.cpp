#include "CalibrationCodec.h"

#include <cmath>
#include <cstring>

namespace padsim {

namespace {

constexpr std::uint8_t kPrefix[4] = {0x09, 0x33, 0x88, 0x00};
constexpr std::uint8_t kGroupBase = 0xFA;
constexpr std::uint8_t kGroupTail = 0x67;
// Group g (0..3) header at 4 + 12 g, its two coefficients behind it.
constexpr std::size_t groupOffset(int g) { return 4 + 12 * std::size_t(g); }
constexpr std::size_t kModelByte = 52;
constexpr std::size_t kTrailerByte = 53;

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
    if (std::memcmp(cmd, kPrefix, sizeof kPrefix) != 0)
        return std::nullopt;
    for (int g = 0; g < 4; ++g) {
        const std::uint8_t *h = cmd + groupOffset(g);
        if (h[0] != 0 || h[1] != 0 || h[2] != kGroupBase + g || h[3] != kGroupTail)
            return std::nullopt;
    }
    Calibration c;
    c.ax = decodeLinear(cmd + groupOffset(0) + 4);
    c.bx = decodeLinear(cmd + groupOffset(0) + 8);
    c.ay = decodeLinear(cmd + groupOffset(1) + 4);
    c.by = decodeLinear(cmd + groupOffset(1) + 8);
    c.dx = decodeLinear(cmd + groupOffset(2) + 4);
    c.dy = decodeLinear(cmd + groupOffset(2) + 8);
    c.r1 = decodeRatio(cmd + groupOffset(3) + 4);
    c.r2 = decodeRatio(cmd + groupOffset(3) + 8);
    c.model = cmd[kModelByte];
    return c;
}

void buildCalibrationCommand(const Calibration &c, std::uint8_t *cmd)
{
    std::memset(cmd, 0, kCalibrationCommandSize);
    std::memcpy(cmd, kPrefix, sizeof kPrefix);
    for (int g = 0; g < 4; ++g) {
        std::uint8_t *h = cmd + groupOffset(g);
        h[2] = std::uint8_t(kGroupBase + g);
        h[3] = kGroupTail;
    }
    encodeLinear(c.ax, cmd + groupOffset(0) + 4);
    encodeLinear(c.bx, cmd + groupOffset(0) + 8);
    encodeLinear(c.ay, cmd + groupOffset(1) + 4);
    encodeLinear(c.by, cmd + groupOffset(1) + 8);
    encodeLinear(c.dx, cmd + groupOffset(2) + 4);
    encodeLinear(c.dy, cmd + groupOffset(2) + 8);
    encodeRatio(c.r1, cmd + groupOffset(3) + 4);
    encodeRatio(c.r2, cmd + groupOffset(3) + 8);
    cmd[kModelByte] = std::uint8_t(c.model);
    cmd[kTrailerByte] = 0x01;
}

} // namespace padsim
