/*
 * Moves points and fits between monitor pixels and the device range scaled to the monitor's size.
 * The constructor builds one matrix from the mapping in force and one from the intended mapping;
 * touch() and target() apply them, and pixelCoefficients() folds both into a fit.
 */
#include "tapfit_display/FitSpace.h"

#include "calib/Mapping.h"

#include <cmath>

FitSpace::FitSpace(const QRect &monitor, const QSize &desktop, const Ctm &actual, const Ctm &intended)
{
    Ctm actualInv, intendedInv;
    m_valid = !desktop.isEmpty() && !monitor.isEmpty() && actual.inverted(&actualInv) && intended.inverted(&intendedInv);
    if (!m_valid)
        return;
    // Monitor pixel -> desktop pixel -> desktop 0..1.
    const Ctm toUnit = Ctm::scale(1.0 / desktop.width(), 1.0 / desktop.height())
                       * Ctm::translate(monitor.x(), monitor.y());
    const Ctm toMonitor = Ctm::scale(monitor.width(), monitor.height());
    m_touch = toMonitor * actualInv * toUnit;
    m_target = toMonitor * intendedInv * toUnit;
    m_identity = m_touch.isIdentity() && m_target.isIdentity();
    // Rounding noise is replaced by the exact identity, so points then come back unchanged.
    if (m_identity) {
        m_touch = Ctm();
        m_target = Ctm();
    }
}

QPointF FitSpace::touch(const QPointF &p) const
{
    // Preset because map() leaves out alone on failure; the point then returns as given.
    QPointF out = p;
    if (!m_identity)
        m_touch.map(p, &out);
    return out;
}

QPointF FitSpace::target(const QPointF &p) const
{
    QPointF out = p;
    if (!m_identity)
        m_target.map(p, &out);
    return out;
}

bool FitSpace::pixelCoefficients(const double fit[8], double W, double H, double out[8]) const
{
    if (W <= 0 || H <= 0)
        return false;
    using calib::kRange;
    const Ctm s = Ctm::scale(kRange / W, kRange / H);
    const Ctm sInv = Ctm::scale(W / kRange, H / kRange);
    const Ctm f({fit[0], fit[1], fit[2], fit[3], fit[4], fit[5], fit[6], fit[7], 1.0});
    Ctm targetInv;
    if (!m_target.inverted(&targetInv))
        return false;
    // Read from the right: range to pixels, touch matrix, fit in range units, inverse target
    // matrix, back to range.
    const Ctm g = s * targetInv * sInv * f * s * m_touch * sInv;
    const double n = g.at(2, 2);
    if (!(std::abs(n) > 1e-15))
        return false;
    const int order[8][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}};
    // Dividing by the ninth element makes it 1 without changing the mapping.
    for (int i = 0; i < 8; ++i)
        out[i] = g.at(order[i][0], order[i][1]) / n;
    return true;
}
