// The operating system's list of HID interfaces, behind one small interface
// so the search logic runs the same over hidapi, the emulator or a test fake.
#pragma once

#include "touchtune_discovery/HidInterface.h"

#include <optional>
#include <string>
#include <vector>

class IHidEnumerator
{
public:
    virtual ~IHidEnumerator() = default;

    // Paths of the present interfaces, each once, in the system's order.
    // std::nullopt when the list cannot be had at all; an empty list means
    // the system answered and has no HID interface.
    virtual std::optional<std::vector<std::string>> paths() = 0;

    // Ids and top-level collections of one interface. Empty when it cannot
    // be opened or queried (it is then skipped).
    virtual std::vector<HidInterface> describe(const std::string &path) = 0;
};
