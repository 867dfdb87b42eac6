// What tapfit asks the desktop: its monitors, its size, and how X maps the
// controller's touch device. One small interface so tests hand in a
// made-up desktop; QtDisplayQuery asks Qt's screens and XInput.
#pragma once

#include "tapfit_display/DeviceMapping.h"
#include "tapfit_display/Monitor.h"

#include <QSize>
#include <QString>

struct TouchDevice
{
    bool found = false; // the controller is an X input device
    QString name;       // as xinput lists it
    Ctm ctm;            // its Coordinate Transformation Matrix
};

class IDisplayQuery
{
public:
    virtual ~IDisplayQuery() = default;
    virtual MonitorList monitors() const = 0;
    // The desktop (root window) size in pixels.
    virtual QSize desktopSize() const = 0;
    virtual TouchDevice touchDevice() const = 0;
};
