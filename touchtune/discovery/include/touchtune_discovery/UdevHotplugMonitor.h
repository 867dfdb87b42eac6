// udev "add" / "remove" events of the hidraw subsystem, read in the Qt event loop.
#pragma once

#include "touchtune_discovery/HotplugMonitor.h"

class QSocketNotifier;
struct udev;
struct udev_monitor;

class UdevHotplugMonitor : public HotplugMonitor
{
    Q_OBJECT
public:
    explicit UdevHotplugMonitor(QObject *parent = nullptr);
    ~UdevHotplugMonitor() override;

    bool start() override;
    bool isActive() const override;

private:
    void drain();
    void release();

    udev *m_udev = nullptr;
    udev_monitor *m_monitor = nullptr;
    QSocketNotifier *m_notifier = nullptr;
};
