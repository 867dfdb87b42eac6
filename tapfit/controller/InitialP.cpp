/*
 * Prepares the controller for calibration in one locked sequence: stop touch delivery, read the
 * parameter block, let the caller's callback decide, patch the orientation flags, resume delivery,
 * reset and write neutral coefficients. The buffer read at the start is also what gets written
 * back, so bytes other than the flags return as they were read. Lock, open and delivery failures
 * are thrown as KorvelBaseException; a failed read, block write or neutral write is only recorded
 * in the InitialResult.
 */
#include "tapfit_controller/InitialP.h"

#include "padlink_ops/BlockWrite.h"
#include "padlink_ops/CaliCommand.h"
#include "padlink_console/Console.h"
#include "tapfit_controller/KorvelBaseException.h"
#include "padlink_ops/ReadRom.h"
#include "padlink_ops/ResetWait.h"
#include "fwimage/ControllerParams.h"
#include "fwimage/ImageLayout.h"
#include "padlink_ops/OrientationFlags.h"
#include "fwimage/ParamBlock.h"
#include "padlink.h"
#include "padstore/ControllerLock.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

// The read takes an address with the read base added; the block write takes the bare offset.
constexpr std::uint32_t kParameterReadAddress = fwimage::kReadBase + fwimage::kParamBlock;
constexpr std::uint32_t kParameterOffset = fwimage::kParamBlock;
constexpr std::uint32_t kReadSize = 12288;
constexpr std::uint32_t kParameterBlockSize = fwimage::kParamBlockSize;
using orientation::kInvxAt;
using orientation::kInvyAt;
using orientation::kSwapAt;

} // namespace

InitialResult InitialP(const InitialFlags &flags, IInitialProgress *progress, const BeforeInitialWrite &beforeWrite)
{
    InitialResult result;
    if (progress)
        progress->start("Initial parameter , don't touch , thank you", 500, 20);

    // One writer at a time, from the read of the block to the identity
    // calibration after the reset.
    padstore::ControllerLock lock;
    std::string busy;
    // Code -5 means the lock was not obtained; the device has not been touched at this point.
    if (!lock.acquire("tapfit", &busy))
        throw KorvelBaseException(busy, -5);

    const int handle = IO_OpenDevice(0);
    if (handle == -1)
        throw KorvelBaseException("Can't open KorVel device", -1);
    // From here until delivery is resumed, each way out has to close the handle, and the refusal
    // path has to resume delivery first.
    if (!IO_ReportToOS(handle, 0, 0)) {
        IO_CloseDevice(handle);
        throw KorvelBaseException("Stop report to OS fail", -4);
    }

    std::vector<std::uint8_t> buffer(kReadSize, 0);
    std::uint16_t delivered = 0;
    const bool read = Sub_ReadRomToBuff(handle, kParameterReadAddress, kReadSize, &delivered, buffer.data());
    result.blockRead = read;
    if (read) {
        padconsole::out("ROM = sucess");
        padconsole::out("\n");
        result.oldFlags[0] = buffer[kSwapAt];
        result.oldFlags[1] = buffer[kInvxAt];
        result.oldFlags[2] = buffer[kInvyAt];
        // Starting from the old values keeps flagsAfter right for the paths that write no flags.
        for (int i = 0; i < 3; ++i)
            result.flagsAfter[i] = result.oldFlags[i];
        // The buffer starts at the parameter block, so subtracting its address gives the index.
        // The low byte comes first: bytes 34 12 are read as 0x1234.
        const std::uint32_t versionAt = fwimage::kFirmwareVersion - fwimage::kParamBlock;
        result.firmware = std::to_string(
            fwimage::firmwareVersionFrom(std::uint16_t(buffer[versionAt] | (buffer[versionAt + 1] << 8))));
        // For the report: what the run was made with, as the settings
        // utility reads it from the master.
        fwimage::ParamBlockBytes block{};
        // Copied before the flags are patched, so the reported settings are those found in the
        // controller.
        std::copy(buffer.begin(), buffer.begin() + std::ptrdiff_t(block.size()), block.begin());
        const fwimage::ChipSettings settings = fwimage::readChipSettings(block, true, fwimage::readControllerParams({block}));
        result.threshold = settings.threshold;
        result.option = settings.option;
    }
    // The callback runs after a failed read too, and can tell by blockRead. An empty callback
    // counts as consent. A refusal leaves without the reset and the neutral write.
    if (beforeWrite && !beforeWrite(result)) {
        result.refused = true;
        const bool resumed = IO_ReportToOS(handle, 1, 0);
        IO_CloseDevice(handle);
        if (!resumed)
            throw KorvelBaseException("Start report to OS fail", -4);
        if (progress)
            progress->finish();
        return result;
    }
    const bool anyFlag = flags.usable[0] || flags.usable[1] || flags.usable[2];
    // One usable flag is enough to write the block; with none usable there is nothing to change
    // and the write is skipped.
    if (read && flags.write && anyFlag) {
        const bool wanted[3] = {flags.swap, flags.invx, flags.invy};
        const std::uint32_t at[3] = {kSwapAt, kInvxAt, kInvyAt};
        static const char *const names[3] = {"swap", "invx", "invy"};
        for (int i = 0; i < 3; ++i) {
            // With swap wanted and usable but invx unusable, the swap byte becomes 1 and the invx
            // byte goes back as it was read.
            if (flags.usable[i])
                buffer[at[i]] = wanted[i] ? 1 : 0;
            else
                padconsole::out("Orientation flag %s not written: the settings hold a value that is not a whole number.\n",
                                names[i]);
        }
        // Sends the parameter block alone, although the read may have filled more of the buffer.
        if (Sub_BlockWriteMemBuffToTern(handle, kParameterOffset, buffer.data(), kParameterBlockSize, true, true)) {
            padconsole::out("Write firmware memory successfully.\n");
            padconsole::out("\n");
            result.flagsWritten = true;
            // Updated only after a successful write; otherwise flagsAfter still shows the old
            // flags.
            for (int i = 0; i < 3; ++i)
                result.flagsAfter[i] = buffer[at[i]];
        } else {
            padconsole::out("Write firmware memory failed.\n");
        }
    } else if (read) {
        padconsole::out("Orientation flags not written: the settings hold a value that is not a whole number.\n");
    } else {
        // Writing now would put a block the read did not fill into the
        // controller.
        padconsole::out("initial ROM recieve fail\n\n");
        padconsole::out("Parameter block not written: it could not be read.\n");
    }

    // A -4 thrown here can follow a successful flag write, so it does not mean the controller is
    // unchanged.
    if (!IO_ReportToOS(handle, 1, 0)) {
        IO_CloseDevice(handle);
        throw KorvelBaseException("Start report to OS fail", -4);
    }
    if (result.flagsWritten) {
        padconsole::debug("swap= " + std::to_string(buffer[kSwapAt]));
        padconsole::debug("invx= " + std::to_string(buffer[kInvxAt]));
        padconsole::debug("invy= " + std::to_string(buffer[kInvyAt]));
    }

    // A controller not back in time misses the neutral write; the caller
    // waits for it then.
    resetAndWaitUntilBack(handle);

    // This takes the lock again inside the one held here and opens the device itself. It has to
    // follow the reset, since the controller must be back to take the coefficients.
    result.neutralWritten = writeNeutralCalibration();

    if (progress)
        progress->finish();
    return result;
}
