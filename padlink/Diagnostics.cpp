#include "Diagnostics.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace padlink {

namespace {
std::atomic<int> g_level{0};
}

void setVerbosity(int level)
{
    g_level.store(level);
}

int verbosity()
{
    return g_level.load();
}

void diag(int level, const char *format, ...)
{
    if (g_level.load() < level)
        return;
    char line[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    // One write per line, so lines of concurrent callers do not interleave.
    std::fprintf(stderr, "padlink: %s\n", line);
}

} // namespace padlink
