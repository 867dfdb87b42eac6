// A point in time that bounds a whole operation, so retries and multi-report
// messages cannot add up to more than the operation's timeout.
#pragma once

#include <chrono>

namespace padlink {

class Deadline
{
public:
    explicit Deadline(int timeoutMs)
        : m_end(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs))
    {
    }
    // Milliseconds left, never negative; rounded up so a poll does not spin.
    int remainingMs() const
    {
        const auto left = m_end - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return 0;
        return int(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1;
    }
    bool expired() const { return std::chrono::steady_clock::now() >= m_end; }

private:
    std::chrono::steady_clock::time_point m_end;
};

} // namespace padlink
