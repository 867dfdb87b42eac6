// Which monitor tapfit calibrates on, in this order: the one named by
// --screen (or the settings file's Display/screen); the one the touch
// device is mapped to; the only one; otherwise the user is asked.
#pragma once

#include "tapfit_display/DisplayQuery.h"
#include "tapfit_display/ScreenSelector.h"

#include <QString>

struct MonitorChoice
{
    enum class How { Named, Mapped, Only, Ask, Failed };
    How how = How::Failed;
    int index = -1;
    QString error; // Failed: why

    static MonitorChoice choose(const ScreenSelector &selector, const MonitorList &monitors, const QSize &desktop,
                                const TouchDevice &device);
    // "named by --screen", "the touch device is mapped to it", ...
    QString howText() const;
};
