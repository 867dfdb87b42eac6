// Wire protocol between padlink and the controller (real or emulated).
//
// Every exchange is 64-byte reports, request then response. A report:
//
//   byte 0   command; in a multi-report message every report but the last
//            has kMore set
//   byte 1   sequence number: a response carries its request's, so a late
//            answer to a request that timed out is recognised and dropped
//   byte 2   status (responses; 0 in requests)
//   byte 3   payload length, 0..kPayloadMax
//   4..63    payload; multi-byte fields little-endian
//
// Header-only and free of any platform code: shared by the library, the
// emulator and the tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace padproto {

constexpr std::size_t kReportSize = 64;
constexpr std::size_t kHeaderSize = 4;
constexpr std::size_t kPayloadMax = kReportSize - kHeaderSize; // 60
constexpr std::uint8_t kMore = 0x80;

using Report = std::array<std::uint8_t, kReportSize>;

enum Command : std::uint8_t {
    // -> (none)  <- the identify answer (identity.h)
    kIdentify = 0x01,
    // -> u8 on   <- (none)
    kReportToOS = 0x02,
    // -> u16 chip, u32 address, u16 length (<= 640)
    // <- the bytes, over as many reports as needed (kMore on all but the last)
    kRead = 0x03,
    // -> u16 chip, u32 offset, u16 blocks, u8 flag      <- (none)
    kRomWriteInfo = 0x04,
    // -> u16 index, u8 length, bytes                    <- (none)
    kRomWriteData = 0x05,
    // -> (none)  <- (none); the announced unit is committed
    kRomWriteFinish = 0x06,
    // -> (none)  <- status kOk when ready, kBusy while writing
    kWaitReady = 0x07,
    // -> (none)  <- (none); then the device drops off the bus for a while
    kReset = 0x08,
    // -> the 64-byte command over two reports (60 + 4)  <- (none)
    kCmdWrite = 0x09,
    // -> (none)  <- the 64-byte response over two reports
    kCmdRead = 0x0A,
};

enum Status : std::uint8_t {
    kOk = 0,
    kBadCommand = 1,   // unknown command or malformed payload
    kBadAddress = 2,   // outside the chip's memory, or no such chip
    kBusy = 3,         // not ready yet
    kIoError = 4,      // the operation failed inside the controller
    kSequence = 5,     // ROM write out of order (data before info, wrong index)
    kRefused = 6,      // the controller refused the request
};

inline void putU16(std::uint8_t *p, std::uint16_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
inline void putU32(std::uint8_t *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}
inline std::uint16_t getU16(const std::uint8_t *p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}
inline std::uint32_t getU32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

inline std::uint8_t command(const Report &r) { return std::uint8_t(r[0] & ~kMore); }
inline bool hasMore(const Report &r) { return (r[0] & kMore) != 0; }
inline std::uint8_t sequence(const Report &r) { return r[1]; }
inline std::uint8_t status(const Report &r) { return r[2]; }
// Clamped, so a corrupt length byte can never index past the report.
inline std::size_t payloadLength(const Report &r) { return r[3] > kPayloadMax ? kPayloadMax : r[3]; }
inline const std::uint8_t *payload(const Report &r) { return r.data() + kHeaderSize; }
inline std::uint8_t *payload(Report &r) { return r.data() + kHeaderSize; }

// A report with the header filled and `len` bytes of payload copied in
// (len is clamped to kPayloadMax).
inline Report makeReport(std::uint8_t cmd, std::uint8_t seq, std::uint8_t st,
                         const std::uint8_t *data = nullptr, std::size_t len = 0, bool more = false)
{
    Report r{};
    if (len > kPayloadMax)
        len = kPayloadMax;
    r[0] = std::uint8_t(cmd | (more ? kMore : 0));
    r[1] = seq;
    r[2] = st;
    r[3] = std::uint8_t(len);
    if (data && len)
        std::memcpy(r.data() + kHeaderSize, data, len);
    return r;
}

} // namespace padproto
