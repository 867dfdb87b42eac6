// The 64-byte calibration command and its acknowledgement: the layout
// around the coefficients, written and read in one place for the library's
// callers and the emulator. The coefficients' fixed-point form is not here:
// the calibration tool encodes them and the emulator decodes them, each on
// its own, so that either can check the other.
//
//   0..3    09 33 88 00
//   4..15   00 00 FA 67, Ax, Bx      (4 bytes per coefficient)
//   16..27  00 00 FB 67, Ay, By
//   28..39  00 00 FC 67, Dx, Dy
//   40..51  00 00 FD 67, R1, R2
//   52      the fit's model number
//   53      01
//   54..63  0
//
// The answer acknowledges with 0xEF in byte 4 (or 0xBE in byte 5).
//
// Header-only and free of any platform code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace padproto {

constexpr std::size_t kCalibrationCommandSize = 64;
constexpr std::uint8_t kCalibrationPrefix[4] = {0x09, 0x33, 0x88, 0x00};
constexpr int kCalibrationGroups = 4;
constexpr std::uint8_t kCalibrationFirstGroupTag = 0xFA;
constexpr std::uint8_t kCalibrationGroupMark = 0x67;
// The coefficients' bytes: four groups of two 4-byte values, in command order.
constexpr std::size_t kCalibrationValueSize = 4;
constexpr std::size_t kCalibrationEncodedSize = kCalibrationGroups * 2 * kCalibrationValueSize;
constexpr std::size_t kCalibrationModelByte = 52;
constexpr std::size_t kCalibrationTrailerByte = 53;
constexpr std::uint8_t kCalibrationTrailer = 0x01;
constexpr std::size_t kCalibrationAckByte = 4;
constexpr std::uint8_t kCalibrationAck = 0xEF;
constexpr std::size_t kCalibrationAltAckByte = 5;
constexpr std::uint8_t kCalibrationAltAck = 0xBE;

// Where group g (0..3) starts: its 4-byte header, then its two values.
constexpr std::size_t calibrationGroupOffset(int g) { return 4 + 12 * std::size_t(g); }
// Where the k-th encoded value (0..7, command order) lies in the command.
constexpr std::size_t calibrationValueOffset(int k)
{
    return calibrationGroupOffset(k / 2) + 4 + kCalibrationValueSize * std::size_t(k % 2);
}

// Builds the command around the encoded coefficients (kCalibrationEncodedSize
// bytes, command order Ax Bx Ay By Dx Dy R1 R2).
inline void encodeCalibrationCommand(const std::uint8_t *encoded, std::uint8_t model, std::uint8_t *command)
{
    std::memset(command, 0, kCalibrationCommandSize);
    std::memcpy(command, kCalibrationPrefix, sizeof kCalibrationPrefix);
    for (int g = 0; g < kCalibrationGroups; ++g) {
        std::uint8_t *h = command + calibrationGroupOffset(g);
        h[2] = std::uint8_t(kCalibrationFirstGroupTag + g);
        h[3] = kCalibrationGroupMark;
        std::memcpy(h + 4, encoded + 2 * kCalibrationValueSize * std::size_t(g), 2 * kCalibrationValueSize);
    }
    command[kCalibrationModelByte] = model;
    command[kCalibrationTrailerByte] = kCalibrationTrailer;
}

// True when the 64 bytes are a calibration command (prefix and group
// headers); then `encoded` receives the coefficients' bytes and `model` the
// model number. Either may be null.
inline bool decodeCalibrationCommand(const std::uint8_t *command, std::uint8_t *encoded, std::uint8_t *model)
{
    if (std::memcmp(command, kCalibrationPrefix, sizeof kCalibrationPrefix) != 0)
        return false;
    for (int g = 0; g < kCalibrationGroups; ++g) {
        const std::uint8_t *h = command + calibrationGroupOffset(g);
        if (h[0] != 0 || h[1] != 0 || h[2] != kCalibrationFirstGroupTag + g || h[3] != kCalibrationGroupMark)
            return false;
    }
    if (encoded)
        for (int k = 0; k < 2 * kCalibrationGroups; ++k)
            std::memcpy(encoded + kCalibrationValueSize * std::size_t(k), command + calibrationValueOffset(k),
                        kCalibrationValueSize);
    if (model)
        *model = command[kCalibrationModelByte];
    return true;
}

// The answer to a command: its first four bytes echoed, the acknowledgement
// when it was accepted.
inline void encodeCalibrationAnswer(const std::uint8_t *command, bool accepted, std::uint8_t *answer)
{
    std::memset(answer, 0, kCalibrationCommandSize);
    std::memcpy(answer, command, 4);
    if (accepted)
        answer[kCalibrationAckByte] = kCalibrationAck;
}

inline bool isCalibrationAcknowledged(const std::uint8_t *answer)
{
    return answer[kCalibrationAckByte] == kCalibrationAck || answer[kCalibrationAltAckByte] == kCalibrationAltAck;
}

} // namespace padproto
