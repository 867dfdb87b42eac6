#include "CaliCommand.h"

#include "CaliEncoding.h"
#include "padlink.h"

#include <cstring>

namespace {

constexpr int kCommandSize = 64;
constexpr int kUsedEncodedBytes = 32;
constexpr int kModelByte = 52;
constexpr int kEndByte = 53;

} // namespace

bool Sub_SendCaliCmd(int handle, const std::uint8_t *encoded, int size, int model)
{
    if (encoded == nullptr || size < kUsedEncodedBytes)
        return false;
    std::uint8_t command[kCommandSize] = {0x09, 0x33, 0x88, 0x00};
    // Four groups: a header numbered 0xFA..0xFD, then two coefficients.
    for (int group = 0; group < 4; ++group) {
        std::uint8_t *p = command + 4 + group * 12;
        p[0] = 0x00;
        p[1] = 0x00;
        p[2] = std::uint8_t(0xFA + group);
        p[3] = 0x67;
        std::memcpy(p + 4, encoded + group * 8, 8);
    }
    command[kModelByte] = std::uint8_t(model);
    command[kEndByte] = 0x01;
    if (!IO_CmdWrite(handle, command, kCommandSize))
        return false;

    std::uint8_t response[kCommandSize] = {};
    std::uint8_t length = 0;
    if (!IO_CmdRead(handle, 0, response, &length))
        return false;
    return response[4] == 0xEF || response[5] == 0xBE;
}

int Sub_WriteCaliParam(double Ax, double Ay, double Bx, double By, double Dx, double Dy, int model, double R1,
                       double R2)
{
    const int handle = IO_OpenDevice(0);
    const double ordered[8] = {Ax, Bx, Ay, By, Dx, Dy, R1, R2};
    std::uint8_t encoded[kCaliEncodedSize] = {};
    if (!Sub_EncodeCaliParam(ordered, encoded, 8, kCaliEncodedSize)) {
        if (handle != -1)
            IO_CloseDevice(handle);
        return -2;
    }
    if (handle == -1)
        return -1;
    if (!IO_ReportToOS(handle, 0, 0)) {
        IO_CloseDevice(handle);
        return -1;
    }
    if (!Sub_SendCaliCmd(handle, encoded, kCaliEncodedSize, model)) {
        IO_ReportToOS(handle, 1, 0);
        IO_CloseDevice(handle);
        return -4;
    }
    const bool resumed = IO_ReportToOS(handle, 1, 0);
    IO_CloseDevice(handle);
    return resumed ? 0 : -1;
}
