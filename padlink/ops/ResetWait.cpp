#include "padlink_ops/ResetWait.h"

#include "padlink_ops/ChipWrite.h"
#include "padlink_ops/ControllerSleep.h"
#include "padlink.h"

#include <chrono>
#include <cstdint>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Whether the controller answers a short read of the parameter block.
bool answersRead(int handle)
{
    std::uint8_t buf[PADLINK_READ_CHUNK];
    std::uint32_t count = 0;
    return IO_ReadDataLength(handle, kParamBlockReadAddress, buf, 4, 0, &count) == 0 && count > 0;
}

// A bound counted both in the sleeps taken (tests replace the sleep) and
// on the clock (a poll may take the link's timeout).
class Bound
{
public:
    Bound(unsigned ms, unsigned pollMs)
        : m_ms(ms)
        , m_pollMs(pollMs == 0 ? 1 : pollMs)
    {
    }
    // Sleeps one poll; false once the bound is used up.
    bool sleepAgain()
    {
        if (m_slept >= m_ms || msSince(m_start) >= double(m_ms))
            return false;
        controller::sleepMs(m_pollMs);
        m_slept += m_pollMs;
        return true;
    }

private:
    unsigned m_ms;
    unsigned m_pollMs;
    unsigned m_slept = 0;
    Clock::time_point m_start = Clock::now();
};

} // namespace

bool handleDiesWithin(int handle, unsigned goneWithinMs, unsigned pollMs)
{
    Bound bound(goneWithinMs, pollMs);
    do {
        if (!answersRead(handle))
            return true;
    } while (bound.sleepAgain());
    return false;
}

bool controllerAnswersWithin(unsigned backWithinMs, unsigned pollMs, const std::function<bool()> &stop)
{
    Bound bound(backWithinMs, pollMs);
    do {
        if (stop && stop())
            return false;
        const int h = IO_OpenDevice(0);
        if (h != -1) {
            const bool answers = answersRead(h);
            IO_CloseDevice(h);
            if (answers)
                return true;
        }
    } while (bound.sleepAgain());
    return false;
}

bool resetAndWaitUntilBack(int handle, unsigned backWithinMs)
{
    IO_Reset(handle);
    const bool dropped = handleDiesWithin(handle, kResetGoneWithinMs, kResetPollMs);
    IO_CloseDevice(handle);
    return !dropped || controllerAnswersWithin(backWithinMs, kResetPollMs);
}
