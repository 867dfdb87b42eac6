// Builds calibration commands for tests: the inverse of the emulator's
// decoding (CalibrationCodec.h), kept apart from it and from the calibration
// tool's encoder.
#pragma once

#include "padsim_core/CalibrationCodec.h"

#include <cstdint>

namespace padsim {

// Values must lie in -32767..32767.
void encodeLinear(double v, std::uint8_t *p);
void encodeRatio(double v, std::uint8_t *p);

// Builds a calibration command from coefficients (model in byte 52).
void buildCalibrationCommand(const Calibration &c, std::uint8_t *command);

} // namespace padsim
