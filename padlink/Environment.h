// Settings the library takes from the environment.
#pragma once

#include <string>

namespace padlink {

// PADLINK_EMULATOR: socket path of the emulator; empty selects hidraw.
std::string emulatorSocket();
// PADLINK_TIMEOUT_MS: bound of one exchange with the controller (default 2000).
int exchangeTimeoutMs();
// PADLINK_READY_TIMEOUT_MS: how long IO_WaitReady polls (default 5000).
int readyTimeoutMs();

} // namespace padlink
