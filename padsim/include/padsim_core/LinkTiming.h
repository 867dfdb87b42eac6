// When each report crosses the emulated USB link. Each direction is its
// own pipe, as a USB device's OUT and IN endpoints are: every report takes
// one latency slot on its pipe, and the answer starts once the request is
// through. Times are microseconds on the given monotonic clock, so the
// model runs without waiting.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace padsim {

class LinkTiming
{
public:
    using Clock = std::function<std::uint64_t()>;

    // The steady clock when `clock` is empty.
    explicit LinkTiming(std::uint32_t latencyUs, Clock clock = Clock());

    std::uint64_t now() const;
    std::uint32_t latencyUs() const { return m_latencyUs; }
    void setLatencyUs(std::uint32_t us) { m_latencyUs = us; }

    // The link comes up empty (plug, re-enumeration).
    void reset();
    struct Slots
    {
        std::vector<std::uint64_t> answers; // when each answer has crossed
        std::uint64_t done = 0;             // when the exchange is over
    };
    // A request arrives now and is answered by `answers` reports.
    Slots schedule(std::size_t answers);

private:
    std::uint32_t m_latencyUs;
    Clock m_clock;
    std::uint64_t m_outFree = 0; // host to device pipe busy until
    std::uint64_t m_inFree = 0;  // device to host pipe busy until
};

} // namespace padsim
