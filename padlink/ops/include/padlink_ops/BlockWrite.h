// Writing a buffer into the controller's firmware memory, unit by unit and
// block by block, with retries.
#pragma once

#include <cstdint>

// Writes `byteCount` bytes of `source` at firmware offset `offset` (a plain
// offset). `waitReady` waits for the controller after each unit; `announce`
// is the flag handed to the write announcement. True when every byte was
// written; false for a byte count of 0, a unit or block size of 0 from the
// library, or a unit that failed nine attempts.
bool Sub_BlockWriteMemBuffToTern(int handle, std::uint32_t offset, const std::uint8_t *source,
                                 std::uint32_t byteCount, bool waitReady, bool announce);
