// Byte offsets of the firmware image (the raw dump of one chip's memory).
// The one place every offset lives: the settings utility, the calibration
// export, the update tool and the emulator's default image all use these.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fwimage {

// A chip's firmware memory; dumps are this long.
constexpr std::size_t kImageSize = 0x10000;
// Firmware offset o is read from the controller at kReadBase + o.
constexpr std::uint32_t kReadBase = 0xA0000000u;

// The parameter block: every value the tools read or patch lies in it.
constexpr std::uint32_t kParamBlock = 0xC000;
constexpr std::size_t kParamBlockSize = 4096;

constexpr std::uint32_t kTxCount = 0xC201;          // u8
constexpr std::uint32_t kValue12 = 0xC208;          // u16 big-endian
constexpr std::uint32_t kSwapFlag = 0xC23C;         // u8, 1 = axes swapped
constexpr std::uint32_t kMasterBytes = 0xC246;      // 2 bytes: X, Y inversion flags
constexpr std::uint32_t kInvertXFlag = 0xC246;
constexpr std::uint32_t kInvertYFlag = 0xC247;
constexpr std::uint32_t kCalibrationBlock = 0xC24F; // 6 bytes
constexpr std::size_t kCalibrationBlockSize = 6;
constexpr std::uint32_t kValue8 = 0xC400;           // u8, chip-specific
constexpr std::uint32_t kValue9 = 0xC401;           // u8, chip-specific
constexpr std::uint32_t kValue3 = 0xC407;
constexpr std::uint32_t kValue4 = 0xC408;
constexpr std::uint32_t kValue5 = 0xC409;
constexpr std::uint32_t kValue10 = 0xC40A;
constexpr std::uint32_t kValue6 = 0xC410;           // u16 big-endian
constexpr std::uint32_t kValue7 = 0xC414;
constexpr std::uint32_t kThresholdOffsets[5] = {0xC44D, 0xC44E, 0xC456, 0xC457, 0xC458};
constexpr std::uint32_t kTouchPoints = 0xC61A;      // u16 big-endian
constexpr std::uint32_t kOptionRecords[3] = {0xCF60, 0xCF80, 0xCFA0};
constexpr std::size_t kOptionRecordSize = 11;
constexpr std::uint8_t kOptionMarker = 0x55;        // 'U'
constexpr std::uint32_t kFirmwareVersion = 0xCFEC;  // u16 little-endian
constexpr std::uint32_t kLayoutTagChar = 0xCFEE;
constexpr std::uint32_t kLayoutTagNumber = 0xCFEF;

// Positions inside one option record.
constexpr std::size_t kRecordMarker = 0;
constexpr std::size_t kRecordValue12 = 1;           // u16 little-endian
constexpr std::size_t kRecordValue3 = 3;
constexpr std::size_t kRecordValue4 = 4;
constexpr std::size_t kRecordValue5 = 5;
constexpr std::size_t kRecordValue6 = 6;            // one byte, lands in the low byte of kValue6
constexpr std::size_t kRecordValue7 = 7;
constexpr std::size_t kRecordValue8 = 8;
constexpr std::size_t kRecordValue9 = 9;
constexpr std::size_t kRecordValue10 = 10;

// One past the last byte any tool reads from an image's parameter block.
constexpr std::size_t kParamReadEnd = kLayoutTagNumber + 1;
// One past the last byte a parameter patch writes.
constexpr std::size_t kPatchEnd = kThresholdOffsets[4] + 1;

} // namespace fwimage
