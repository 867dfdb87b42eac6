// The emulator's reading of the 64-byte calibration command: the fixed-point
// decoding of the eight coefficients, written apart from the calibration
// tool's encoder so that each checks the other. The layout around them is
// padlink's (calibration.h).
#pragma once

#include "calibration.h"

#include <cstdint>
#include <optional>

namespace padsim {

// Coefficients in the order the fit writes them.
struct Calibration
{
    double ax = 1, bx = 0, dx = 0;
    double ay = 0, by = 1, dy = 0;
    double r1 = 0, r2 = 0;
    int model = 0;
};

// Linear terms: 16-bit integer part (0x8000 marks a value in (-1, 0)),
// then |fraction| * 65535, both high byte first.
double decodeLinear(const std::uint8_t *p);
// Perspective terms: signed fraction * 2^27 as a 32-bit value, high byte first.
double decodeRatio(const std::uint8_t *p);
// The inverse, for building commands, is testing/CalibrationEncoder.h.

using padproto::kCalibrationCommandSize;

// The coefficients of a calibration command, or nothing when the 64 bytes
// are not one (wrong prefix or group headers).
std::optional<Calibration> parseCalibrationCommand(const std::uint8_t *command);

} // namespace padsim
