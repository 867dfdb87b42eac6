// How X places an absolute touch device on the desktop: its Coordinate
// Transformation Matrix (CTM) maps the device's range, normalised to 0..1,
// to the desktop normalised to 0..1. Pure arithmetic, no platform calls.
#pragma once

#include "tapfit_display/Monitor.h"

#include <QPointF>
#include <QSize>
#include <QString>

#include <array>
#include <cstddef>

class Ctm
{
public:
    // Row-major 3 x 3, as xinput lists it.
    using Values = std::array<double, 9>;

    Ctm() : m_v{1, 0, 0, 0, 1, 0, 0, 0, 1} {}
    explicit Ctm(const Values &v) : m_v(v) {}

    const Values &values() const { return m_v; }
    double at(int row, int col) const { return m_v[std::size_t(row * 3 + col)]; }

    bool isIdentity(double eps = 1e-9) const;
    // Applied with the projective divide; false where the point has no image.
    bool map(const QPointF &in, QPointF *out) const;
    // False when the matrix cannot be inverted.
    bool inverted(Ctm *out) const;
    Ctm operator*(const Ctm &rhs) const;

    // The matrix `xinput map-to-output` sets for an unrotated monitor.
    static Ctm mapToOutput(const QRect &monitor, const QSize &desktop);
    // Scale from 0..1 to 0..w / 0..h and back.
    static Ctm scale(double sx, double sy);
    static Ctm translate(double dx, double dy);

    // "1 0 0 0 1 0 0 0 1"
    QString text() const;

private:
    Values m_v;
};

namespace devicemap {

// The monitor whose rectangle the device's range spans under the CTM (its
// four corners land on the monitor's four corners, in any order: rotated
// or reflected mappings count); -1 when none does.
int mappedMonitor(const Ctm &ctm, const QSize &desktop, const MonitorList &monitors, double tolerancePx = 1.5);

// True when the device's range spans the whole desktop.
bool spansDesktop(const Ctm &ctm, const QSize &desktop, double tolerancePx = 1.5);

// The commands a user runs to map the device to a monitor for good.
QString mapToOutputCommand(const QString &device, const QString &monitor);
QString xorgSnippet(const QString &device, const Ctm &ctm);

} // namespace devicemap
