/*
 * Writes the eight calibration coefficients to the controller. Sub_WriteCaliParam() takes the
 * lock, opens the device, encodes the values and stops touch delivery around Sub_SendCaliCmd(),
 * which writes one command and checks the reply. writeCalibration() feeds it from the result
 * file's order, and writeNeutralCalibration() sends the neutral set through the same path.
 */
#include "CaliCommand.h"

#include "CaliEncoding.h"
#include "Console.h"
#include "calibration.h"
#include "padlink.h"
#include "padstore/ControllerLock.h"

#include <cstring>

namespace {

constexpr int kCommandSize = int(padproto::kCalibrationCommandSize);
constexpr int kUsedEncodedBytes = int(padproto::kCalibrationEncodedSize);
// The model number the controller takes for the perspective mapping.
constexpr int kPerspectiveModel = 2;

} // namespace

bool Sub_SendCaliCmd(int handle, const std::uint8_t *encoded, int size, int model)
{
    if (encoded == nullptr || size < kUsedEncodedBytes)
        return false;
    std::uint8_t command[kCommandSize];
    padproto::encodeCalibrationCommand(encoded, std::uint8_t(model), command);
    if (!IO_CmdWrite(handle, command, kCommandSize))
        return false;

    // Zeroed so that a byte the read does not fill cannot pass for an acknowledgement.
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
    // A lock held elsewhere gives -1 as well, before the device is opened.
    if (!lock.acquire("tapfit", &busy)) {
        padconsole::err("%s\n", busy.c_str());
        return -1;
    }
    const int handle = IO_OpenDevice(0);
    // The command wants Bx before Ay, the reverse of the parameter list.
    const double ordered[8] = {Ax, Bx, Ay, By, Dx, Dy, R1, R2};
    std::uint8_t encoded[kCaliEncodedSize] = {};
    // Encoding comes before the handle check and the delivery stop, so a bad coefficient gives -2
    // even with no controller present.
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
        // Delivery is switched back on after a failed command too; -4 is returned whatever this
        // call gives.
        IO_ReportToOS(handle, 1, 0);
        IO_CloseDevice(handle);
        return -4;
    }
    // -1 from here means the coefficients were acknowledged but delivery did not resume.
    const bool resumed = IO_ReportToOS(handle, 1, 0);
    IO_CloseDevice(handle);
    return resumed ? 0 : -1;
}

int writeCalibration(const double c[8])
{
    // c holds the x row (0..2) and then the y row (3..5), while the parameters alternate x and y;
    // hence 0, 3, 1, 4, 2, 5.
    return Sub_WriteCaliParam(c[0], c[3], c[1], c[4], c[2], c[5], kPerspectiveModel, c[6], c[7]);
}

void printUpdateOutcome(bool ok)
{
    padconsole::out(ok ? "update sucess!\n" : "update fail!\n\n");
}

bool writeNeutralCalibration()
{
    const bool ok = writeCalibration(kNeutralCoefficients) == 0;
    printUpdateOutcome(ok);
    return ok;
}
