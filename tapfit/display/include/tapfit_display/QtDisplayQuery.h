// The desktop as Qt's screens show it, with X's own answers where there is
// an X display: the RandR monitor names, the root window size and the
// controller's XInput device. Without X (Wayland, offscreen) only Qt's
// screens, and no device.
#pragma once

#include "tapfit_display/DisplayQuery.h"

class QtDisplayQuery : public IDisplayQuery
{
public:
    MonitorList monitors() const override;
    QSize desktopSize() const override;
    TouchDevice touchDevice() const override;
};
