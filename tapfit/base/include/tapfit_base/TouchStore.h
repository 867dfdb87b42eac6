#pragma once

#include <QList>
#include <QTouchEvent>

// The touch points of the latest touch event the calibration window
// received; the screens read them on every repaint. One per process.
class TouchStore
{
public:
    static TouchStore *instance();

    // Fed with TouchBegin, TouchUpdate and TouchEnd events only.
    void handleTouchEvent(const QTouchEvent *event);
    void handleTouchEvent(const QTouchEvent &event) { handleTouchEvent(&event); }

    QList<QTouchEvent::TouchPoint> points() const { return m_points; }
    // QEvent type of the last touch event; 0 before the first one.
    int lastEventType() const { return m_lastEventType; }
    // Empties the points; the last event type stays.
    void clearPoints() { m_points.clear(); }

    // Test hook: back to the state before any touch event.
    void resetForTest();

private:
    TouchStore() = default;
    TouchStore(const TouchStore &) = delete;
    TouchStore &operator=(const TouchStore &) = delete;

    QList<QTouchEvent::TouchPoint> m_points;
    int m_lastEventType = 0;
};
