// Finding the controller among the HID interfaces by vendor / product id and
// the usage of a top-level collection. The ids come from padlink's identity.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class DiscoveryBackend;
class IHidEnumerator;

namespace touchtune {

// True and `type` written (1..3) when the id pair is one of the controller's;
// false with `type` untouched otherwise.
bool matchIds(std::uint16_t vendorId, std::uint16_t productId, std::atomic<int> &type);

// Checks one interface. `type` is written as soon as the ids match, before
// the collection is compared, so a matching device with another collection
// leaves its type behind.
bool probeInterface(IHidEnumerator &enumerator, const std::string &path, std::uint16_t usagePage,
                    std::uint16_t usage, std::atomic<int> &type);

// Searches the present interfaces; true when one has a matching id pair and
// collection. May write `type` even when it returns false (see
// probeInterface). False, with `type` untouched, when the list of HID
// devices cannot be had at all.
bool findController(IHidEnumerator &enumerator, std::uint16_t usagePage, std::uint16_t usage,
                    std::atomic<int> &type);

// The same over the devices `backend` lists.
bool probeInterface(const DiscoveryBackend &backend, const std::string &path, std::uint16_t usagePage,
                    std::uint16_t usage, std::atomic<int> &type);
bool findController(const DiscoveryBackend &backend, std::uint16_t usagePage, std::uint16_t usage,
                    std::atomic<int> &type);

// findController bound to one backend, for the load sequence.
using ControllerSearch = std::function<bool(std::uint16_t usagePage, std::uint16_t usage, std::atomic<int> &type)>;
ControllerSearch searchIn(const DiscoveryBackend &backend);

} // namespace touchtune
