#pragma once

class DeferredBackdrop;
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
    // The frame's backdrop while a screen paints its elements (null
    // otherwise): drawing goes through it.
    virtual void setBackdrop(DeferredBackdrop *) {}
};
