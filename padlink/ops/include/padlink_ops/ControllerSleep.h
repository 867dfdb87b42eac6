// The waits of the controller routines (10 ms between blocks, 3000 ms after a
// reset) go through one replaceable function, so tests record them instead
// of sleeping.
#pragma once

#include <functional>

namespace controller {

using SleepFunction = std::function<void(unsigned milliseconds)>;

void sleepMs(unsigned milliseconds);
// An empty function restores the real sleep.
void setSleepFunction(SleepFunction function);

} // namespace controller
