#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QTouchEvent>
#include <QVector>

class QPainter;
class QPaintEvent;

// Draws each finger of the latest touch event as a coloured dot, and a
// finger that moved as a line of dots from where it was drawn last.
class touchTrace
{
public:
    // Finger numbers 0..39 have a last position; larger ones are not drawn.
    static constexpr int kMaxTouchIds = 40;

    // The finger number a touch id is traced under: the id without the
    // device number Qt adds in its top byte (Qt delivers the first finger of
    // a device as (device << 24) + 1). -1 for ids that are not traced.
    static int slotFor(int touchId);

    touchTrace();

    // Draws the touch store's current points; the event is not used.
    void paint(QPainter *painter, QPaintEvent *event);
    // The same for a given point list.
    void paintPoints(QPainter *painter, const QList<QTouchEvent::TouchPoint> &points);

    // (0, 0) stands for no last position.
    const QVector<QPoint> &lastPoints() const { return m_lastPoints; }
    const QVector<QColor> &colours() const { return m_colours; }
    double penWidth() const { return m_penWidth; }
    // Invalid colour for ids that are not traced.
    QColor colourFor(int touchId) const;

private:
    QVector<QPoint> m_lastPoints;
    QVector<QColor> m_colours;
    double m_penWidth = 10.0;
};
