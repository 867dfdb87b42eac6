// One top-level collection of a present HID interface, as the enumeration
// reports it. On hidraw one device node may carry several collections; each
// is listed with the same path.
#pragma once

#include <cstdint>
#include <string>

struct HidInterface
{
    std::string path;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
};
