// The six-byte calibration block: one byte of each of the first six
// calibration coefficients (Ax, Bx, Dx, Ay, By, Dy).
#pragma once

#include "fwimage/ImageLayout.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace fwimage {

using CalibrationCoefficients = std::array<double, kCalibrationBlockSize>;

// The coefficient truncated toward zero to a 32-bit integer, low 8 bits kept
// (-39.99 gives 0xD9). Values beyond the 32-bit range saturate; NaN gives 0.
std::uint8_t calibrationByte(double coefficient);

// Writes the block into an image in memory. False, image untouched, when the
// image is too short to hold it.
bool writeCalibrationBlock(std::uint8_t *image, std::size_t size,
                           const CalibrationCoefficients &coefficients);

} // namespace fwimage
