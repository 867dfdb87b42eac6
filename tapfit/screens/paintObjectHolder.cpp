#include "tapfit_screens/paintObjectHolder.h"

#include "tapfit_screens/PaintTest.h"
#include "tapfit_screens/paintObjectBuilder.h"

paintObjectHolder::~paintObjectHolder()
{
    delete m_held;
}

void paintObjectHolder::reset(ScreenMode mode)
{
    // The old screen's elements release their point files before the new
    // ones remove them.
    delete m_held;
    m_held = nullptr;
    m_held = paintObjectBuilder::createTest(mode);
}

void paintObjectHolder::paint(QPainter *painter, QPaintEvent *event)
{
    if (m_held)
        m_held->paint(painter, event);
}
