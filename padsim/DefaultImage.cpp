#include "padsim_core/DefaultImage.h"

#include "fwimage/ImageLayout.h"
#include "fwimage/ParamBlock.h"

namespace padsim {

namespace {

// xorshift32: cheap, and the same bytes on every platform.
struct Xorshift
{
    std::uint32_t s;
    std::uint8_t next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return std::uint8_t(s >> 11);
    }
};

struct OptionValues
{
    std::uint16_t value12;
    std::uint8_t value3, value4, value5, value6, value7;
    std::uint8_t value8, value9, value10;
};

void putBE16(std::vector<std::uint8_t> &img, std::uint32_t at, std::uint16_t v)
{
    img[at] = std::uint8_t(v >> 8);
    img[at + 1] = std::uint8_t(v);
}

void putLE16(std::vector<std::uint8_t> &img, std::uint32_t at, std::uint16_t v)
{
    img[at] = std::uint8_t(v);
    img[at + 1] = std::uint8_t(v >> 8);
}

void putOptionRecord(std::vector<std::uint8_t> &img, std::uint32_t at, const OptionValues &o)
{
    img[at] = fwimage::kOptionMarker;
    putLE16(img, at + 1, o.value12);
    img[at + 3] = o.value3;
    img[at + 4] = o.value4;
    img[at + 5] = o.value5;
    img[at + 6] = o.value6;
    img[at + 7] = o.value7;
    img[at + 8] = o.value8;
    img[at + 9] = o.value9;
    img[at + 10] = o.value10;
}

} // namespace

static std::vector<std::uint8_t> buildDefaultImage(int chip)
{
    using V = DefaultImageValues;
    std::vector<std::uint8_t> img(fwimage::kImageSize, 0xFF);
    const bool master = chip == 0;

    // Code and tables below the parameter block; erased flash above 0xB000.
    Xorshift code{0x9E3779B9u};
    for (std::uint32_t i = 0; i < 0xB000; ++i)
        img[i] = code.next();
    // Lookup tables behind the parameter block, then erased to the end.
    Xorshift tables{0x7F4A7C15u};
    for (std::uint32_t i = 0xD000; i < 0xD800; ++i)
        img[i] = tables.next();

    // Parameter block: zero unless set below, with a few bytes of per-chip
    // tuning noise in the reserved areas, as real blocks have.
    const std::uint32_t pb = fwimage::kParamBlock;
    for (std::uint32_t i = 0; i < fwimage::kParamBlockSize; ++i)
        img[pb + i] = 0;
    Xorshift tuning{0x2545F491u + std::uint32_t(chip)};
    for (std::uint32_t i = 0xC100; i < 0xC180; ++i)
        img[i] = std::uint8_t(tuning.next() & 0x3F);
    for (std::uint32_t i = 0xC800; i < 0xC880; ++i)
        img[i] = std::uint8_t(tuning.next() & 0x1F);

    img[pb + 0] = 'P';
    img[pb + 1] = 'B';
    img[pb + 2] = 0x01; // block format
    img[fwimage::kTxCount] = V::kTxCount;
    img[fwimage::kTxCount + 1] = 72; // receive lines for 40 transmit lines
    img[fwimage::kSwapFlag] = 0;
    img[fwimage::kInvertXFlag] = 0;
    img[fwimage::kInvertYFlag] = 0;
    // Calibration block: identity (unit linear terms, no offsets).
    const std::uint8_t cal[fwimage::kCalibrationBlockSize] = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00};
    for (std::size_t i = 0; i < fwimage::kCalibrationBlockSize; ++i)
        img[fwimage::kCalibrationBlock + i] = cal[i];

    const OptionValues options[3] = {
        {0x0190, 4, 3, 8, 12, 2, 0, 0, 5},
        {0x0258, 6, 4, 10, 16, 3, 0, 0, 6},
        {0x0320, 8, 5, 12, 20, 4, 0, 0, 8},
    };
    const std::uint8_t value8 = master ? V::kMasterValue8 : V::kSlaveValue8;
    const std::uint8_t value9 = master ? V::kMasterValue9 : V::kSlaveValue9;
    for (int k = 0; k < 3; ++k) {
        OptionValues o = options[k];
        o.value8 = std::uint8_t(value8 + k);
        o.value9 = std::uint8_t(value9 + k);
        putOptionRecord(img, fwimage::kOptionRecords[k], o);
    }
    // The active set is option 1.
    const OptionValues &active = options[0];
    putBE16(img, fwimage::kValue12, active.value12);
    img[fwimage::kValue8] = value8;
    img[fwimage::kValue9] = value9;
    img[fwimage::kValue3] = active.value3;
    img[fwimage::kValue4] = active.value4;
    img[fwimage::kValue5] = active.value5;
    img[fwimage::kValue10] = active.value10;
    putBE16(img, fwimage::kValue6, active.value6);
    img[fwimage::kValue7] = active.value7;

    // Threshold and the bytes derived from it, as the settings utility
    // writes them.
    const fwimage::ThresholdBytes thresholds = fwimage::deriveThreshold(V::kThreshold);
    for (std::size_t i = 0; i < thresholds.size(); ++i)
        img[fwimage::kThresholdOffsets[i]] = thresholds[i];

    putBE16(img, fwimage::kTouchPoints, V::kTouchPoints);
    putLE16(img, fwimage::kFirmwareVersion, V::kFirmwareVersion);
    img[fwimage::kLayoutTagChar] = std::uint8_t(V::kLayoutTagChar);
    img[fwimage::kLayoutTagNumber] = V::kLayoutTagNumber;
    img[pb + 0xFFE] = std::uint8_t(chip); // chip position on the panel
    return img;
}

std::vector<std::uint8_t> defaultImage(int chip)
{
    // Built once: every emulator start and every test asks for them.
    static const std::vector<std::vector<std::uint8_t>> images = [] {
        std::vector<std::vector<std::uint8_t>> v;
        for (int c = 0; c < 5; ++c)
            v.push_back(buildDefaultImage(c));
        return v;
    }();
    if (chip >= 0 && chip < int(images.size()))
        return images[std::size_t(chip)];
    return buildDefaultImage(chip);
}

} // namespace padsim
