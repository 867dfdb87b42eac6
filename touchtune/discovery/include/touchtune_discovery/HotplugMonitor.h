// Source of arrival / removal notifications for HID interfaces.
#pragma once

#include <QObject>

class HotplugMonitor : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts watching; false when notifications cannot be had.
    virtual bool start() = 0;
    virtual bool isActive() const = 0;

Q_SIGNALS:
    void arrival();
    void removal();
};
