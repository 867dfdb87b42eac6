#include "Reporter.h"

#include <cstdio>

Reporter::Reporter(bool json)
    : m_json(json)
{
}

void Reporter::say(const std::string &line)
{
    std::FILE *to = m_json ? stderr : stdout;
    std::fprintf(to, "%s\n", line.c_str());
    // A line may be all the user has after a crash or a kill (the backup's
    // path): it leaves now, not with the buffer at the end.
    std::fflush(to);
}

void Reporter::fail(const std::string &line)
{
    std::fprintf(stderr, "padctl: %s\n", line.c_str());
    if (!m_failed)
        m_object.set("error", line);
    m_failed = true;
}

int Reporter::finish(int status)
{
    if (m_json) {
        m_object.set("status", status);
        std::printf("%s\n", m_object.dump().c_str());
    }
    std::fflush(stdout);
    return status;
}
