// SIGINT, SIGTERM and SIGHUP noted instead of ending the program at once, so
// a tool with touch delivery switched off can resume it, release the
// controller and only then end as the signal asks.
#pragma once

namespace padstop {

// Installs the handlers (once; later calls do nothing).
void catchStopSignals();

// The signal that arrived, 0 when none did.
int stopSignal();

// Ends the process as the noted signal would have (its default action);
// returns when no signal was noted.
void endByStopSignal();

// Notes a signal as the handler does (tests), or forgets it with 0.
void noteStopSignal(int signal);

} // namespace padstop
