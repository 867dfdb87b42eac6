// The 64-byte calibration command and the coefficient write built on it.
#pragma once

#include <cstdint>

constexpr int kCaliEncodedSize = 40;

// Sends the encoded coefficients (at least 32 of `size` bytes used) with the
// model number; true when the command was sent and the response carries the
// acknowledgement (byte 4 0xEF or byte 5 0xBE).
bool Sub_SendCaliCmd(int handle, const std::uint8_t *encoded, int size, int model);

// Opens the controller, stops touch delivery, sends the coefficients and
// resumes. Note the argument order. 0 on success; -1 no controller or the
// delivery switch failed; -2 a coefficient out of range (nothing sent);
// -4 the command failed.
int Sub_WriteCaliParam(double Ax, double Ay, double Bx, double By, double Dx, double Dy, int model, double R1,
                       double R2);

// Coefficients in the result file's order: Ax, Bx, Dx, Ay, By, Dy, R1, R2.
// The neutral set leaves every touch where the panel reports it: what the
// controller holds while a calibration run collects raw touches.
constexpr double kNeutralCoefficients[8] = {1, 0, 0, 0, 1, 0, 0, 0};

// Sub_WriteCaliParam with coefficients in the result file's order and the
// perspective model; the same results.
int writeCalibration(const double coefficients[8]);

// The console line after a coefficient write: "update sucess!" when the
// controller took them, otherwise "update fail!" and an empty line.
void printUpdateOutcome(bool ok);

// Writes the neutral coefficients and prints the update line; true when the
// controller took them.
bool writeNeutralCalibration();
