/*
 * Computes a CRC-32 in one call, byte by byte, through a 256-entry table built on first use and
 * kept for later calls.
 */
#include "Crc32.h"

namespace padstore {

std::uint32_t crc32(const void *data, std::size_t size)
{
    static const auto table = [] {
        struct T { std::uint32_t v[256]; } t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t.v[i] = c;
        }
        return t;
    }();
    const auto *p = static_cast<const unsigned char *>(data);
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i)
        c = table.v[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    // Empty input gives 0, as the two inversions cancel.
    return c ^ 0xFFFFFFFFu;
}

} // namespace padstore
