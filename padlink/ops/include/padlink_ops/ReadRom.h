// Reading controller memory in chunks, with a limit on consecutive failures.
#pragma once

#include <cstdint>

// Reads `byteCount` bytes from controller address `start` into `dest`.
// Chunks of up to 600 bytes (ten whole answer reports; IO_ReadData's limit
// is 640) come from IO_ReadDataLength, which is told what follows, so
// nothing past the region is asked for; addresses whose top four
// bits are 5 advance in 32-bit words, all others in bytes. The read gives up
// after `retryLimit` consecutive failures; a call that reports success but
// delivers no bytes counts as a failure, so the loop always ends.
// When `stoppable`, a stop signal (StopSignals.h) ends it between chunks,
// unfinished. `*delivered` receives the number of bytes read. True when all were read.
bool readRomToBuffer(int handle, std::uint32_t start, std::uint32_t byteCount,
                     std::uint32_t *delivered, std::uint8_t *dest, unsigned retryLimit,
                     bool stoppable = false);

// The menu's form of the read: the delivered count is kept in 16 bits.
bool Sub_ReadRomToBuff(int handle, std::uint32_t start, std::uint32_t byteCount,
                       std::uint16_t *delivered, std::uint8_t *dest, unsigned retryLimit = 3);
