#pragma once

#include "IpaintTest.h"

#include <QBrush>
#include <QFont>

// The one concrete screen: a white window, the EXIT and RETRY buttons once
// a calibration run is done, then its elements.
class PaintTest : public IpaintTest
{
public:
    PaintTest();
    void paint(QPainter *painter, QPaintEvent *event) override;

private:
    QBrush m_background;
    QFont m_labelFont;
};
