// How a history entry's verification reads in padctl's lines.
#pragma once

#include "padstore/CalibrationHistory.h"

#include <string>

// "RMS 0.30 px, worst 0.80 px, PASS", or "not verified".
std::string calibrationFiguresText(const padstore::CalibrationRecord &rec);
