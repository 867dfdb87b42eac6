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
