// The request payloads of memory read and ROM write, written and read in one
// place for the library and the emulator. Little-endian, as every field of
// the report protocol (protocol.h).
//
// Header-only and free of any platform code.
#pragma once

#include "protocol.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace padproto {

// The largest read one request asks for (the C interface's
// PADLINK_READ_CHUNK, which the library checks against this).
constexpr std::uint16_t kReadChunk = 640;

// The ROM-write unit and block sizes a controller uses unless its identify
// answer says otherwise.
constexpr std::uint32_t kDefaultWriteUnit = 4096;
constexpr std::uint8_t kDefaultWriteBlock = 52;

// kRead: u16 chip, u32 address, u16 length.
struct ReadRequest
{
    std::uint16_t chip = 0;
    std::uint32_t address = 0;
    std::uint16_t length = 0;
    bool operator==(const ReadRequest &o) const
    {
        return chip == o.chip && address == o.address && length == o.length;
    }
};
constexpr std::size_t kReadRequestSize = 8;

inline void encodeReadRequest(const ReadRequest &r, std::uint8_t *out)
{
    putU16(out, r.chip);
    putU32(out + 2, r.address);
    putU16(out + 6, r.length);
}

inline std::optional<ReadRequest> decodeReadRequest(const std::uint8_t *p, std::size_t length)
{
    if (!p || length < kReadRequestSize)
        return std::nullopt;
    return ReadRequest{getU16(p), getU32(p + 2), getU16(p + 6)};
}

// kRomWriteInfo: u16 chip, u32 offset, u16 blocks, u8 flag.
struct RomWriteInfo
{
    std::uint16_t chip = 0;
    std::uint32_t offset = 0;
    std::uint16_t blocks = 0;
    std::uint8_t flag = 0;
};
constexpr std::size_t kRomWriteInfoSize = 9;

inline void encodeRomWriteInfo(const RomWriteInfo &r, std::uint8_t *out)
{
    putU16(out, r.chip);
    putU32(out + 2, r.offset);
    putU16(out + 6, r.blocks);
    out[8] = r.flag;
}

inline std::optional<RomWriteInfo> decodeRomWriteInfo(const std::uint8_t *p, std::size_t length)
{
    if (!p || length < kRomWriteInfoSize)
        return std::nullopt;
    return RomWriteInfo{getU16(p), getU32(p + 2), getU16(p + 6), p[8]};
}

// kRomWriteData: u16 block index, u8 length, then the block's bytes.
constexpr std::size_t kRomWriteDataHeaderSize = 3;
// The largest block one report carries.
constexpr std::size_t kMaxWriteBlock = kPayloadMax - kRomWriteDataHeaderSize;

// Writes the header and the bytes; returns the payload's length.
inline std::size_t encodeRomWriteData(std::uint16_t index, const std::uint8_t *block, std::uint8_t length,
                                      std::uint8_t *out)
{
    putU16(out, index);
    out[2] = length;
    for (std::size_t i = 0; i < length; ++i)
        out[kRomWriteDataHeaderSize + i] = block[i];
    return kRomWriteDataHeaderSize + length;
}

struct RomWriteData
{
    std::uint16_t index = 0;
    std::uint8_t length = 0;
    const std::uint8_t *bytes = nullptr; // points into the payload
};

// Nothing when the payload is shorter than its header or its length says.
inline std::optional<RomWriteData> decodeRomWriteData(const std::uint8_t *p, std::size_t length)
{
    if (!p || length < kRomWriteDataHeaderSize || length < kRomWriteDataHeaderSize + p[2])
        return std::nullopt;
    return RomWriteData{getU16(p), p[2], p + kRomWriteDataHeaderSize};
}

} // namespace padproto
