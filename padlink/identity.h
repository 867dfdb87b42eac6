// What identifies the controller: its USB ids, the three products with
// their chip counts, the HID collection it talks through, the identify
// answer, and how its memory is addressed.
//
// Header-only and free of any platform code: the library, the emulator,
// touchtune's discovery and the tools all take these facts from here.
#pragma once

#include "protocol.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace padproto {

constexpr std::uint16_t kVendorId = 0xF0CA;
// The vendor-defined top-level collection the reports go through.
constexpr std::uint16_t kUsagePage = 0xFF00;
constexpr std::uint16_t kUsage = 0x0001;

// Environment variable holding the emulator's socket path; unset or empty
// selects the real device.
constexpr const char *kEmulatorVariable = "PADLINK_EMULATOR";

struct Product
{
    int type;                 // 1, 2 or 3
    std::uint16_t productId;
    int chips;                // the master and its slaves
};

// Master alone; master + 1 slave; master + 4 slaves.
constexpr Product kProducts[] = {
    {1, 0x0C31, 1},
    {2, 0x0C32, 2},
    {3, 0x0C33, 5},
};

constexpr int kMaxChips = 5;

// The product of a type, or null for a type that is not one of the three.
constexpr const Product *productOfType(int type)
{
    for (const Product &p : kProducts)
        if (p.type == type)
            return &p;
    return nullptr;
}

// The product behind a vendor / product id pair, or null when it is not ours.
constexpr const Product *productOfIds(std::uint16_t vendorId, std::uint16_t productId)
{
    if (vendorId != kVendorId)
        return nullptr;
    for (const Product &p : kProducts)
        if (p.productId == productId)
            return &p;
    return nullptr;
}

// Chips of a product type; 0 for an unknown type.
constexpr int chipCount(int type)
{
    const Product *p = productOfType(type);
    return p ? p->chips : 0;
}

// The controller's own interface: one of our products, through the
// vendor-defined collection.
constexpr bool isControllerInterface(std::uint16_t vendorId, std::uint16_t productId,
                                     std::uint16_t usagePage, std::uint16_t usage)
{
    return productOfIds(vendorId, productId) && usagePage == kUsagePage && usage == kUsage;
}

// Chip indices on the wire: the master, and slaves 0..3 as 5..8.
constexpr std::uint16_t kMasterChipIndex = 0xFFFF;
constexpr std::uint16_t kFirstSlaveChipIndex = 5;

// Chip 0 is the master, 1..4 the slaves; the index that selects it.
constexpr std::uint16_t chipIndex(int chip)
{
    return chip == 0 ? kMasterChipIndex : std::uint16_t(kFirstSlaveChipIndex + chip - 1);
}

// The chip (0 master, 1..4 slaves) an index selects; -1 for none.
constexpr int chipOfIndex(std::uint16_t index)
{
    if (index == kMasterChipIndex)
        return 0;
    if (index >= kFirstSlaveChipIndex && index < kFirstSlaveChipIndex + kMaxChips - 1)
        return 1 + (index - kFirstSlaveChipIndex);
    return -1;
}

// Memory addresses count in bytes (firmware offset o at fwimage::kReadBase
// + o), except those whose top four bits are 5, which count in 32-bit words.
constexpr bool isWordAddress(std::uint32_t address) { return (address >> 28) == 0x5; }
// The address `bytes` further on.
constexpr std::uint32_t addressAfter(std::uint32_t address, std::uint32_t bytes)
{
    return address + (isWordAddress(address) ? bytes / 4u : bytes);
}
// The byte offset a word address points at.
constexpr std::uint64_t wordAddressOffset(std::uint32_t address)
{
    return 4ull * (address & 0x0FFFFFFFu);
}

// The identify answer:
//   u8 type, u8 chips, u16 vendor id, u16 product id, u32 ROM-write unit,
//   u8 block, u16 firmware version[4]
struct Identity
{
    std::uint8_t type = 0;
    std::uint8_t chips = 0;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint32_t unitSize = 0;
    std::uint8_t blockSize = 0;
    std::uint16_t version[4] = {};
    // A short answer may stop after the ids, or after the block size.
    bool hasWriteUnit = false;
    bool hasVersion = false;
};

constexpr std::size_t kIdentityIdsSize = 6;
constexpr std::size_t kIdentityUnitSize = 11;
constexpr std::size_t kIdentitySize = 19;

// Writes the whole answer (kIdentitySize bytes).
inline void encodeIdentity(const Identity &id, std::uint8_t *out)
{
    out[0] = id.type;
    out[1] = id.chips;
    putU16(out + 2, id.vendorId);
    putU16(out + 4, id.productId);
    putU32(out + 6, id.unitSize);
    out[10] = id.blockSize;
    for (int i = 0; i < 4; ++i)
        putU16(out + 11 + 2 * i, id.version[i]);
}

// What `length` bytes of an answer hold; nothing when they do not reach
// the product id.
inline std::optional<Identity> decodeIdentity(const std::uint8_t *p, std::size_t length)
{
    if (!p || length < kIdentityIdsSize)
        return std::nullopt;
    Identity id;
    id.type = p[0];
    id.chips = p[1];
    id.vendorId = getU16(p + 2);
    id.productId = getU16(p + 4);
    if (length >= kIdentityUnitSize) {
        id.unitSize = getU32(p + 6);
        id.blockSize = p[10];
        id.hasWriteUnit = true;
    }
    if (length >= kIdentitySize) {
        for (int i = 0; i < 4; ++i)
            id.version[i] = getU16(p + 11 + 2 * i);
        id.hasVersion = true;
    }
    return id;
}

} // namespace padproto
