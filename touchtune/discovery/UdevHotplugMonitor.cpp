/*
 * Receives hidraw events from udev over a netlink socket and emits them as arrival and removal.
 * start() builds the context, the monitor and a socket notifier in that order; the notifier wakes
 * drain() from the Qt event loop. release() undoes any part of that setup, for failed starts and
 * destruction alike.
 */
#include "touchtune_discovery/UdevHotplugMonitor.h"

#include "touchtune_discovery/HotplugPolicy.h"

#include <QSocketNotifier>
#include <libudev.h>

UdevHotplugMonitor::UdevHotplugMonitor(QObject *parent)
    : HotplugMonitor(parent)
{
}

UdevHotplugMonitor::~UdevHotplugMonitor()
{
    release();
}

bool UdevHotplugMonitor::start()
{
    if (isActive())
        return true;
    m_udev = udev_new();
    if (m_udev)
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    // The filter is installed before receiving is enabled, so events of other subsystems do not
    // get queued in between.
    if (!m_monitor || udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "hidraw", nullptr) < 0 ||
        udev_monitor_filter_update(m_monitor) < 0 || udev_monitor_enable_receiving(m_monitor) < 0) {
        release();
        return false;
    }
    const int fd = udev_monitor_get_fd(m_monitor);
    if (fd < 0) {
        release();
        return false;
    }
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UdevHotplugMonitor::drain);
    return true;
}

bool UdevHotplugMonitor::isActive() const
{
    // The notifier is created last, so a non-null one means the whole setup succeeded.
    return m_notifier != nullptr;
}

void UdevHotplugMonitor::drain()
{
    // The monitor socket is non-blocking: take every queued event, then wait
    // for the next wake-up.
    while (m_monitor) {
        udev_device *dev = udev_monitor_receive_device(m_monitor);
        if (!dev)
            break;
        // The action string belongs to the device, so it is converted before the unref.
        const HotplugEvent event = HotplugPolicy::fromUdevAction(udev_device_get_action(dev));
        udev_device_unref(dev);
        // A slot may stop this monitor; m_monitor is re-checked by the loop.
        if (event == HotplugEvent::Arrival)
            Q_EMIT arrival();
        else if (event == HotplugEvent::Removal)
            Q_EMIT removal();
    }
}

void UdevHotplugMonitor::release()
{
    // The notifier goes first because unreferencing the monitor closes the descriptor it watches.
    // Nulling each pointer lets release() run again and start() be retried.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    m_monitor = nullptr;
    if (m_udev)
        udev_unref(m_udev);
    m_udev = nullptr;
}
