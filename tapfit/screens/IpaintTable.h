#pragma once

class QPainter;
class QPaintEvent;

// Anything the calibration window can paint.
class IpaintTable
{
public:
    virtual ~IpaintTable() = default;
    // The painter is already active on the window; the event gives the
    // rectangle to repaint.
    virtual void paint(QPainter *painter, QPaintEvent *event) = 0;
};
