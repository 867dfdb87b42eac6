#include "Environment.h"

#include "identity.h"

#include <cerrno>
#include <cstdlib>

namespace padlink {

namespace {

int positiveMs(const char *name, int fallback)
{
    const char *text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // Up to ten minutes; anything else is a typo and the default is safer.
    if (errno || *end || v < 1 || v > 600000)
        return fallback;
    return int(v);
}

} // namespace

std::string emulatorSocket()
{
    const char *path = std::getenv(padproto::kEmulatorVariable);
    return path ? std::string(path) : std::string();
}

int exchangeTimeoutMs()
{
    return positiveMs("PADLINK_TIMEOUT_MS", 2000);
}

int readyTimeoutMs()
{
    return positiveMs("PADLINK_READY_TIMEOUT_MS", 5000);
}

} // namespace padlink
