#include "padlink_ops/StopSignals.h"

#include <csignal>
#include <initializer_list>
#include <cstring>
#include <unistd.h>

namespace padstop {

namespace {

volatile std::sig_atomic_t g_signal = 0;
bool g_installed = false;

extern "C" void noteSignal(int signal)
{
    if (g_signal == 0)
        g_signal = signal;
}

} // namespace

void catchStopSignals()
{
    if (g_installed)
        return;
    g_installed = true;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait in progress returns early, and the library's
    // exchanges retry within their own deadline.
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

int stopSignal()
{
    return int(g_signal);
}

void endByStopSignal()
{
    const int signal = stopSignal();
    if (signal == 0)
        return;
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal); // only if the default action did not end us
}

void noteStopSignal(int signal)
{
    g_signal = signal;
}

} // namespace padstop
