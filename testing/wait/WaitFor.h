// A polling wait for a condition, used by the emulator fixture and the
// Xvfb driver: wait for a condition, never for a fixed time that only hopes
// the other side is ready.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace padtest {

// Whether the Qt events queued while waiting are delivered: a window under
// test must go on painting, while a test that drives an object by hand must
// not have its handlers re-entered behind its back.
enum class WhileWaiting { HoldEvents, DeliverEvents };

// Polls `done` every pollMs until it holds (true) or timeoutMs passes (false).
inline bool waitFor(const std::function<bool()> &done, int timeoutMs, int pollMs, WhileWaiting events)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        if (events == WhileWaiting::DeliverEvents)
            QCoreApplication::processEvents();
        QThread::msleep(static_cast<unsigned long>(pollMs));
    }
    return true;
}

} // namespace padtest
