/*
 * Draws touch points as round coloured dots and joins successive positions of one finger with a
 * row of dots. paint() hands the store's current points to paintPoints(), which turns each id into
 * an index with slotFor(), then reads and updates m_lastPoints at that index. The table carries
 * over between calls, so what one call draws depends on the positions left by the calls before it.
 */
#include "tapfit_base/touchTrace.h"

#include "tapfit_base/TouchStore.h"

#include <QPainter>
#include <QPen>

#include <cmath>

namespace {

// The touched area in window coordinates, as Qt reports it.
QRectF touchRect(const QTouchEvent::TouchPoint &tp)
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return tp.rect();
    QT_WARNING_POP
}

} // namespace

touchTrace::touchTrace()
{
    m_lastPoints.resize(kMaxTouchIds);
    m_penWidth = 10.0;
    const char *names[] = {"black", "red", "green", "blue", "yellow",
                           "pink", "orange", "grey", "brown", "purple"};
    for (const char *name : names)
        m_colours.append(QColor(QLatin1String(name)));
}

// Id 0x01000002 gives slot 2. A negative id or a finger number of 40 and up gives -1, which has to
// be tested before it is used as an index.
int touchTrace::slotFor(int touchId)
{
    if (touchId < 0)
        return -1;
    // Qt puts its device number in the top byte of every id it delivers;
    // the finger's own number is in the lower 24 bits.
    const int slot = touchId & 0x00FFFFFF;
    return slot < kMaxTouchIds ? slot : -1;
}

QColor touchTrace::colourFor(int touchId) const
{
    const int slot = slotFor(touchId);
    if (slot < 0)
        return QColor();
    // Ten colours serve 40 slots, so they repeat: slot 13 takes entry 3, blue.
    return m_colours.at(slot % m_colours.size());
}

void touchTrace::paint(QPainter *painter, QPaintEvent *)
{
    const QList<QTouchEvent::TouchPoint> points = TouchStore::instance()->points();
    if (points.isEmpty())
        return;
    paintPoints(painter, points);
}

void touchTrace::paintPoints(QPainter *painter, const QList<QTouchEvent::TouchPoint> &points)
{
    if (!painter)
        return;
    for (const QTouchEvent::TouchPoint &tp : points) {
        // The position table has one entry per finger number below 40;
        // other ids are not drawn.
        const int id = slotFor(tp.id());
        if (id < 0)
            continue;

        switch (tp.state()) {
        // A resting finger keeps its stored position, so its next move is joined on from there.
        case Qt::TouchPointStationary:
            continue;
        case Qt::TouchPointReleased:
            m_lastPoints[id] = QPoint(0, 0);
            continue;
        // Clearing here keeps a new touch from being joined to an earlier one in the same slot.
        case Qt::TouchPointPressed:
            m_lastPoints[id] = QPoint(0, 0);
            break;
        default:
            break;
        }

        QRectF rect = touchRect(tp);
        if (rect.width() <= 0 || rect.height() <= 0) {
            // setSize() keeps the top left corner, so the centre moves by half the side: pressure
            // 0.5 gives side 5 and a shift of 2.5.
            const double side = tp.pressure() * m_penWidth;
            rect.setSize(QSizeF(side, side));
        }

        painter->setPen(QPen(QBrush(m_colours.at(id % m_colours.size()), Qt::SolidPattern),
                             m_penWidth, Qt::DashDotLine, Qt::RoundCap, Qt::BevelJoin));

        const QPointF c = rect.center();
        const double px = c.x() - m_penWidth / 2;
        const double py = c.y() - m_penWidth / 2;
        const QPoint p(static_cast<int>(px), static_cast<int>(py));

        const QPoint last = m_lastPoints.at(id);
        // A jump of 300 or more on either axis gets a single dot. From (100, 100) to (150, 120)
        // the steps are 0.5 and 0.2, and the last dot falls on (149, 119), just short of the new
        // position.
        if (!last.isNull() && std::fabs(px - last.x()) < 300 && std::fabs(py - last.y()) < 300) {
            const double dx = (px - last.x()) / 100;
            const double dy = (py - last.y()) / 100;
            for (int i = 0; i < 100; ++i)
                painter->drawPoint(QPoint(static_cast<int>(last.x() + i * dx),
                                          static_cast<int>(last.y() + i * dy)));
        } else {
            painter->drawPoint(p);
        }
        m_lastPoints[id] = p;
    }
}
