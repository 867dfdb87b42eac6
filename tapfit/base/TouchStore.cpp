/*
 * Keeps only the latest touch event's points and type; a null event leaves both as they were.
 */
#include "tapfit_base/TouchStore.h"

TouchStore *TouchStore::instance()
{
    static TouchStore store;
    return &store;
}

void TouchStore::handleTouchEvent(const QTouchEvent *event)
{
    if (!event)
        return;
    m_points = event->touchPoints();
    m_lastEventType = event->type();
}

void TouchStore::resetForTest()
{
    m_points.clear();
    m_lastEventType = 0;
}
