/*
 * Gathers the monitors, the desktop size and the touch device from Qt, and from X when Qt runs on
 * it. On other platforms the X queries are skipped, so no device is reported.
 */
#include "tapfit_display/QtDisplayQuery.h"

#include "XDisplayInfo.h"
#include "identity.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

bool onX()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

MonitorList QtDisplayQuery::monitors() const
{
    MonitorList list;
    const QScreen *primary = QGuiApplication::primaryScreen();
    // RandR's monitor names, where Qt shows Xinerama heads or outputs
    // under other names.
    const QVector<xdisplay::NamedRect> named = onX() ? xdisplay::randrMonitors() : QVector<xdisplay::NamedRect>();
    for (const QScreen *s : QGuiApplication::screens()) {
        Monitor m;
        m.name = s->name();
        m.geometry = s->geometry();
        m.physicalMm = s->physicalSize();
        m.primary = s == primary;
        // Has to be set before the loop below, since deviceGeometry() scales by it to compare with
        // X's pixels.
        m.pixelRatio = s->devicePixelRatio();
        for (const xdisplay::NamedRect &r : named)
            if (r.geometry == m.deviceGeometry() && !r.name.isEmpty()) {
                m.name = r.name;
                // A monitor without a size in RandR keeps the one Qt gave.
                if (!r.physicalMm.isEmpty())
                    m.physicalMm = r.physicalMm;
            }
        if (m.name.isEmpty())
            m.name = QStringLiteral("screen%1").arg(list.size());
        list.append(m);
    }
    return list;
}

QSize QtDisplayQuery::desktopSize() const
{
    if (onX()) {
        const QSize root = xdisplay::rootSize();
        if (!root.isEmpty())
            return root;
    }
    // Used off X or when the root size is empty; without any screen the size is empty as well.
    const QScreen *primary = QGuiApplication::primaryScreen();
    return primary ? primary->virtualGeometry().size() : QSize();
}

TouchDevice QtDisplayQuery::touchDevice() const
{
    if (!onX())
        return TouchDevice();
    QVector<unsigned> products;
    for (const padproto::Product &p : padproto::kProducts)
        products.append(p.productId);
    return xdisplay::findDevice(padproto::kVendorId, products);
}
