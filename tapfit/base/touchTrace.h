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
    // Ids 0..39 have a last position; larger ids are not drawn.
    static constexpr int kMaxTouchIds = 40;

    touchTrace();

    // Draws the touch store's current points; the event is not used.
    void paint(QPainter *painter, QPaintEvent *event);
    // The same for a given point list.
    void paintPoints(QPainter *painter, const QList<QTouchEvent::TouchPoint> &points);

    // (0, 0) stands for no last position.
    const QVector<QPoint> &lastPoints() const { return m_lastPoints; }
    const QVector<QColor> &colours() const { return m_colours; }
    double penWidth() const { return m_penWidth; }
    QColor colourFor(int touchId) const;

private:
    QVector<QPoint> m_lastPoints;
    QVector<QColor> m_colours;
    double m_penWidth = 10.0;
};
