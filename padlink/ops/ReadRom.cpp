#include "ReadRom.h"

#include "Console.h"
#include "StopSignals.h"
#include "identity.h"
#include "padlink.h"

#include <algorithm>
#include <cstring>

bool readRomToBuffer(int handle, std::uint32_t start, std::uint32_t byteCount,
                     std::uint32_t *delivered, std::uint8_t *dest, unsigned retryLimit, bool stoppable)
{
    std::uint32_t total = 0;
    unsigned failures = 0;
    std::uint32_t address = start;
    std::uint8_t chunk[PADLINK_READ_CHUNK];

    while (total < byteCount && failures < retryLimit && !(stoppable && padstop::stopSignal() != 0)) {
        std::uint32_t n = 0;
        const int rc = IO_ReadData(handle, address, chunk, &n);
        // A library that claims more than the chunk holds must not make us
        // copy past it.
        n = std::min<std::uint32_t>(n, PADLINK_READ_CHUNK);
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
