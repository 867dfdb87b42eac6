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
    // `first` is the first number handed out (tests start near the wrap).
    explicit HandleTable(int first = 1);

    // The next number not in use, counting on from the last one handed out
    // and wrapping to 1 after INT_MAX, now bound to the session. A closed
    // number is not reused until the count wraps, so a stale handle cannot
    // reach a newer session.
    int add(std::shared_ptr<Session> session);
    // The session, or null for a handle that is not open. The caller keeps
    // it alive even if another thread closes the handle meanwhile.
    std::shared_ptr<Session> find(int handle) const;
    // False for a handle that is not open.
    bool remove(int handle);

private:
    mutable std::mutex m_mutex;
    std::map<int, std::shared_ptr<Session>> m_sessions;
    int m_next;
};

} // namespace padlink
