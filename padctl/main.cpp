// padctl: the controller from a console. See, set, back up and restore the
// chips' parameter blocks, and send a calibration again.
#include "padctl_core/Commands.h"

#include <csignal>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    // Ctrl-C, a hang-up or a kill request waits until the run is over: a
    // chip is never left half-written and touch delivery never left
    // stopped. Every controller call is bounded by a timeout, so the wait is.
    sigset_t deferred, previous;
    sigemptyset(&deferred);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&deferred, sig);
    sigprocmask(SIG_BLOCK, &deferred, &previous);

    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const int status = runPadctl(parsePadctlArgs(args));

    // A signal that came meanwhile now ends the program as it asked.
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return status;
}
