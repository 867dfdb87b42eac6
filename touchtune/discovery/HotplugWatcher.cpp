/*
 * Forwards a monitor's arrival and removal signals to one callback as HotplugEvent values. Both
 * constructors end in the one taking a monitor, which adopts it as a child. Nothing is delivered
 * through start() itself; it only sets the monitor going.
 */
#include "touchtune_discovery/HotplugWatcher.h"

#include "touchtune_discovery/DiscoveryBackend.h"
#include "touchtune_discovery/HotplugMonitor.h"

HotplugWatcher::HotplugWatcher(const DiscoveryBackend &backend, Callback callback, QObject *parent)
    : HotplugWatcher(backend.makeMonitor(), std::move(callback), parent)
{
}

HotplugWatcher::HotplugWatcher(HotplugMonitor *monitor, Callback callback, QObject *parent)
    : QObject(parent)
    , m_monitor(monitor)
    , m_callback(std::move(callback))
{
    m_monitor->setParent(this);
    connect(m_monitor, &HotplugMonitor::arrival, this, [this] { deliver(HotplugEvent::Arrival); });
    connect(m_monitor, &HotplugMonitor::removal, this, [this] { deliver(HotplugEvent::Removal); });
}

bool HotplugWatcher::start()
{
    return m_monitor->start();
}

bool HotplugWatcher::isActive() const
{
    return m_monitor->isActive();
}

void HotplugWatcher::deliver(HotplugEvent event)
{
    // With an empty callback the event is dropped.
    if (m_callback)
        m_callback(event);
}
