/*
 * Decides which monitor to work on and records how it was found. A selector given by the user
 * comes first, then the monitor X maps the device to, then a sole monitor; otherwise the user has
 * to be asked.
 */
#include "tapfit_display/MonitorChoice.h"

MonitorChoice MonitorChoice::choose(const ScreenSelector &selector, const MonitorList &monitors, const QSize &desktop,
                                    const TouchDevice &device)
{
    MonitorChoice c;
    if (monitors.isEmpty()) {
        c.error = QStringLiteral("no monitor found");
        return c;
    }
    // A selector that matches nothing ends in Failed and never falls through to a guess.
    if (selector.isSet()) {
        c.index = selector.match(monitors, &c.error);
        c.how = c.index >= 0 ? How::Named : How::Failed;
        return c;
    }
    if (device.found && monitors.size() > 1) {
        c.index = devicemap::mappedMonitor(device.ctm, desktop, monitors);
        if (c.index >= 0) {
            c.how = How::Mapped;
            return c;
        }
    }
    if (monitors.size() == 1) {
        c.index = 0;
        c.how = How::Only;
        return c;
    }
    c.how = How::Ask;
    return c;
}

QString MonitorChoice::howText() const
{
    switch (how) {
    case How::Named:
        return QStringLiteral("named by --screen or Display/screen");
    case How::Mapped:
        return QStringLiteral("X maps the controller to it");
    case How::Only:
        return QStringLiteral("the only monitor");
    case How::Ask:
        return QStringLiteral("chosen on the screen");
    case How::Failed:
        // No default label, so a compiler can warn when a new value lacks its text.
        break;
    }
    return QString();
}
