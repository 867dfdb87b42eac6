/*
 * Moves fields between an image and its structs by fixed offsets, and derives the RX count,
 * firmware version and threshold bytes. Parsing and both writers test the pointer and the length
 * before they touch a byte, so a false result means that nothing was changed. A full patch goes
 * through applyPatch, which leaves the option values to writeActiveSet; its master flag picks
 * whose value8 and value9 are stored.
 */
#include "fwimage/ParamBlock.h"

#include "ByteOrder.h"

namespace fwimage {

namespace {

struct RxEntry
{
    std::uint16_t tx;
    std::uint16_t rx;
};

// TX counts whose RX count differs from what the factor in rxCountFor gives: 40 would come out as
// 71, not 72.
constexpr RxEntry kRxTable[] = {
    {40, 72}, {48, 28}, {58, 96}, {70, 124}, {80, 142}, {112, 198},
};

std::uint8_t truncToByte(double v)
{
    // Truncated toward zero, then kept to its low eight bits.
    return static_cast<std::uint8_t>(static_cast<int>(v) & 0xFF);
}

} // namespace

bool parseImageFields(const std::uint8_t *image, std::size_t size, ImageFields &out)
{
    if (!image || size < kParamReadEnd)
        return false;
    const std::uint8_t *b = image;
    ImageFields f;
    f.activeSet.value3 = b[kValue3];
    f.activeSet.value4 = b[kValue4];
    f.activeSet.value5 = b[kValue5];
    f.activeSet.value6 = readBE16(b + kValue6);
    f.activeSet.value7 = b[kValue7];
    f.activeSet.value8Master = b[kValue8];
    f.activeSet.value9Master = b[kValue9];
    f.activeSet.value10 = b[kValue10];
    f.activeSet.value12 = readBE16(b + kValue12);
    // The word is signed: 0xFFFF reads as -1.
    f.touchPoints = static_cast<std::int16_t>(readBE16(b + kTouchPoints));
    for (std::size_t i = 0; i < f.thresholdBytes.size(); ++i)
        f.thresholdBytes[i] = b[kThresholdOffsets[i]];
    f.masterBytes = {b[kInvertXFlag], b[kInvertYFlag]};
    for (std::size_t i = 0; i < kCalibrationBlockSize; ++i)
        f.calibrationBlock[i] = b[kCalibrationBlock + i];
    f.txCount = b[kTxCount];
    f.rxCount = rxCountFor(f.txCount);
    f.layoutTagNumber = b[kLayoutTagNumber];
    f.layoutTagChar = static_cast<char>(b[kLayoutTagChar]);
    f.firmwareVersion = firmwareVersionFrom(readLE16(b + kFirmwareVersion));
    out = f;
    return true;
}

std::uint16_t rxCountFor(std::uint16_t txCount)
{
    for (const RxEntry &e : kRxTable) {
        if (e.tx == txCount)
            return e.rx;
    }
    // Other counts are scaled and cut to a whole number: 60 gives 106.8, hence 106.
    return static_cast<std::uint16_t>(static_cast<int>(txCount * 1.78));
}

std::int16_t firmwareVersionFrom(std::uint16_t word)
{
    const auto v = static_cast<std::int16_t>(word);
    // Words of 0x8000 and up turn negative in the cast, so they become 1 too, like 0 and values
    // over 4000; 4000 itself passes.
    return (v <= 0 || v > 4000) ? std::int16_t{1} : v;
}

ThresholdBytes deriveThreshold(std::uint8_t threshold)
{
    ThresholdBytes t{};
    t[0] = threshold;
    t[1] = truncToByte(threshold * 0.6);
    t[2] = truncToByte(threshold * 2.5);
    t[3] = truncToByte(threshold * 1.25);
    // Built from t[2] after its cut to a byte, so it has to come after it. A threshold of 41 gives
    // 41, 24, 102, 51 and 132. With 120, t[2] is 300 cut to 44, and t[4] follows from that as 57.
    t[4] = truncToByte(t[2] * 1.3);
    return t;
}

bool writeActiveSet(std::uint8_t *image, std::size_t size, const OptionSet &set, bool master)
{
    // This one test stands for all the stores below, which holds as long as none of them lies
    // beyond kValue7.
    if (!image || size < kValue7 + 1)
        return false;
    image[kValue3] = set.value3;
    image[kValue4] = set.value4;
    image[kValue5] = set.value5;
    image[kValue7] = set.value7;
    image[kValue10] = set.value10;
    image[kValue8] = master ? set.value8Master : set.value8Slave;
    image[kValue9] = master ? set.value9Master : set.value9Slave;
    writeBE16(image + kValue6, set.value6);
    writeBE16(image + kValue12, set.value12);
    return true;
}

bool applyPatch(std::uint8_t *image, std::size_t size, const ImagePatch &patch, bool master)
{
    if (!image || size < kPatchEnd)
        return false;
    for (std::size_t i = 0; i < patch.thresholdBytes.size(); ++i)
        image[kThresholdOffsets[i]] = patch.thresholdBytes[i];
    for (std::size_t i = 0; i < kCalibrationBlockSize; ++i)
        image[kCalibrationBlock + i] = patch.calibrationBlock[i];
    writeActiveSet(image, size, patch.activeSet, master);
    // In a slave image the two flag bytes keep what they held.
    if (master) {
        image[kInvertXFlag] = patch.masterBytes[0];
        image[kInvertYFlag] = patch.masterBytes[1];
    }
    return true;
}

} // namespace fwimage
