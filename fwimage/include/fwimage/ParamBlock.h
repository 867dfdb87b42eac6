// The parameter block of a firmware image: the values read from a master
// image, the values derived from them, and the patch written into images.
#pragma once

#include "fwimage/OptionSet.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace fwimage {

using ThresholdBytes = std::array<std::uint8_t, 5>;
using CalibrationBlock = std::array<std::uint8_t, kCalibrationBlockSize>;
using MasterBytes = std::array<std::uint8_t, 2>;

// Everything read from a master image's parameter block.
struct ImageFields
{
    OptionSet activeSet;   // value8Slave / value9Slave stay 0: no image holds them here
    std::int16_t touchPoints = 0;
    ThresholdBytes thresholdBytes{};
    MasterBytes masterBytes{};
    CalibrationBlock calibrationBlock{};
    std::uint16_t txCount = 0;
    std::uint16_t rxCount = 0;
    std::uint8_t layoutTagNumber = 0;
    char layoutTagChar = 0;
    std::int16_t firmwareVersion = 1;
};

// Reads the fields from an image held in memory. False (and `out` untouched)
// when the image is too short to hold the parameter block.
bool parseImageFields(const std::uint8_t *image, std::size_t size, ImageFields &out);

// Receive line count for a transmit line count: the known panels from a
// table, any other count times 1.78, truncated.
std::uint16_t rxCountFor(std::uint16_t txCount);

// The firmware version word, read signed; outside 1..4000 it reads as 1.
std::int16_t firmwareVersionFrom(std::uint16_t word);

// The threshold and its four derived bytes.
ThresholdBytes deriveThreshold(std::uint8_t threshold);

// What a parameter change writes into each image.
struct ImagePatch
{
    ThresholdBytes thresholdBytes{};
    CalibrationBlock calibrationBlock{};
    OptionSet activeSet;
    MasterBytes masterBytes{};
};

// Writes the active set; a master image gets the Master bytes at 0xC400 and
// 0xC401, a slave image the Slave bytes. False when the image is too short.
bool writeActiveSet(std::uint8_t *image, std::size_t size, const OptionSet &set, bool master);

// Writes the whole patch (threshold, calibration block, active set, and for
// the master image its two master bytes). False, image untouched, when the
// image is too short for any of them.
bool applyPatch(std::uint8_t *image, std::size_t size, const ImagePatch &patch, bool master);

} // namespace fwimage
