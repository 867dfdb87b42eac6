/*
 * Implements the library's IO_ functions over a single in-memory Fake, so code under test links
 * against it and runs without hardware. Most calls append a line to the shared log before anything
 * else, then let a hook or scripted result decide, and only then fall back to the memory model.
 * Reads serve the image of the chip selected last. A ROM write is a transaction: IO_RomWriteInfo
 * opens a unit, IO_RomWriteData stages its blocks in index order, and IO_RomWriteDataFinish_Kite
 * copies them into the image. State lasts until reset(), so tests call it between cases.
 */
#include "FakePadlink.h"

#include "padlink.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace fakepad {
namespace {

Fake &instance()
{
    static Fake f;
    return f;
}

std::string hex(std::uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", v);
    return buf;
}

void note(const std::string &line)
{
    instance().log.push_back(line);
}

} // namespace

Fake &fake()
{
    return instance();
}

void reset()
{
    // Assigns over the same object, so references to the Fake stay valid, but those obtained from
    // memory() dangle because the old images are destroyed.
    instance() = Fake();
}

std::vector<std::uint8_t> &Fake::memory(std::uint16_t chipIndex)
{
    auto it = chips.find(chipIndex);
    // The first access creates the chip as 64 KiB of 0xFF, even when that access is a read. This
    // also raises the chip count that IO_GetIdentity works from.
    if (it == chips.end())
        it = chips.emplace(chipIndex, std::vector<std::uint8_t>(0x10000, 0xFF)).first;
    return it->second;
}

int Fake::count(const std::string &prefix) const
{
    return int(std::count_if(log.begin(), log.end(),
                             [&](const std::string &l) { return l.compare(0, prefix.size(), prefix) == 0; }));
}

} // namespace fakepad

using fakepad::Fake;
using fakepad::fake;
using fakepad::hex;
using fakepad::note;

extern "C" {

int IO_OpenDevice(int)
{
    note("Open");
    // The drop is one flag for the whole fake, not per handle: any open attempt clears it, even
    // one whose hook returns -1.
    fake().dropped = false;
    const int h = fake().openHook ? fake().openHook() : fake().handle;
    if (h >= 0)
        ++fake().openHandles;
    return h;
}

int IO_CloseDevice(int handle)
{
    note("Close " + std::to_string(handle));
    // Only the number of open handles is tracked, not their values; a close too many returns -1
    // and the count never goes below zero.
    if (fake().openHandles <= 0)
        return -1;
    --fake().openHandles;
    return 0;
}

bool IO_ReportToOS(int handle, uint8_t on, uint8_t reserved)
{
    note("ReportToOS " + std::to_string(handle) + " " + std::to_string(on) + " " + std::to_string(reserved));
    if (fake().reportHook)
        return fake().reportHook(on);
    return fake().reportResult;
}

int IO_ReadData(int, uint32_t address, uint8_t *buffer, uint32_t *count)
{
    Fake &f = fake();
    if (f.logReads)
        note("Read " + hex(address));
    // Checked before the hook and failReads, so reads on a dropped controller use up none of the
    // scripted failures.
    if (f.dropped) {
        *count = 0;
        return PADLINK_E_NO_ANSWER;
    }
    // A hook replaces everything below, including the failReads countdown.
    if (f.readHook)
        return f.readHook(address, buffer, count);
    if (f.failReads > 0) {
        --f.failReads;
        *count = 0;
        return 1;
    }
    // As the controller reads: from 0xA0000000 in bytes, addresses whose
    // top four bits are 5 in 32-bit words.
    std::uint64_t offset;
    // Word addresses are scaled to bytes: 0x50003000 gives 4 * 0x3000 = 0xC000, the same place as
    // byte address 0xA000C000.
    if ((address >> 28) == 0x5) {
        offset = 4ull * (address & 0x0FFFFFFFu);
    } else if (address >= 0xA0000000u) {
        offset = address - 0xA0000000u;
    } else {
        *count = 0;
        return 2;
    }
    std::vector<std::uint8_t> &mem = f.memory(f.chip);
    if (offset >= mem.size()) {
        *count = 0;
        return 2;
    }
    // A read near the end comes back short: at offset 0xFFF0 at most 16 bytes remain.
    const std::uint32_t n = std::uint32_t(std::min<std::uint64_t>({f.readChunk, padproto::kReadChunk, mem.size() - offset}));
    std::memcpy(buffer, mem.data() + offset, n);
    *count = n;
    return 0;
}

// The same memory, at most `length` bytes; the last call's arguments are kept.
int IO_ReadDataLength(int handle, uint32_t address, uint8_t *buffer, uint32_t length, uint32_t following,
                      uint32_t *count)
{
    Fake &f = fake();
    f.lastReadLength = length;
    f.lastReadFollowing = following;
    // IO_ReadData may deliver a full chunk whatever was asked for, so it goes into a local buffer
    // and only the trimmed count reaches the caller, whose buffer may be as small as `length`.
    std::uint8_t chunk[padproto::kReadChunk];
    const int rc = IO_ReadData(handle, address, chunk, count);
    *count = std::min(*count, std::min<std::uint32_t>(length, padproto::kReadChunk));
    std::memcpy(buffer, chunk, *count);
    return rc;
}

bool IO_CmdWrite(int handle, const uint8_t *command, int length)
{
    note("CmdWrite " + std::to_string(handle) + " " + std::to_string(length));
    // The command is kept even when the write is scripted to fail; only commandsSent tells the two
    // apart.
    if (length == 64)
        std::memcpy(fake().lastCommand.data(), command, 64);
    if (fake().cmdWriteResult)
        ++fake().commandsSent;
    return fake().cmdWriteResult;
}

bool IO_CmdRead(int handle, int reserved, uint8_t *response, uint8_t *length)
{
    note("CmdRead " + std::to_string(handle) + " " + std::to_string(reserved) + " " + std::to_string(*length));
    if (!fake().cmdReadResult)
        return false;
    std::memcpy(response, fake().response.data(), 64);
    *length = 64;
    return true;
}

// The product the chips' memories make (not noted: it asks the controller nothing).
int IO_GetIdentity(int handle, uint16_t *vendorId, uint16_t *productId, uint8_t *type, uint8_t *chips)
{
    if (!vendorId || !productId || !type || !chips || handle != fake().handle)
        return PADLINK_E_ARGUMENT;
    // The number of images created so far decides: five or more give type 3 with 5 chips, two to
    // four give type 2 with 2, fewer give type 1 with 1.
    const std::size_t n = fake().chips.size();
    *type = std::uint8_t(n >= 5 ? 3 : n >= 2 ? 2 : 1);
    *chips = std::uint8_t(*type == 3 ? 5 : *type);
    *vendorId = 0xF0CA;
    *productId = std::uint16_t(0x0C30 + *type);
    return 0;
}

void IO_GetRomWriteUnit(uint32_t *unitSize, uint8_t *blockSize)
{
    note("Unit");
    *unitSize = fake().unitSize;
    *blockSize = fake().blockSize;
}

int IO_RomWriteInfo(int handle, uint32_t address, uint16_t blockCount, uint8_t flag)
{
    Fake &f = fake();
    note("Info " + std::to_string(handle) + " " + hex(address) + " " + std::to_string(blockCount) + " " +
         std::to_string(flag));
    // A new announcement abandons the unit before it, even if this one is then refused.
    f.pendingValid = false;
    if (f.infoHook) {
        const int rc = f.infoHook(address, blockCount, flag);
        if (rc != 0)
            return rc;
    }
    // The controller's checks: a unit's worth of blocks at most, and the
    // last block starting inside the chip.
    const std::uint32_t maxBlocks = f.blockSize ? (f.unitSize + f.blockSize - 1) / f.blockSize : 0;
    // With a unit of 4096 and blocks of 52 the limit is (4096 + 51) / 52 = 79, so 80 blocks are
    // refused.
    if (blockCount == 0 || blockCount > maxBlocks)
        return 5;
    if (std::uint64_t(address) + std::uint64_t(blockCount - 1) * f.blockSize >= f.memory(f.chip).size())
        return 2;
    f.pendingValid = true;
    // The chip is fixed here, so selecting another before the finish does not redirect the unit.
    f.pendingChip = f.chip;
    f.pendingOffset = address;
    f.pendingBlocks = blockCount;
    f.nextIndex = 0;
    f.staged.clear();
    return 0;
}

int IO_RomWriteData(int handle, const uint8_t *block, uint8_t length, uint16_t index)
{
    Fake &f = fake();
    note("Data " + std::to_string(handle) + " " + std::to_string(length) + " " + std::to_string(index));
    f.blockLengths.push_back(length);
    if (f.dataHook) {
        const int rc = f.dataHook(index, length);
        if (rc != 0) {
            // A scripted failure loses the unit, and later blocks are refused until a new
            // announcement. The checks below refuse a block but leave the unit open.
            f.pendingValid = false;
            return rc;
        }
    }
    if (!f.pendingValid || index != f.nextIndex || index >= f.pendingBlocks)
        return 5;
    // Every block but the last is full, or the blocks would not line up.
    if (length == 0 || length > f.blockSize || (index + 1 < f.pendingBlocks && length != f.blockSize))
        return 5;
    // The announcement only checked where the last block starts; its real length is known here.
    if (f.pendingOffset + std::uint64_t(index) * f.blockSize + length > f.memory(f.pendingChip).size())
        return 2;
    f.staged.insert(f.staged.end(), block, block + length);
    ++f.nextIndex;
    return 0;
}

int IO_RomWriteDataFinish_Kite(int handle)
{
    Fake &f = fake();
    note("Finish " + std::to_string(handle));
    if (f.finishHook) {
        const int rc = f.finishHook();
        if (rc != 0) {
            f.pendingValid = false;
            return rc;
        }
    }
    // Finishing ends the unit, whole or not: missing blocks lose it.
    const bool whole = f.pendingValid && f.nextIndex == f.pendingBlocks;
    f.pendingValid = false;
    if (!whole)
        return 5;
    std::vector<std::uint8_t> &mem = f.memory(f.pendingChip);
    std::copy(f.staged.begin(), f.staged.end(), mem.begin() + f.pendingOffset);
    return 0;
}

int IO_WaitReady(int handle)
{
    note("WaitReady " + std::to_string(handle));
    return fake().waitReadyHook ? fake().waitReadyHook() : 0;
}

int IO_Reset(int handle)
{
    note("Reset " + std::to_string(handle));
    Fake &f = fake();
    // An explicit resetDrops wins over the result, so a test can script a reset that succeeds
    // without a drop, or the reverse.
    f.dropped = f.resetDrops.value_or(f.resetResult == 0);
    return f.resetResult;
}

int IO_SetChipIndex(uint16_t index)
{
    note("SetChip " + std::to_string(index));
    fake().chip = index;
    return 0;
}

int IO_SetVerbose(uint16_t level)
{
    note("Verbose " + std::to_string(level));
    fake().verbose = level;
    return 0;
}

int IO_Set85Timeout(uint16_t delay)
{
    note("Set85 " + std::to_string(delay));
    return 0;
}

void IO_GetLibraryVersion(uint16_t version[4])
{
    version[0] = 9;
    version[1] = 8;
    version[2] = 7;
    version[3] = 6;
}

const char *IO_GetLibraryPath(void)
{
    return "/fake/lib/libpadlink.so";
}

} // extern "C"
