/*
 * Works out in the constructor what X's mapping does with the touch device on the chosen monitor,
 * and builds the fit space that goes with it. The text methods only read that result: mappingText
 * reports it, warning puts a mapping that misses this monitor into one line, and advice adds the
 * commands when there is a warning. Matrices are built from device pixels, while monitors are
 * compared by their geometry in desktop pixels.
 */
#include "tapfit_display/TouchMonitor.h"

TouchMonitor::TouchMonitor(const Monitor &monitor, const QSize &desktop, const TouchDevice &device, Mode mode,
                           const MonitorList &all)
    : m_monitor(monitor), m_desktop(desktop), m_device(device), m_mode(mode)
{
    // X's mapping is in root window pixels, as the touches are taken.
    const QRect pixels = monitor.deviceGeometry();
    const Ctm onMonitor = Ctm::mapToOutput(pixels, desktop);
    if (!device.found) {
        // Nothing to undo: the touches are taken as if the device were
        // mapped to this monitor.
        m_mapping = Mapping::NoDevice;
        m_fit = FitSpace(pixels, desktop, onMonitor, onMonitor);
        return;
    }
    const int mapped = devicemap::mappedMonitor(device.ctm, desktop, all);
    // Compared by rectangle, not by index, so a mirrored monitor with the same geometry counts as
    // this one. This comes before the whole-desktop test: on a one-monitor desktop the identity
    // CTM satisfies both and has to end up as ThisMonitor.
    if (mapped >= 0 && all[mapped].geometry == monitor.geometry)
        m_mapping = Mapping::ThisMonitor;
    else if (devicemap::spansDesktop(device.ctm, desktop))
        m_mapping = Mapping::WholeDesktop;
    else if (mapped >= 0)
        m_mapping = Mapping::OtherMonitor;
    else
        m_mapping = Mapping::Other;
    // Mapped here, rotated or not, the calibration is made for that
    // mapping; otherwise for the mapping to this monitor the user is told
    // to set, unless the desktop layout is calibrated on purpose.
    const bool keepActual = m_mapping == Mapping::ThisMonitor || mode == Mode::Desktop;
    // The third argument tells where touches really went, the fourth where they are meant to go.
    // For a whole-desktop CTM in Mode::Monitor the two differ, so the resulting calibration fits
    // only once the device is mapped to this monitor.
    m_fit = FitSpace(pixels, desktop, device.ctm, keepActual ? device.ctm : onMonitor);
}

TouchMonitor TouchMonitor::plain(double width, double height, const QSizeF &physicalMm, double pixelRatio)
{
    Monitor m;
    m.physicalMm = physicalMm;
    m.pixelRatio = pixelRatio;
    m.geometry = QRect(0, 0, int(width), int(height));
    m.primary = true;
    // The desktop is the monitor's own size in device pixels: 960 x 540 at ratio 2 gives 1920 x
    // 1080. The default TouchDevice is not found, which leads the constructor into its NoDevice
    // branch.
    return TouchMonitor(m, m.deviceGeometry().size(), TouchDevice(), Mode::Monitor, {m});
}

QString TouchMonitor::monitorText() const
{
    QString text = m_monitor.describe().trimmed();
    // Qt's desktop pixels are not the screen's: say what was calibrated.
    if (m_monitor.pixelRatio != 1) {
        const QRect device = m_monitor.deviceGeometry();
        text += QStringLiteral(" at %1 % (%2x%3 pixels)")
                    .arg(m_monitor.pixelRatio * 100)
                    .arg(device.width())
                    .arg(device.height());
    }
    if (m_monitor.physicalMm.width() > 0 && m_monitor.physicalMm.height() > 0)
        text += QStringLiteral(", %1 x %2 mm").arg(m_monitor.physicalMm.width()).arg(m_monitor.physicalMm.height());
    return text;
}

QString TouchMonitor::mappingText() const
{
    const QString ctm = QStringLiteral("CTM %1").arg(m_device.ctm.text());
    switch (m_mapping) {
    case Mapping::NoDevice:
        return QStringLiteral("X lists no input of the controller; touches taken as mapped to this monitor");
    case Mapping::ThisMonitor:
        return ctm + QStringLiteral(" (mapped to this monitor)");
    case Mapping::WholeDesktop:
        return ctm + (m_mode == Mode::Desktop ? QStringLiteral(" (whole desktop, calibrated against the desktop layout)")
                                              : QStringLiteral(" (whole desktop, undone for the fit)"));
    case Mapping::OtherMonitor:
        return ctm + QStringLiteral(" (mapped to another monitor, undone for the fit)");
    case Mapping::Other:
        return ctm + QStringLiteral(" (undone for the fit)");
    }
    return ctm;
}

QString TouchMonitor::warning() const
{
    if (m_mapping == Mapping::NoDevice || m_mapping == Mapping::ThisMonitor)
        return QString();
    const QString where = m_mapping == Mapping::WholeDesktop ? QStringLiteral("across the whole desktop")
                                                             : QStringLiteral("elsewhere on the desktop");
    if (m_mode == Mode::Desktop)
        return QStringLiteral("Controller mapped %1: calibrating %2 inside the desktop (--mapping desktop); "
                              "the calibration breaks when the monitors are re-arranged")
            .arg(where, m_monitor.name);
    return QStringLiteral("Controller mapped %1, not to %2: run %3")
        .arg(where, m_monitor.name, devicemap::mapToOutputCommand(m_device.name, m_monitor.name));
}

QStringList TouchMonitor::advice() const
{
    // An empty warning is the one test for nothing to do, so the decision stays in warning alone.
    if (warning().isEmpty())
        return {};
    // Rebuilt from the same inputs as in the constructor, which does not keep it. For
    // 1280x800+1920+0 on a 3200 x 1080 desktop the scales are 0.4 and 0.740741 and the x offset is
    // 0.6.
    const Ctm onMonitor = Ctm::mapToOutput(m_monitor.deviceGeometry(), m_desktop);
    return {QStringLiteral("To map the controller to %1 now:").arg(m_monitor.name),
            QStringLiteral("  ") + devicemap::mapToOutputCommand(m_device.name, m_monitor.name),
            QStringLiteral("For good, in /etc/X11/xorg.conf.d/99-touch-monitor.conf:"),
            devicemap::xorgSnippet(m_device.name, onMonitor).trimmed()};
}
