/*
 * Turns the screen selector and the display query's answers into the touch monitor to calibrate,
 * with text lines that describe it. A selector that does not parse ends the run before the display
 * is queried, and the user is asked only when the automatic choice says so. The early returns
 * leave their reason in error.
 */
#include "tapfit_app/MonitorSetup.h"

#include "tapfit_display/ScreenSelector.h"

MonitorSetup MonitorSetup::run(const IDisplayQuery &query, const QString &screenSelector, bool desktopMapping,
                               const Ask &ask)
{
    MonitorSetup s;
    ScreenSelector selector;
    if (!ScreenSelector::parse(screenSelector, &selector, &s.error))
        return s;
    const MonitorList monitors = query.monitors();
    const QSize desktop = query.desktopSize();
    const TouchDevice device = query.touchDevice();
    s.choice = MonitorChoice::choose(selector, monitors, desktop, device);
    int index = s.choice.index;
    switch (s.choice.how) {
    case MonitorChoice::How::Failed:
        s.error = s.choice.error;
        return s;
    case MonitorChoice::How::Ask:
        // Without an Ask callback the question counts as cancelled. The range check makes
        // monitors[index] below valid for an answered question.
        index = ask ? ask(monitors) : -1;
        if (index < 0 || index >= monitors.size()) {
            s.status = Status::Cancelled;
            s.error = QStringLiteral("no monitor chosen");
            return s;
        }
        s.choice.index = index;
        break;
    default:
        break;
    }
    s.monitor = TouchMonitor(monitors[index], desktop, device,
                             desktopMapping ? TouchMonitor::Mode::Desktop : TouchMonitor::Mode::Monitor, monitors);
    s.status = Status::Ok;
    const QString warning = s.monitor.warning();
    // A single monitor without a warning adds no lines.
    if (monitors.size() > 1 || !warning.isEmpty()) {
        s.lines << QStringLiteral("monitor: %1 (%2)").arg(monitors[index].describe(), s.choice.howText());
        s.lines << QStringLiteral("mapping: %1").arg(s.monitor.mappingText());
    }
    if (!warning.isEmpty()) {
        s.lines << warning;
        s.lines << s.monitor.advice();
    }
    return s;
}
