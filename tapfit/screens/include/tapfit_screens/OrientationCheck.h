// The axis orientation checks: whether a current touch point lies in the
// region a swapped or inverted controller reports a touch at the check's
// mark. Each call writes the region (and for the swap and X checks every
// point) to the debug output, category tapfit.orientation.
#pragma once

#include "tapfit_screens/CheckRegion.h"

#include <QPointF>
#include <QVector>

class OrientationCheck
{
public:
    bool getSwap(const QVector<QPointF> &touches, double screenW, double screenH);
    bool getInvx(const QVector<QPointF> &touches, double screenW, double screenH);
    bool getInvy(const QVector<QPointF> &touches, double screenW, double screenH);

    // The region of the last check.
    const CheckRegion &region() const { return m_region; }

private:
    bool check(CheckRegion::Check which, bool traced, const QVector<QPointF> &touches, double W, double H);

    CheckRegion m_region;
};
