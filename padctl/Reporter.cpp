#include "padctl_core/Reporter.h"

#include <cstdio>

Reporter::Reporter(bool json)
    : m_json(json)
{
}

void Reporter::say(const std::string &line)
{
    if (m_json)
        return;
    std::printf("%s\n", line.c_str());
    // A line may be all the user has after a crash or a kill (the backup's
    // path): it leaves now, not with the buffer at the end.
    std::fflush(stdout);
}

void Reporter::fail(const std::string &line)
{
    std::fprintf(stderr, "padctl: %s\n", line.c_str());
    if (!m_failed)
        m_object.set("error", line);
    m_failed = true;
}

void Reporter::warn(const std::string &line)
{
    std::fprintf(stderr, "padctl: warning: %s\n", line.c_str());
    m_object.set("warning", line);
}

void Reporter::setDocument(JsonValue document)
{
    m_document = std::move(document);
    m_hasDocument = true;
}

int Reporter::finish(int status)
{
    if (m_json) {
        if (m_hasDocument && !m_failed) {
            std::printf("%s\n", m_document.dump().c_str());
        } else {
            m_object.set("status", status);
            std::printf("%s\n", m_object.dump().c_str());
        }
    }
    std::fflush(stdout);
    return status;
}
