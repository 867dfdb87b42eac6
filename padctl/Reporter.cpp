#include "Reporter.h"

#include <cstdio>

Reporter::Reporter(bool json)
    : m_json(json)
{
}

void Reporter::say(const std::string &line)
{
    std::fprintf(m_json ? stderr : stdout, "%s\n", line.c_str());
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
