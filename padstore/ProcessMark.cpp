#include "ProcessMark.h"

#include "StoreFiles.h"

#include <cstdlib>
#include <unistd.h>

namespace padstore {

namespace {

std::string bootId()
{
    std::string text;
    if (!readSmallFile("/proc/sys/kernel/random/boot_id", 256, text, nullptr))
        return {};
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Field 22 of /proc/<pid>/stat; the command name (field 2) may hold spaces
// and parentheses, so the fields are counted after its last ')'.
bool startTicksOf(long pid, unsigned long long &ticks, bool *ended = nullptr)
{
    std::string text;
    if (pid <= 0 || !readSmallFile("/proc/" + std::to_string(pid) + "/stat", 4096, text, nullptr))
        return false;
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return false;
    std::size_t pos = close + 1;
    // A zombie has ended; only its parent has not collected it yet.
    if (ended)
        *ended = text.size() > pos + 1 && (text[pos + 1] == 'Z' || text[pos + 1] == 'X');
    // After ')': field 3 (state) onwards; the start time is field 22.
    for (int field = 3; field < 22; ++field) {
        pos = text.find(' ', pos + 1);
        if (pos == std::string::npos)
            return false;
    }
    char *end = nullptr;
    ticks = std::strtoull(text.c_str() + pos + 1, &end, 10);
    return end != text.c_str() + pos + 1;
}

} // namespace

ProcessMark ProcessMark::self()
{
    ProcessMark m;
    m.pid = long(::getpid());
    startTicksOf(m.pid, m.startTicks);
    m.boot = bootId();
    return m;
}

bool ProcessMark::running() const
{
    if (boot.empty() || boot != bootId())
        return false;
    unsigned long long ticks = 0;
    bool ended = false;
    return startTicksOf(pid, ticks, &ended) && ticks == startTicks && !ended;
}

} // namespace padstore
