/*
 * Sends a set of calibration coefficients to the controller and turns the outcome into a calib
 * result code. The values are put in command order and encoded, then delivery to the system is
 * stopped, the command is sent and its answer checked, and delivery is resumed before the handle
 * is closed. The lock is held throughout, so the steps are not mixed with those of another writer
 * that takes it.
 */
#include "padlink_ops/CaliCommand.h"

#include "calib/Mapping.h"
#include "calibration.h"
#include "padlink.h"
#include "padlink_console/Console.h"
#include "padlink_ops/CaliEncoding.h"
#include "padstore/ControllerLock.h"

#include <cstring>

namespace {

constexpr int kCommandSize = int(padproto::kCalibrationCommandSize);
constexpr int kUsedEncodedBytes = int(padproto::kCalibrationEncodedSize);
static_assert(kUsedEncodedBytes == calib::kEncodedSize, "the command carries eight four-byte values");

} // namespace

bool Sub_SendCaliCmd(int handle, const std::uint8_t *encoded, int size, int model)
{
    if (encoded == nullptr || size < kUsedEncodedBytes)
        return false;
    std::uint8_t command[kCommandSize];
    padproto::encodeCalibrationCommand(encoded, std::uint8_t(model), command);
    // IO_CmdWrite and IO_CmdRead return true on success, unlike the IO_RomWrite calls, where 0 is
    // success.
    if (!IO_CmdWrite(handle, command, kCommandSize))
        return false;

    std::uint8_t response[kCommandSize] = {};
    std::uint8_t length = 0;
    if (!IO_CmdRead(handle, 0, response, &length))
        return false;
    return padproto::isCalibrationAcknowledged(response);
}

int Sub_WriteCaliParam(double Ax, double Ay, double Bx, double By, double Dx, double Dy, int model, double R1,
                       double R2)
{
    // One writer at a time (nested when the caller holds it already).
    padstore::ControllerLock lock;
    std::string busy;
    if (!lock.acquire(padstore::ControllerLock::thisProgram(), &busy)) {
        padconsole::err("%s\n", busy.c_str());
        return calib::kNoController;
    }
    const int handle = IO_OpenDevice(0);
    // The parameters arrive as Ax, Ay, Bx, By, but the encoder takes its slots as Ax, Bx, Ay, By;
    // swapping the middle two would still encode and write a wrong mapping.
    const double ordered[8] = {Ax, Bx, Ay, By, Dx, Dy, R1, R2};
    std::uint8_t encoded[kCaliEncodedSize] = {};
    // Encoding comes before the handle is tested, so values out of range give kOutOfRange even
    // with no controller attached.
    if (!Sub_EncodeCaliParam(ordered, encoded, 8, kCaliEncodedSize)) {
        if (handle != -1)
            IO_CloseDevice(handle);
        return calib::kOutOfRange;
    }
    if (handle == -1)
        return calib::kNoController;
    if (!IO_ReportToOS(handle, 0, 0)) {
        IO_CloseDevice(handle);
        return calib::kNoController;
    }
    // From the stop above on, each way out has to turn delivery on again before closing, this
    // failure included.
    if (!Sub_SendCaliCmd(handle, encoded, kCaliEncodedSize, model)) {
        IO_ReportToOS(handle, 1, 0);
        IO_CloseDevice(handle);
        return calib::kCommandFailed;
    }
    // A failed resume gives kNoController although the command was acknowledged, so that code does
    // not prove that nothing was written.
    const bool resumed = IO_ReportToOS(handle, 1, 0);
    IO_CloseDevice(handle);
    return resumed ? calib::kWritten : calib::kNoController;
}

int writeCalibration(const calib::Coefficients &c)
{
    using namespace calib;
    return Sub_WriteCaliParam(c[Ax], c[Ay], c[Bx], c[By], c[Dx], c[Dy], kPerspectiveModel, c[R1], c[R2]);
}

void printUpdateOutcome(bool ok)
{
    padconsole::out(ok ? "update sucess!\n" : "update fail!\n\n");
}

bool writeNeutralCalibration()
{
    const bool ok = writeCalibration(calib::Coefficients::neutral()) == calib::kWritten;
    printUpdateOutcome(ok);
    return ok;
}
