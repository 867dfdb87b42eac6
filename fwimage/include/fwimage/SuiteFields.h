// The bytes of a parameter block that the suite's programs change: the
// threshold and its derived bytes, the active option set, the orientation
// flags and the calibration block. A block that differs from a chip's own
// anywhere else is not that chip's block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fwimage {

// True when image offset `offset` is one of those bytes.
bool isSuiteField(std::uint32_t offset);

struct BlockDifference
{
    std::size_t count = 0;        // bytes that differ outside the suite's fields
    std::uint32_t firstOffset = 0; // image offset of the first of them (when count > 0)
};

// Compares two parameter blocks (kParamBlockSize bytes each, image offsets
// 0xC000..0xCFFF) outside the suite's fields.
BlockDifference foreignDifferences(const std::uint8_t *chipBlock, const std::uint8_t *imageBlock);

} // namespace fwimage
