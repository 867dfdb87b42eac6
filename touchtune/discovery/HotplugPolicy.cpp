/*
 * Maps udev actions to events and decides from the event and the present value whether to reload.
 */
#include "touchtune_discovery/HotplugPolicy.h"

#include <cstring>

namespace HotplugPolicy {

bool shouldReload(HotplugEvent event, int present)
{
    switch (event) {
    case HotplugEvent::Arrival:
        // Only 0 and 1 are acted on; with any other value, neither event reloads.
        return present == 0;
    case HotplugEvent::Removal:
        return present == 1;
    case HotplugEvent::Other:
        break;
    }
    return false;
}

bool handle(HotplugEvent event, int present, const std::function<void()> &reload)
{
    if (!shouldReload(event, present))
        return false;
    // An empty function is skipped, yet the result is still true.
    if (reload)
        reload();
    return true;
}

HotplugEvent fromUdevAction(const char *action)
{
    if (!action)
        return HotplugEvent::Other;
    if (std::strcmp(action, "add") == 0)
        return HotplugEvent::Arrival;
    if (std::strcmp(action, "remove") == 0)
        return HotplugEvent::Removal;
    return HotplugEvent::Other;
}

} // namespace HotplugPolicy
