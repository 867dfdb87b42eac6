#include "HandleTable.h"

namespace padlink {

int HandleTable::add(std::shared_ptr<Session> session)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Handle 0 stays unused: callers that test a handle for truth still work.
    int handle = 1;
    for (const auto &entry : m_sessions) {
        if (entry.first != handle)
            break;
        ++handle;
    }
    m_sessions.emplace(handle, std::move(session));
    return handle;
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
