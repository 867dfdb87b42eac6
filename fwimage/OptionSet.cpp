/*
 * Compares option sets and decodes the byte records that hold them. Records of both chips can be
 * decoded into one set in turn; the marker is a separate test that the caller makes first, as
 * decoding doesn't look at it.
 */
#include "fwimage/OptionSet.h"

#include <tuple>

namespace fwimage {

namespace {
auto fields(const OptionSet &s)
{
    // References, not copies. A field added to OptionSet must be added here too, or operator==
    // ignores it.
    return std::tie(s.value12, s.value3, s.value4, s.value5, s.value6, s.value7, s.value8Master,
                    s.value8Slave, s.value9Master, s.value9Slave, s.value10);
}
} // namespace

bool OptionSet::operator==(const OptionSet &o) const
{
    return fields(*this) == fields(o);
}

bool hasOptionMarker(const OptionRecord &record)
{
    return record[kRecordMarker] == kOptionMarker;
}

void decodeOptionRecord(const OptionRecord &record, bool fromMaster, OptionSet &set)
{
    // Low byte first: 0x34 followed by 0x12 gives 0x1234.
    set.value12 = static_cast<std::uint16_t>(record[kRecordValue12] | (record[kRecordValue12 + 1] << 8));
    set.value3 = record[kRecordValue3];
    set.value4 = record[kRecordValue4];
    set.value5 = record[kRecordValue5];
    set.value6 = record[kRecordValue6];
    set.value7 = record[kRecordValue7];
    // The other chip's pair is left as it was, so a second call can complete the set.
    if (fromMaster) {
        set.value8Master = record[kRecordValue8];
        set.value9Master = record[kRecordValue9];
    } else {
        set.value8Slave = record[kRecordValue8];
        set.value9Slave = record[kRecordValue9];
    }
    set.value10 = record[kRecordValue10];
}

} // namespace fwimage
