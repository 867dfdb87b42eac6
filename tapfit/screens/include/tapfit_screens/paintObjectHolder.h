#pragma once

#include "tapfit_base/ScreenMode.h"
#include "tapfit_screens/IpaintTable.h"

// The calibration window's slot for its current screen; owns what it holds.
class paintObjectHolder
{
public:
    paintObjectHolder() = default;
    paintObjectHolder(const paintObjectHolder &) = delete;
    paintObjectHolder &operator=(const paintObjectHolder &) = delete;
    ~paintObjectHolder();

    // Deletes the held screen first, then holds a new one for the mode.
    void reset(ScreenMode mode);
    // An empty slot paints nothing.
    void paint(QPainter *painter, QPaintEvent *event);

    IpaintTable *held() const { return m_held; }

private:
    IpaintTable *m_held = nullptr;
};
