/*
 * Tells the block bytes that settings changes write from the rest, and counts where two blocks
 * differ outside them. Both functions share one offset table, so a range added there stops
 * counting as a difference at once.
 */
#include "fwimage/SuiteFields.h"

#include "fwimage/ImageLayout.h"

namespace fwimage {

namespace {

struct Field
{
    std::uint32_t offset;
    std::uint32_t size;
};

// Named from the layout: what touchtune's apply, tapfit's start-up and its
// image export write.
constexpr Field kFields[] = {
    {kThresholdOffsets[0], 1}, {kThresholdOffsets[1], 1}, {kThresholdOffsets[2], 1},
    {kThresholdOffsets[3], 1}, {kThresholdOffsets[4], 1},
    {kValue12, 2}, {kValue3, 1}, {kValue4, 1}, {kValue5, 1}, {kValue6, 2}, {kValue7, 1},
    {kValue8, 1}, {kValue9, 1}, {kValue10, 1},
    {kSwapFlag, 1}, {kInvertXFlag, 1}, {kInvertYFlag, 1},
    {kCalibrationBlock, std::uint32_t(kCalibrationBlockSize)},
};

} // namespace

bool isSuiteField(std::uint32_t offset)
{
    // Ranges are half-open: the calibration entry covers 0xC24F to 0xC254, and 0xC255 is already
    // outside.
    for (const Field &f : kFields)
        if (offset >= f.offset && offset < f.offset + f.size)
            return true;
    return false;
}

BlockDifference foreignDifferences(const std::uint8_t *chipBlock, const std::uint8_t *imageBlock)
{
    BlockDifference d;
    for (std::size_t i = 0; i < kParamBlockSize; ++i) {
        // The table holds image offsets, so block index 0x24F has to become 0xC24F before the
        // lookup.
        const std::uint32_t offset = kParamBlock + std::uint32_t(i);
        if (chipBlock[i] == imageBlock[i] || isSuiteField(offset))
            continue;
        if (d.count == 0)
            d.firstOffset = offset;
        ++d.count;
    }
    return d;
}

} // namespace fwimage
