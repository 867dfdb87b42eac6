/*
 * Turns calibration coefficients into single bytes and stores them at kCalibrationBlock in an
 * image. The length is checked before the first store, so a refused image stays unchanged.
 */
#include "fwimage/CalibrationBlock.h"

#include <cmath>
#include <limits>

namespace fwimage {

std::uint8_t calibrationByte(double coefficient)
{
    // NaN would pass both comparisons of the clamp and reach the cast, which is undefined for it.
    if (std::isnan(coefficient))
        return 0;
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    const double clamped = coefficient < lo ? lo : (coefficient > hi ? hi : coefficient);
    const auto whole = static_cast<std::int32_t>(clamped);
    // Keeps the low eight bits after truncation toward zero: -2.7 becomes -2 and is stored as 254,
    // while 300 is stored as 44.
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(whole) & 0xFFu);
}

bool writeCalibrationBlock(std::uint8_t *image, std::size_t size,
                           const CalibrationCoefficients &coefficients)
{
    if (!image || size < kCalibrationBlock + kCalibrationBlockSize)
        return false;
    for (std::size_t i = 0; i < kCalibrationBlockSize; ++i)
        image[kCalibrationBlock + i] = calibrationByte(coefficients[i]);
    return true;
}

} // namespace fwimage
