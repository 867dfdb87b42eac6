/*
 * Opens device 0 and describes it as text, such as "type 3 (1 chip), USB 0ABC:0012"; a failed open
 * or read gives "unknown".
 */
#include "tapfit_app/ControllerIdentity.h"

#include "padlink.h"

#include <cstdio>

std::string controllerIdentityText()
{
    const int h = IO_OpenDevice(0);
    if (h < 0)
        return "unknown";
    std::uint16_t vid = 0, pid = 0;
    std::uint8_t type = 0, chips = 0;
    const int r = IO_GetIdentity(h, &vid, &pid, &type, &chips);
    // Closed before r is tested, so a failed read leaks no handle.
    IO_CloseDevice(h);
    if (r != 0)
        return "unknown";
    char text[96];
    std::snprintf(text, sizeof text, "type %u (%u chip%s), USB %04X:%04X", unsigned(type), unsigned(chips),
                  chips == 1 ? "" : "s", unsigned(vid), unsigned(pid));
    return text;
}
