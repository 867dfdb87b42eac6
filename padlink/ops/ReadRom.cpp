#include "padlink_ops/ReadRom.h"

#include "padlink_console/Console.h"
#include "padlink_ops/StopSignals.h"
#include "identity.h"
#include "protocol.h"
#include "padlink.h"

#include <algorithm>
#include <cstring>

namespace {
// The most whole answer reports that fit a read: a 640-byte read would
// carry its last 40 bytes in a report of its own.
constexpr std::uint32_t kChunk = PADLINK_READ_CHUNK / padproto::kPayloadMax * padproto::kPayloadMax;
static_assert(kChunk % 4 == 0, "word addresses advance by whole words");
} // namespace

bool readRomToBuffer(int handle, std::uint32_t start, std::uint32_t byteCount,
                     std::uint32_t *delivered, std::uint8_t *dest, unsigned retryLimit, bool stoppable)
{
    std::uint32_t total = 0;
    unsigned failures = 0;
    std::uint32_t address = start;
    std::uint8_t chunk[PADLINK_READ_CHUNK];

    while (total < byteCount && failures < retryLimit && !(stoppable && padstop::stopSignal() != 0)) {
        // Only what is still wanted (in whole words), and the library is
        // told what follows, so it asks for nothing past the region.
        const std::uint32_t remaining = (byteCount - total + 3) / 4 * 4;
        const std::uint32_t wanted = std::min(kChunk, remaining);
        const std::uint32_t following = remaining - wanted;
        std::uint32_t n = 0;
        const int rc = IO_ReadDataLength(handle, address, chunk, wanted, following, &n);
        // A library that claims more than it was asked for must not make us
        // copy past the chunk.
        n = std::min<std::uint32_t>(n, wanted);
        if (n % 4 != 0)
            padconsole::out("The byte number of data isn't a multiple of 4.\n");
        if (rc == 0 && n > 0) {
            std::memcpy(dest + total, chunk, std::min(n, byteCount - total));
            failures = 0;
            total += n;
            address = padproto::addressAfter(address, n);
        } else {
            ++failures;
            padconsole::out("Read %08X Error(%u)..., Retry!!!\n", address, failures);
        }
    }
    if (delivered)
        *delivered = std::min(total, byteCount);
    return total >= byteCount;
}

bool Sub_ReadRomToBuff(int handle, std::uint32_t start, std::uint32_t byteCount,
                       std::uint16_t *delivered, std::uint8_t *dest, unsigned retryLimit)
{
    std::uint32_t total = 0;
    const bool ok = readRomToBuffer(handle, start, byteCount, &total, dest, retryLimit);
    if (delivered)
        *delivered = std::uint16_t(total);
    return ok;
}
