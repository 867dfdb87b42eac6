// CRC-32 (the zlib/PNG polynomial), the backup file's checksum.
#pragma once

#include <cstddef>
#include <cstdint>

namespace padstore {

std::uint32_t crc32(const void *data, std::size_t size);

} // namespace padstore
