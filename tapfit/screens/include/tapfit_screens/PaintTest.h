#pragma once

#include "tapfit_screens/DeferredBackdrop.h"
#include "tapfit_screens/IpaintTest.h"

#include <QBrush>
#include <QFont>

// The one concrete screen: a white window, the EXIT and RETRY buttons once
// a calibration run is done, then its elements.
class PaintTest : public IpaintTest
{
public:
    PaintTest();
    void paint(QPainter *painter, QPaintEvent *event) override;

    // Whether the EXIT and RETRY buttons are drawn: decided at the start of
    // each frame, before the run takes that frame's touches.
    void setButtonsShown(bool shown) { m_buttons = shown; }
    bool buttonsShown() const { return m_buttons; }

    // Off, every pass of the frame is painted over the whole window; the
    // frames are the same either way (the tests compare them).
    static void setDeferredBackdrop(bool on);
    static bool deferredBackdrop();

private:
    DeferredBackdrop m_backdrop;
    QBrush m_background;
    QFont m_labelFont;
    bool m_buttons = false;
};
