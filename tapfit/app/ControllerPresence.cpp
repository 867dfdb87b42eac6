/*
 * Finds out whether a controller can be opened, either by blocking until one appears or time runs
 * out, or by probing on timer ticks and emitting changed() when the answer differs from the last.
 */
#include "tapfit_app/ControllerPresence.h"

#include "padlink.h"
#include "padlink_ops/ControllerSleep.h"

#include <QElapsedTimer>

ControllerPresence::ControllerPresence(std::function<bool()> probe, QObject *parent)
    : QObject(parent)
    , m_probe(probe ? std::move(probe) : std::function<bool()>(&ControllerPresence::padlinkProbe))
{
    connect(&m_timer, &QTimer::timeout, this, &ControllerPresence::check);
}

bool ControllerPresence::padlinkProbe()
{
    const int h = IO_OpenDevice(0);
    if (h == -1)
        return false;
    IO_CloseDevice(h);
    return true;
}

bool ControllerPresence::waitForController(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!padlinkProbe()) {
        // Tested after a probe, so a timeout of 0 still gives one try.
        if (clock.elapsed() >= timeoutMs)
            return false;
        controller::sleepMs(100);
    }
    return true;
}

void ControllerPresence::check()
{
    const bool now = m_probe();
    if (now == m_present)
        return;
    // Stored before the signal, so a slot that leads back here does not report the same change
    // twice.
    m_present = now;
    emit changed(now);
}
