// The monitor a calibration runs on and what X does with the touch device
// there: everything the run needs to know about the desktop, taken once at
// start. W and H of every screen are this monitor's size in device pixels.
#pragma once

#include "tapfit_display/DisplayQuery.h"
#include "tapfit_display/FitSpace.h"

#include <QString>
#include <QStringList>

class TouchMonitor
{
public:
    // --mapping: calibrate the panel against its own monitor (the default),
    // or against the monitor's rectangle inside the whole desktop.
    enum class Mode { Monitor, Desktop };
    // What the device's CTM was found to do.
    enum class Mapping { NoDevice, ThisMonitor, WholeDesktop, OtherMonitor, Other };

    TouchMonitor() = default;
    TouchMonitor(const Monitor &monitor, const QSize &desktop, const TouchDevice &device, Mode mode,
                 const MonitorList &all);

    // A single monitor covering the desktop, no device: the setup of a
    // plain one-monitor desktop of this size (desktop pixels) at this pixel
    // ratio.
    static TouchMonitor plain(double width, double height, const QSizeF &physicalMm = QSizeF(), double pixelRatio = 1);

    const Monitor &monitor() const { return m_monitor; }
    const QSize &desktop() const { return m_desktop; }
    const TouchDevice &device() const { return m_device; }
    Mode mode() const { return m_mode; }
    Mapping mapping() const { return m_mapping; }
    const FitSpace &fitSpace() const { return m_fit; }
    // The monitor's size in desktop pixels, as Qt places windows.
    double width() const { return m_monitor.geometry.width(); }
    double height() const { return m_monitor.geometry.height(); }
    // Device pixels per desktop pixel (2 at 200 %).
    double pixelRatio() const { return m_monitor.pixelRatio; }
    // The monitor's size in device pixels: the calibration's W and H.
    double deviceWidth() const { return m_monitor.deviceGeometry().width(); }
    double deviceHeight() const { return m_monitor.deviceGeometry().height(); }

    // "TOUCH 1280x800+1920+0, 338 x 211 mm"; on a scaled screen
    // "TOUCH 960x540+0+0 at 200 % (1920x1080 pixels), 508 x 286 mm"
    QString monitorText() const;
    // One line for the report and the history: "CTM ... (mapped to TOUCH)".
    QString mappingText() const;
    // Said on the opening screen and on stdout when the device is not
    // mapped to this monitor; empty when it is (or no device was found).
    QString warning() const;
    // The lines that map it for good: the command and the xorg.conf.d
    // snippet. Empty when nothing needs doing.
    QStringList advice() const;

private:
    Monitor m_monitor;
    QSize m_desktop;
    TouchDevice m_device;
    Mode m_mode = Mode::Monitor;
    Mapping m_mapping = Mapping::NoDevice;
    FitSpace m_fit;
};
