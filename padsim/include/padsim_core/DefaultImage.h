// The built-in firmware image a fresh emulator starts with.
#pragma once

#include <cstdint>
#include <vector>

namespace padsim {

// Values the default parameter block carries (tests compare against them).
struct DefaultImageValues
{
    static constexpr std::uint8_t kTxCount = 40;
    static constexpr std::uint16_t kTouchPoints = 10;
    static constexpr std::uint16_t kFirmwareVersion = 0x0123;
    static constexpr char kLayoutTagChar = 'K';
    static constexpr std::uint8_t kLayoutTagNumber = 7;
    static constexpr std::uint8_t kThreshold = 15;
    // Chip-specific bytes at 0xC400 / 0xC401.
    static constexpr std::uint8_t kMasterValue8 = 0x3C;
    static constexpr std::uint8_t kMasterValue9 = 0x1E;
    static constexpr std::uint8_t kSlaveValue8 = 0x2A;
    static constexpr std::uint8_t kSlaveValue9 = 0x14;
};

// A 64 KiB image for chip `chip` (0 master, 1.. slaves): firmware-like
// content that is the same on every run, and a consistent parameter block.
std::vector<std::uint8_t> defaultImage(int chip);

} // namespace padsim
