// What a device-change notification does: Qt-free so the rules are tested alone.
#pragma once

#include <functional>

enum class HotplugEvent
{
    Arrival, // an HID interface appeared
    Removal, // an HID interface went away
    Other,   // any other device change
};

namespace HotplugPolicy {

// Notifications come for every HID device; only an arrival while no
// controller is known and a removal while one is are worth a reload.
bool shouldReload(HotplugEvent event, int present);

// Runs `reload` (the load sequence, then the refresh of the shown tab) when
// shouldReload says so; returns whether it ran.
bool handle(HotplugEvent event, int present, const std::function<void()> &reload);

// A udev action ("add", "remove", ...) as an event; null counts as Other.
HotplugEvent fromUdevAction(const char *action);

} // namespace HotplugPolicy
