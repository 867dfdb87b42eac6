// What makes two controllers interchangeable for a stored block or
// calibration: the product type, the chip count and the firmware version.
#pragma once

#include <string>

namespace padstore {

struct ControllerIdentity {
    int type = 0;          // product type 1..3
    int chips = 0;         // master and slaves
    std::string firmware;  // firmwareText() of the master chip's version

    bool operator==(const ControllerIdentity &o) const
    {
        return type == o.type && chips == o.chips && firmware == o.firmware;
    }
    bool operator!=(const ControllerIdentity &o) const { return !(*this == o); }
};

// The firmware version as the suite shows it: the master chip's version
// word (image offset 0xCFEC, read by fwimage::firmwareVersionFrom, 1..4000)
// in decimal, as touchtune's About tab shows it. Every program builds the
// identity's firmware text with this, so identities compare equal.
std::string firmwareText(int version);

// "type 3, 5 chips, firmware 291", for messages.
std::string describe(const ControllerIdentity &id);

} // namespace padstore
