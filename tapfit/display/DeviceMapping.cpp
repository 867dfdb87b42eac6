/*
 * Finds out where X puts the touch device, by working with its 3x3 coordinate transformation
 * matrix. The matrix takes the device range 0..1 to the desktop range 0..1; its four corners are
 * mapped, scaled to desktop pixels and compared with the edges of a monitor or of the whole
 * desktop. The matrix operations here also serve to build, combine and undo such mappings. At the
 * end, a mapping is turned into text that a user can paste into a shell or an X configuration.
 */
#include "tapfit_display/DeviceMapping.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

QString Monitor::describe() const
{
    return QStringLiteral("%1 %2x%3+%4+%5")
        .arg(name)
        .arg(geometry.width())
        .arg(geometry.height())
        .arg(geometry.x())
        .arg(geometry.y());
}

// Only the size is scaled, the origin stays: 1280x720 at +1920+0 with ratio 1.5 becomes 1920x1080
// at +1920+0.
QRect Monitor::deviceGeometry() const
{
    if (pixelRatio == 1)
        return geometry;
    // Rounded and not cut off: 853 * 1.5 = 1279.5 gives 1280.
    return QRect(geometry.topLeft(),
                 QSize(int(std::lround(geometry.width() * pixelRatio)), int(std::lround(geometry.height() * pixelRatio))));
}

bool Ctm::isIdentity(double eps) const
{
    const Ctm one;
    for (std::size_t i = 0; i < m_v.size(); ++i)
        if (std::abs(m_v[i] - one.m_v[i]) > eps)
            return false;
    return true;
}

// Maps a point with the perspective division. On failure *out is left untouched, which lets a
// caller preset a fallback.
bool Ctm::map(const QPointF &in, QPointF *out) const
{
    const double x = in.x(), y = in.y();
    const double w = at(2, 0) * x + at(2, 1) * y + at(2, 2);
    // Written as a negation so that a w that is not a number is refused too.
    if (!(std::abs(w) > 1e-12))
        return false;
    const double X = (at(0, 0) * x + at(0, 1) * y + at(0, 2)) / w;
    const double Y = (at(1, 0) * x + at(1, 1) * y + at(1, 2)) / w;
    if (!std::isfinite(X) || !std::isfinite(Y))
        return false;
    *out = QPointF(X, Y);
    return true;
}

// Inverts by the adjugate divided by the determinant. Returns false and leaves *out alone when the
// matrix is singular.
bool Ctm::inverted(Ctm *out) const
{
    const auto m = [this](int r, int c) { return at(r, c); };
    const double c00 = m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1);
    const double c01 = m(1, 2) * m(2, 0) - m(1, 0) * m(2, 2);
    const double c02 = m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0);
    const double det = m(0, 0) * c00 + m(0, 1) * c01 + m(0, 2) * c02;
    if (!std::isfinite(det) || std::abs(det) < 1e-12)
        return false;
    // The adjugate is transposed: c00, c01 and c02, already used for the determinant, fill the
    // first column and not the first row.
    Values v = {c00,
                m(0, 2) * m(2, 1) - m(0, 1) * m(2, 2),
                m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1),
                c01,
                m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0),
                m(0, 2) * m(1, 0) - m(0, 0) * m(1, 2),
                c02,
                m(0, 1) * m(2, 0) - m(0, 0) * m(2, 1),
                m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0)};
    for (double &e : v)
        e /= det;
    *out = Ctm(v);
    return true;
}

// Points are column vectors, so in a * b the right-hand matrix b acts first.
Ctm Ctm::operator*(const Ctm &rhs) const
{
    Values v{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double s = 0;
            for (int k = 0; k < 3; ++k)
                s += at(r, k) * rhs.at(k, c);
            v[std::size_t(r * 3 + c)] = s;
        }
    return Ctm(v);
}

// A 1280x800 monitor at +1920+0 on a 3200x1080 desktop gives x factor 0.4 and x offset 0.6, so
// device x = 1 lands at 1.0, the right edge. The desktop sides must not be zero.
Ctm Ctm::mapToOutput(const QRect &monitor, const QSize &desktop)
{
    const double W = desktop.width(), H = desktop.height();
    return Ctm({monitor.width() / W, 0, monitor.x() / W, 0, monitor.height() / H, monitor.y() / H, 0, 0, 1});
}

Ctm Ctm::scale(double sx, double sy)
{
    return Ctm({sx, 0, 0, 0, sy, 0, 0, 0, 1});
}

Ctm Ctm::translate(double dx, double dy)
{
    return Ctm({1, 0, dx, 0, 1, dy, 0, 0, 1});
}

// Row by row with six significant digits and always a decimal point, the form the X option takes.
QString Ctm::text() const
{
    QStringList parts;
    for (double v : m_v)
        parts << QString::number(v, 'g', 6);
    return parts.join(QLatin1Char(' '));
}

namespace devicemap {

namespace {

// The device range's four corners on the desktop, in pixels.
bool cornersOnDesktop(const Ctm &ctm, const QSize &desktop, QPointF out[4])
{
    const QPointF unit[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        QPointF p;
        if (!ctm.map(unit[i], &p))
            return false;
        out[i] = QPointF(p.x() * desktop.width(), p.y() * desktop.height());
    }
    return true;
}

// Each corner of r needs some mapped corner within tol on both axes. The order does not count, so
// a rotated or mirrored mapping still matches.
bool spans(const QPointF corners[4], const QRectF &r, double tol)
{
    const QPointF want[4] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
    for (const QPointF &w : want) {
        const bool hit = std::any_of(corners, corners + 4, [&](const QPointF &c) {
            return std::abs(c.x() - w.x()) <= tol && std::abs(c.y() - w.y()) <= tol;
        });
        if (!hit)
            return false;
    }
    return true;
}

} // namespace

// Returns the index of the first monitor whose corners are all hit, or -1. With two monitors side
// by side the identity spans both and so matches neither.
int mappedMonitor(const Ctm &ctm, const QSize &desktop, const MonitorList &monitors, double tolerancePx)
{
    QPointF corners[4];
    if (desktop.isEmpty() || !cornersOnDesktop(ctm, desktop, corners))
        return -1;
    for (int i = 0; i < monitors.size(); ++i) {
        const QRect g = monitors[i].deviceGeometry();
        // Edges as X's arithmetic puts them: x + w, not QRect's right().
        if (spans(corners, QRectF(g.x(), g.y(), g.width(), g.height()), tolerancePx))
            return i;
    }
    return -1;
}

bool spansDesktop(const Ctm &ctm, const QSize &desktop, double tolerancePx)
{
    QPointF corners[4];
    if (desktop.isEmpty() || !cornersOnDesktop(ctm, desktop, corners))
        return false;
    return spans(corners, QRectF(0, 0, desktop.width(), desktop.height()), tolerancePx);
}

namespace {
// Quoted for a POSIX shell: the text is meant to be pasted.
QString quoted(QString s)
{
    // A quote cannot be escaped inside single quotes, so the text is closed, an escaped quote
    // added and the text reopened: it's becomes 'it'\''s'.
    s.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}
} // namespace

QString mapToOutputCommand(const QString &device, const QString &monitor)
{
    // Both values go into one arg call, so a "%2" inside the device name is not replaced.
    return QStringLiteral("xinput map-to-output %1 %2").arg(quoted(device), quoted(monitor));
}

QString xorgSnippet(const QString &device, const Ctm &ctm)
{
    // Double quotes are taken out of the device name because one would end the quoted value early.
    return QStringLiteral(
               "Section \"InputClass\"\n"
               "    Identifier \"touch on its monitor\"\n"
               "    MatchProduct \"%1\"\n"
               "    Option \"TransformationMatrix\" \"%2\"\n"
               "EndSection\n")
        .arg(QString(device).remove(QLatin1Char('"')), ctm.text());
}

} // namespace devicemap
