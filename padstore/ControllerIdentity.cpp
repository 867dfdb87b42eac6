/*
 * Turns a firmware version and a controller identity into text, with "chip" or "chips" chosen by
 * count.
 */
#include "ControllerIdentity.h"

namespace padstore {

std::string firmwareText(int version)
{
    return std::to_string(version);
}

std::string describe(const ControllerIdentity &id)
{
    return "type " + std::to_string(id.type) + ", " + std::to_string(id.chips)
        + (id.chips == 1 ? " chip" : " chips") + ", firmware " + id.firmware;
}

} // namespace padstore
