// One noise-rejection option and the 11-byte option record it comes from.
#pragma once

#include "fwimage/ImageLayout.h"

#include <array>
#include <cstdint>

namespace fwimage {

// Fields named after the record byte each comes from. Master fields hold the
// master chip's values, Slave fields the slave chips'.
struct OptionSet
{
    std::uint16_t value12 = 0;
    std::uint8_t value3 = 0;
    std::uint8_t value4 = 0;
    std::uint8_t value5 = 0;
    std::uint16_t value6 = 0;
    std::uint8_t value7 = 0;
    std::uint8_t value8Master = 0;
    std::uint8_t value8Slave = 0;
    std::uint8_t value9Master = 0;
    std::uint8_t value9Slave = 0;
    std::uint8_t value10 = 0;

    bool operator==(const OptionSet &o) const;
    bool operator!=(const OptionSet &o) const { return !(*this == o); }
};

using OptionRecord = std::array<std::uint8_t, kOptionRecordSize>;

// True when the record holds an option (its marker byte is set).
bool hasOptionMarker(const OptionRecord &record);

// Copies the record into `set`. Bytes 8 and 9 go to the Master fields for a
// master image and to the Slave fields otherwise; the other kind keeps its values.
void decodeOptionRecord(const OptionRecord &record, bool fromMaster, OptionSet &set);

} // namespace fwimage
