/*
 * Waits through a replaceable function, so that callers' pauses can be redirected; with no
 * function set, or an empty one, the thread really sleeps.
 */
#include "padlink_ops/ControllerSleep.h"

#include <chrono>
#include <thread>

namespace controller {
namespace {

SleepFunction &current()
{
    static SleepFunction f;
    return f;
}

} // namespace

void sleepMs(unsigned milliseconds)
{
    if (current())
        current()(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void setSleepFunction(SleepFunction function)
{
    current() = std::move(function);
}

} // namespace controller
