/*
 * Computes when a request and its answers cross a link that takes one latency per report;
 * m_outFree and m_inFree hold when each direction is next free.
 */
#include "padsim_core/LinkTiming.h"

#include <algorithm>
#include <chrono>

namespace padsim {

LinkTiming::LinkTiming(std::uint32_t latencyUs, Clock clock) : m_latencyUs(latencyUs), m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] {
            using namespace std::chrono;
            return std::uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
        };
}

std::uint64_t LinkTiming::now() const
{
    return m_clock();
}

void LinkTiming::reset()
{
    m_outFree = m_inFree = now();
}

LinkTiming::Slots LinkTiming::schedule(std::size_t answers)
{
    const std::uint64_t arrived = std::max(now(), m_outFree) + m_latencyUs;
    m_outFree = arrived;
    Slots slots;
    slots.answers.reserve(answers);
    // With latency 1000, a request at 0 arrives at 1000 and its two answers at 2000 and 3000.
    std::uint64_t t = std::max(arrived, m_inFree);
    for (std::size_t i = 0; i < answers; ++i) {
        t += m_latencyUs;
        slots.answers.push_back(t);
    }
    slots.done = t;
    m_inFree = t;
    return slots;
}

} // namespace padsim
