/*
 * Reads controller settings from parameter blocks, one per chip with the master first, and writes
 * a patch back into copies of them. Blocks are either set at their place in an otherwise zero
 * image, so that the functions working on image offsets can be used, or read directly with
 * kParamBlock subtracted from the offset. The values gathered by readControllerParams feed
 * currentPatch, whose result applyPatchToBlocks can take, and readChipSettings, which matches a
 * chip's active bytes against the decoded options.
 */
#include "fwimage/ControllerParams.h"

#include "ByteOrder.h"

#include <cstdio>
#include <vector>

namespace fwimage {

namespace {

// The fwimage functions work on image offsets: a block is placed where it
// lies in an image.
std::vector<std::uint8_t> asImage(const ParamBlockBytes &block)
{
    std::vector<std::uint8_t> image(kParamBlock + kParamBlockSize);
    std::copy(block.begin(), block.end(), image.begin() + kParamBlock);
    return image;
}

OptionRecord recordAt(const ParamBlockBytes &block, int index)
{
    OptionRecord r{};
    // kOptionRecords holds image offsets, while the block starts at kParamBlock.
    const std::size_t at = kOptionRecords[index] - kParamBlock;
    std::copy(block.begin() + long(at), block.begin() + long(at + kOptionRecordSize), r.begin());
    return r;
}

// Pads to at least two digits: 7 gives "07" and 142 gives "142".
std::string counted(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, value <= 99 ? "%02u" : "%03u", value);
    return text;
}

} // namespace

ControllerParams readControllerParams(const std::vector<ParamBlockBytes> &blocks)
{
    ControllerParams p;
    if (blocks.empty())
        return p;
    const std::vector<std::uint8_t> master = asImage(blocks[0]);
    parseImageFields(master.data(), master.size(), p.master);
    for (int i = 0; i < 3; ++i) {
        const OptionRecord r = recordAt(blocks[0], i);
        p.optionValid[std::size_t(i)] = hasOptionMarker(r);
        // Without the marker the option keeps its default values and counts as invalid.
        if (p.optionValid[std::size_t(i)])
            decodeOptionRecord(r, true, p.options[std::size_t(i)]);
    }
    // The slave's records go into the same options: the shared values are overwritten with the
    // slave's, while value8Master and value9Master stay as the master's record set them. Blocks
    // after the second are not read.
    if (blocks.size() >= 2) {
        const ParamBlockBytes &slave = blocks[1];
        for (int i = 0; i < 3; ++i) {
            const OptionRecord r = recordAt(slave, i);
            const bool marked = hasOptionMarker(r);
            if (marked)
                decodeOptionRecord(r, false, p.options[std::size_t(i)]);
            // An option counts as valid only if both chips carry the marker.
            p.optionValid[std::size_t(i)] = p.optionValid[std::size_t(i)] && marked;
        }
        // Parsing the master's block filled only the master's pair of these bytes; the slave's
        // pair comes from its own block.
        p.master.activeSet.value8Slave = slave[kValue8 - kParamBlock];
        p.master.activeSet.value9Slave = slave[kValue9 - kParamBlock];
    }
    return p;
}

// Starts a patch from the values as read, so a caller can change some fields and have the others
// written with what they held.
ImagePatch currentPatch(const ControllerParams &params)
{
    ImagePatch patch;
    patch.thresholdBytes = params.master.thresholdBytes;
    patch.calibrationBlock = params.master.calibrationBlock;
    patch.activeSet = params.master.activeSet;
    patch.masterBytes = params.master.masterBytes;
    return patch;
}

std::vector<ParamBlockBytes> applyPatchToBlocks(const std::vector<ParamBlockBytes> &blocks, const ImagePatch &patch)
{
    std::vector<ParamBlockBytes> out = blocks;
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::vector<std::uint8_t> image = asImage(out[i]);
        // The first block is the master: it gets the master's value8 and value9 and the invert
        // flags, and later blocks get the slave's pair.
        applyPatch(image.data(), image.size(), patch, i == 0);
        std::copy(image.begin() + kParamBlock, image.end(), out[i].begin());
    }
    return out;
}

ChipSettings readChipSettings(const ParamBlockBytes &block, bool master, const ControllerParams &params)
{
    ChipSettings s;
    const auto at = [&](std::uint32_t offset) { return block[offset - kParamBlock]; };
    s.threshold = at(kThresholdOffsets[0]);
    s.firmwareVersion = firmwareVersionOfBlock(block);
    OptionSet active;
    active.value12 = readBE16(&block[kValue12 - kParamBlock]);
    active.value3 = at(kValue3);
    active.value4 = at(kValue4);
    active.value5 = at(kValue5);
    active.value6 = readBE16(&block[kValue6 - kParamBlock]);
    active.value7 = at(kValue7);
    active.value10 = at(kValue10);
    // The first matching option wins. If none matches, s.option keeps its default.
    for (int i = 0; i < 3; ++i) {
        if (!params.optionValid[std::size_t(i)])
            continue;
        OptionSet o = params.options[std::size_t(i)];
        // Each chip holds only its own kind of the chip-specific bytes.
        const std::uint8_t v8 = master ? o.value8Master : o.value8Slave;
        const std::uint8_t v9 = master ? o.value9Master : o.value9Slave;
        // The active set above leaves these four at their defaults, so they are cleared here, and
        // the chip's own two are compared separately.
        o.value8Master = o.value8Slave = o.value9Master = o.value9Slave = 0;
        if (o == active && at(kValue8) == v8 && at(kValue9) == v9) {
            s.option = i;
            break;
        }
    }
    return s;
}

int firmwareVersionOfBlock(const ParamBlockBytes &block)
{
    // This word is stored low byte first, unlike value6 and value12 of the active set.
    return firmwareVersionFrom(readLE16(&block[kFirmwareVersion - kParamBlock]));
}

std::string layoutText(std::uint16_t rxCount, std::uint16_t txCount, std::uint8_t tagNumber, char tagChar)
{
    std::string text = "RX:" + counted(rxCount) + ",TX:" + counted(txCount);
    const auto tagByte = static_cast<std::uint8_t>(tagChar);
    // 255 in either tag byte drops the whole tag. Counts 72 and 40 with tag 7 and 'A' give
    // "RX:72,TX:40,07A".
    if (tagNumber != 255 && tagByte != 255) {
        text += "," + counted(tagNumber);
        // The tag character is a raw byte; a zero byte ends the text as in C.
        if (tagByte != 0) {
            if (tagByte < 0x80) {
                text += char(tagByte);
            } else {
                // A byte from 0x80 up is taken as the code point of the same number and written as
                // two UTF-8 bytes: 0xE9 becomes 0xC3 0xA9.
                text += char(0xC0 | (tagByte >> 6));
                text += char(0x80 | (tagByte & 0x3F));
            }
        }
    }
    return text;
}

} // namespace fwimage
