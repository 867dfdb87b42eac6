// Small integer handles for open sessions.
#pragma once

#include "Session.h"

#include <map>
#include <memory>
#include <mutex>

namespace padlink {

class HandleTable
{
public:
    // The lowest free handle (from 1), now bound to the session.
    int add(std::shared_ptr<Session> session);
    // The session, or null for a handle that is not open. The caller keeps
    // it alive even if another thread closes the handle meanwhile.
    std::shared_ptr<Session> find(int handle) const;
    // False for a handle that is not open.
    bool remove(int handle);

private:
    mutable std::mutex m_mutex;
    std::map<int, std::shared_ptr<Session>> m_sessions;
};

} // namespace padlink
