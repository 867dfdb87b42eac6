#include "HandleTable.h"

#include <limits>

namespace padlink {

HandleTable::HandleTable(int first)
    : m_next(first < 1 ? 1 : first)
{
}

int HandleTable::add(std::shared_ptr<Session> session)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (;;) {
        const int handle = m_next;
        // Handle 0 (and -1) stay unused: callers that test a handle for
        // truth or against -1 still work.
        m_next = m_next == std::numeric_limits<int>::max() ? 1 : m_next + 1;
        if (m_sessions.emplace(handle, session).second)
            return handle;
    }
}

std::shared_ptr<Session> HandleTable::find(int handle) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_sessions.find(handle);
    return it == m_sessions.end() ? nullptr : it->second;
}

bool HandleTable::remove(int handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sessions.erase(handle) > 0;
}

} // namespace padlink
