/*
 * Carries a signal from its handler to the Qt event loop through one pipe shared by the whole
 * process. install() has to come before an ExitSignals object is made: without the pipe the
 * constructor sets up no notifier. readPipe() empties the pipe but keeps and emits only the first
 * signal.
 */
#include "ExitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};

void onSignal(int signo)
{
    // write() may change errno, which the interrupted code may still have to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    // A full pipe drops the byte: one waiting signal is enough.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

bool ExitSignals::install()
{
    if (g_pipe[0] >= 0)
        return true;
    // O_NONBLOCK keeps the handler from hanging on a full pipe and lets readPipe() stop at an
    // empty one.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    bool ok = true;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ok = ::sigaction(s, &sa, nullptr) == 0 && ok;
    return ok;
}

ExitSignals::ExitSignals(QObject *parent)
    : QObject(parent)
{
    if (g_pipe[0] < 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ExitSignals::readPipe);
}

void ExitSignals::readPipe()
{
    unsigned char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1) {
        if (m_signal == 0) {
            m_signal = byte;
            emit arrived(m_signal);
        }
    }
}
