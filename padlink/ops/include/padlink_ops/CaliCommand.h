// The 64-byte calibration command and the coefficient write built on it.
#pragma once

#include "calib/Coefficients.h"
#include "calib/FixedPoint.h"
#include "calib/WriteResult.h"

#include <cstdint>

// Room for the encoded coefficients the routines pass around (32 used).
constexpr int kCaliEncodedSize = 40;

// Sends the encoded coefficients (at least 32 of `size` bytes used) with the
// model number; true when the command was sent and the response carries the
// acknowledgement (byte 4 0xEF or byte 5 0xBE).
bool Sub_SendCaliCmd(int handle, const std::uint8_t *encoded, int size, int model);

// Opens the controller, stops touch delivery, sends the coefficients and
// resumes. Note the argument order. Returns a calib::WriteResult.
int Sub_WriteCaliParam(double Ax, double Ay, double Bx, double By, double Dx, double Dy, int model, double R1,
                       double R2);

// Sub_WriteCaliParam with the coefficients and the perspective model; the
// same results.
int writeCalibration(const calib::Coefficients &coefficients);

// The console line after a coefficient write: "update sucess!" when the
// controller took them, otherwise "update fail!" and an empty line.
void printUpdateOutcome(bool ok);

// Writes the neutral coefficients, which leave every touch where the panel
// reports it, and prints the update line; true when the controller took them.
bool writeNeutralCalibration();
