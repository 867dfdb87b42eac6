/*
 * Answers the swap, X inversion and Y inversion questions from a list of touches. Each getter
 * picks a region, and check() builds it for a W by H screen, leaves it in m_region and tests the
 * touches against it.
 */
#include "tapfit_screens/OrientationCheck.h"

#include <QDebug>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcOrientation, "tapfit.orientation", QtInfoMsg)

bool OrientationCheck::check(CheckRegion::Check which, bool traced, const QVector<QPointF> &touches, double W,
                             double H)
{
    bool result = false;
    m_region = CheckRegion::forCheck(which, W, H);
    qCDebug(lcOrientation) << "REGIONS_XMIN:" << m_region.xmin;
    qCDebug(lcOrientation) << "REGIONS_YMIN:" << m_region.ymin;
    qCDebug(lcOrientation) << "REGIONS_XMAX:" << m_region.xmax;
    qCDebug(lcOrientation) << "REGIONS_YMAX:" << m_region.ymax;

    // One touch inside is enough, and an empty list gives false. The loop goes on after a hit, so
    // the later touches are still logged.
    for (const QPointF &p : touches) {
        const double x = p.x();
        const double y = p.y();
        if (traced) {
            qCDebug(lcOrientation) << "TPX POS:" << x;
            qCDebug(lcOrientation) << "TPY POS:" << y;
        }
        if (m_region.contains(x, y))
            result = true;
    }
    return result;
}

bool OrientationCheck::getSwap(const QVector<QPointF> &touches, double W, double H)
{
    return check(CheckRegion::Swap, true, touches, W, H);
}

bool OrientationCheck::getInvx(const QVector<QPointF> &touches, double W, double H)
{
    return check(CheckRegion::Invx, true, touches, W, H);
}

bool OrientationCheck::getInvy(const QVector<QPointF> &touches, double W, double H)
{
    return check(CheckRegion::Invy, false, touches, W, H);
}
