// Wires a hot-plug monitor to a callback; the owner (the settings dialog)
// applies HotplugPolicy in it.
#pragma once

#include "touchtune_discovery/HotplugPolicy.h"

#include <QObject>
#include <functional>

class DiscoveryBackend;
class HotplugMonitor;

class HotplugWatcher : public QObject
{
    Q_OBJECT
public:
    using Callback = std::function<void(HotplugEvent)>;

    // Uses the monitor `backend` builds; takes ownership of a given monitor.
    HotplugWatcher(const DiscoveryBackend &backend, Callback callback, QObject *parent = nullptr);
    HotplugWatcher(HotplugMonitor *monitor, Callback callback, QObject *parent = nullptr);

    // Starts the monitor; false when notifications cannot be had.
    bool start();
    bool isActive() const;
    HotplugMonitor *monitor() const { return m_monitor; }

private:
    void deliver(HotplugEvent event);

    HotplugMonitor *m_monitor;
    Callback m_callback;
};
