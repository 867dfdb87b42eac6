/*
 * Turns coefficients into four big-endian bytes each, with the index choosing between two
 * fixed-point formats. Sub_EncodeCaliParam() checks and writes value by value, so after a false
 * return the output may hold the entries before the rejected one.
 */
#include "CaliEncoding.h"

#include "Console.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int kFirstPerspectiveIndex = 6;
constexpr double kPerspectiveScale = 134217728.0; // 2^27
constexpr double kFractionScale = 65535.0;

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

bool Sub_EncodeCaliParam(const double *values, std::uint8_t *out, int count, int outSize)
{
    if (count < 0 || values == nullptr || out == nullptr || outSize < count * kCaliValueBytes)
        return false;
    for (int index = 0; index < count; ++index) {
        // The limit of 32767 makes the integer part fit 16 bits and keeps out -32768, whose
        // pattern 0x8000 is the mark used below for values between -1 and 0.
        const double v = values[index];
        // Written so that NaN fails too.
        if (!(v >= -kCaliValueLimit && v <= kCaliValueLimit))
            return false;
        std::uint8_t *p = out + index * kCaliValueBytes;
        const double whole = std::trunc(v);
        const double fraction = v - whole;
        // The whole part is dropped here: 1.25 encodes like 0.25. 0.0001 scales to 13421.77, is
        // cut to 13421 and goes out as 00 00 34 6D; a negative value goes out in two's complement.
        if (index >= kFirstPerspectiveIndex) {
            const double raw = fraction * kPerspectiveScale;
            const std::int32_t scaled = std::int32_t(raw); // |raw| < 2^27
            // Debug lines: the console keeps them off standard output.
            char line[96];
            std::snprintf(line, sizeof line, "the %d raw is %lf", index, raw);
            padconsole::debug(line);
            std::snprintf(line, sizeof line, "the %d int is %d", index, int(scaled));
            padconsole::debug(line);
            putBigEndian32(p, std::uint32_t(scaled));
        } else {
            // Between -1 and 0 the integer part is 0 and cannot carry the
            // sign, so the high bytes mark it instead.
            const std::uint16_t high = (v < 0.0 && v > -1.0) ? 0x8000 : std::uint16_t(std::int16_t(whole));
            // 1.5 becomes 00 01 7F FF, -2.25 becomes FF FE 3F FF and -0.5 becomes 80 00 7F FF: the
            // low half is a magnitude, and the sign sits in the high half alone.
            putBigEndian16(p, high);
            putBigEndian16(p + 2, std::uint16_t(std::fabs(fraction) * kFractionScale));
        }
    }
    return true;
}
