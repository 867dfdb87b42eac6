// After a reset the controller drops off the bus and comes back under a
// new handle, in a time that differs from one controller to the next:
// waiting for it to answer again, rather than for a fixed time, is both
// faster and safe for a slow one.
#pragma once

#include <functional>

// How long a controller is given to drop off the bus after the reset
// command, and how often it is asked meanwhile and while coming back.
constexpr unsigned kResetGoneWithinMs = 2000;
constexpr unsigned kResetPollMs = 20;

// Whether `handle`, opened before a reset, stops answering within
// goneWithinMs (the controller dropped off the bus; it may be back already
// under a new handle).
bool handleDiesWithin(int handle, unsigned goneWithinMs, unsigned pollMs);

// Whether a newly opened controller answers a read within backWithinMs;
// `stop` (may be empty) ends the wait early.
bool controllerAnswersWithin(unsigned backWithinMs, unsigned pollMs, const std::function<bool()> &stop = {});

// Resets the controller behind `handle` and closes the handle, then waits
// until the controller answers again. False when it was seen to drop off
// and did not answer within backWithinMs; a controller that never dropped
// off (the reset not taken, or taken later) counts as back, as it answers.
bool resetAndWaitUntilBack(int handle, unsigned backWithinMs = 10000);
