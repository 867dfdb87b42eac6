/*
 * Puts three orientation flags back into the controller's parameter block by reading the block,
 * changing those bytes and writing it all back. Delivery is stopped during the work and a reset
 * follows only a real change.
 */
#include "padlink_ops/OrientationFlags.h"

#include "padlink_ops/BlockWrite.h"
#include "padlink_console/Console.h"
#include "padlink_ops/ReadRom.h"
#include "padlink_ops/ResetWait.h"
#include "padlink.h"
#include "padstore/ControllerLock.h"

#include <string>
#include <vector>

using namespace orientation;

bool restoreOrientationFlags(const std::uint8_t flags[3])
{
    padstore::ControllerLock lock;
    std::string busy;
    if (!lock.acquire(padstore::ControllerLock::thisProgram(), &busy)) {
        padconsole::err("%s\n", busy.c_str());
        return false;
    }
    const int handle = IO_OpenDevice(0);
    if (handle == -1)
        return false;
    if (!IO_ReportToOS(handle, 0, 0)) {
        IO_CloseDevice(handle);
        return false;
    }
    std::vector<std::uint8_t> buffer(fwimage::kParamBlockSize, 0);
    std::uint16_t delivered = 0;
    bool ok = Sub_ReadRomToBuff(handle, fwimage::kReadBase + fwimage::kParamBlock, fwimage::kParamBlockSize,
                                &delivered, buffer.data());
    // Flags already in place need no flash write and no reset.
    const bool same = ok && buffer[kSwapAt] == flags[0] && buffer[kInvxAt] == flags[1] && buffer[kInvyAt] == flags[2];
    if (ok && !same) {
        // Only these three bytes change; the rest goes back as just read, which is why a failed
        // read must not reach the write.
        buffer[kSwapAt] = flags[0];
        buffer[kInvxAt] = flags[1];
        buffer[kInvyAt] = flags[2];
        ok = Sub_BlockWriteMemBuffToTern(handle, fwimage::kParamBlock, buffer.data(), fwimage::kParamBlockSize, true,
                                         true);
    }
    // The resume stands first in the condition so that it runs even when the read or write failed.
    ok = IO_ReportToOS(handle, 1, 0) && ok;
    // The flags count from the reset on; what follows talks to the
    // controller once it is back.
    if (ok && !same)
        return resetAndWaitUntilBack(handle);
    // Reached after a failure or when the flags already matched; the reset path hands the handle
    // to resetAndWaitUntilBack instead.
    IO_CloseDevice(handle);
    return ok;
}
