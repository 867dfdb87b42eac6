// `padsim ctl`: sends one control command to a running emulator.
#pragma once

#include <string>
#include <vector>

namespace padsim {

// Runs the command against the emulator at `socketPath` (its control
// control socket beside it); prints the reply. Returns the exit status.
int runControlClient(const std::string &socketPath, const std::vector<std::string> &args);

} // namespace padsim
