/*
 * Writes a buffer to the controller one write unit at a time: a unit is announced, sent as
 * numbered blocks and then finished. The unit and block sizes come from the library, and the outer
 * loop moves offset, source and remaining count forward together after each unit that succeeds. A
 * unit that keeps failing ends the whole write, and the units before it stay written. The handle
 * belongs to the caller and is left open on every path.
 */
#include "padlink_ops/BlockWrite.h"

#include "padlink.h"
#include "padlink_console/Console.h"
#include "padlink_ops/ControllerSleep.h"

#include <algorithm>
#include <string>

namespace {

constexpr int kAttemptsPerRound = 3;
// Three rounds of three attempts give a unit up to nine tries; nothing differs between the rounds.
constexpr int kRounds = 3;
// The controller's input queue needs a pause every 40 blocks.
constexpr std::uint32_t kBlocksBetweenPauses = 40;
constexpr unsigned kPauseMs = 10;

// One info / data / finish / wait-ready sequence for one unit.
bool writeUnitOnce(int handle, std::uint32_t offset, const std::uint8_t *unit, std::uint32_t length,
                   std::uint32_t blockSize, std::uint16_t blocks, bool waitReady, bool announce)
{
    padconsole::debug("nBlockCnt= 1");
    padconsole::out("\nWriteAddr=%08X nBlocks=%d\n", offset, int(blocks));
    const int info = IO_RomWriteInfo(handle, offset, blocks, announce ? 1 : 0);
    padconsole::out("IO_RomWriteInfo=%d\n", info);
    if (info != 0) {
        padconsole::out("Write info, NG!\n");
        return false;
    }

    bool allSent = true;
    for (std::uint32_t k = 0; k < blocks && allSent; ++k) {
        const std::uint32_t start = k * blockSize;
        // Only the last block can be short: 130 bytes in blocks of 60 give starts 0, 60 and 120,
        // and the last block carries 10. The block count is rounded up from the length, so start
        // stays below length and the subtraction cannot wrap.
        const std::uint32_t len = std::min(blockSize, length - start);
        allSent = IO_RomWriteData(handle, unit + start, std::uint8_t(len), std::uint16_t(k)) == 0;
        padconsole::out(".");
        // Block 0 also meets this test, so the pauses come after blocks 0, 40, 80 and so on.
        if (k % kBlocksBetweenPauses == 0)
            controller::sleepMs(kPauseMs);
    }
    controller::sleepMs(kPauseMs);
    if (!allSent)
        return false;

    padconsole::out("\nWrite all %d blocks ...", int(blocks));
    bool success = IO_RomWriteDataFinish_Kite(handle) == 0;
    if (waitReady) {
        // The wait is made even when the finish call failed, and it can only turn success into
        // failure, never the reverse.
        padconsole::debug("before bSuccess= " + std::string(success ? "true" : "false"));
        if (IO_WaitReady(handle) != 0)
            success = false;
        padconsole::debug("after bSuccess= " + std::string(success ? "true" : "false"));
    }
    return success;
}

} // namespace

bool Sub_BlockWriteMemBuffToTern(int handle, std::uint32_t offset, const std::uint8_t *source,
                                 std::uint32_t byteCount, bool waitReady, bool announce)
{
    // Both sizes start at zero, so a call that fills in nothing is caught by the zero test below,
    // before the division by blockSize.
    std::uint32_t unitSize = 0;
    std::uint8_t blockSize = 0;
    IO_GetRomWriteUnit(&unitSize, &blockSize);
    if (byteCount == 0 || source == nullptr)
        return false;
    if (unitSize == 0 || blockSize == 0) {
        padconsole::out("Write failed: the controller reports a write unit of %u bytes and a block of %u "
                        "bytes.\n",
                        unsigned(unitSize), unsigned(blockSize));
        return false;
    }

    std::uint32_t remaining = byteCount;
    while (remaining > 0) {
        const std::uint32_t length = std::min(unitSize, remaining);
        const std::uint32_t blocks = (length + blockSize - 1) / blockSize;
        // The announcement and the block numbers are 16 bits wide, so a larger count would be cut
        // short by the casts.
        if (blocks > 0xFFFF) {
            padconsole::out("Write failed: %u blocks do not fit one write announcement.\n", unsigned(blocks));
            return false;
        }
        bool written = false;
        // Each try repeats the unit from its announcement on, with the same offset and source,
        // because a failure does not tell which blocks arrived.
        for (int round = 0; round < kRounds && !written; ++round)
            for (int attempt = 0; attempt < kAttemptsPerRound && !written; ++attempt)
                written = writeUnitOnce(handle, offset, source, length, blockSize, std::uint16_t(blocks), waitReady,
                                        announce);
        if (!written)
            return false;
        padconsole::out(" Successfully\n");
        offset += length;
        source += length;
        remaining -= length;
    }
    return true;
}
