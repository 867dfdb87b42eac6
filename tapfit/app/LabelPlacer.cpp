#include "tapfit_app/LabelPlacer.h"

#include <QtMath>

#include <cmath>
#include <limits>

namespace {

// Room kept between a label and what it must not touch.
constexpr double kClearance = 2.0;

} // namespace

LabelPlacer::LabelPlacer(const QRectF &area)
    : m_area(area)
{
}

void LabelPlacer::avoidLine(const QLineF &line)
{
    m_lines.push_back(line);
}

void LabelPlacer::avoidRect(const QRectF &rect)
{
    m_rects.push_back(rect);
}

bool LabelPlacer::crosses(const QLineF &line, const QRectF &box)
{
    if (box.contains(line.p1()) || box.contains(line.p2()))
        return true;
    const QLineF edges[4] = {{box.topLeft(), box.topRight()},
                             {box.topRight(), box.bottomRight()},
                             {box.bottomRight(), box.bottomLeft()},
                             {box.bottomLeft(), box.topLeft()}};
    for (const QLineF &edge : edges) {
        QPointF at;
        if (line.intersects(edge, &at) == QLineF::BoundedIntersection)
            return true;
    }
    return false;
}

bool LabelPlacer::inside(const QRectF &box) const
{
    return m_area.contains(box);
}

int LabelPlacer::conflicts(const QRectF &box) const
{
    const QRectF padded = box.adjusted(-kClearance, -kClearance, kClearance, kClearance);
    int n = 0;
    for (const QLineF &l : m_lines)
        n += crosses(l, padded) ? 1 : 0;
    for (const QRectF &r : m_rects)
        n += padded.intersects(r) ? 1 : 0;
    return n;
}

QRectF LabelPlacer::place(const QPointF &anchor, const QSizeF &size)
{
    // Rings of spots around the anchor, nearest first; on each ring the
    // four diagonal corners first (a label reads best beside its point),
    // then the sides and between.
    static const double kGaps[] = {6, 12, 20, 32, 48, 70, 100, 140};
    static const double kAngles[] = {-45, 45, 135, -135, 0, 180, -90, 90, -22.5, 22.5, 157.5, -157.5, -67.5, 67.5, 112.5, -112.5};
    QRectF best;
    int bestConflicts = std::numeric_limits<int>::max();
    for (double gap : kGaps) {
        for (double degrees : kAngles) {
            const double a = qDegreesToRadians(degrees);
            const double c = std::cos(a), s = std::sin(a);
            // The box's centre so that its near side lies `gap` from the
            // anchor in this direction.
            const QPointF centre = anchor
                + QPointF(c * (gap + size.width() / 2), s * (gap + size.height() / 2));
            const QRectF box(centre - QPointF(size.width() / 2, size.height() / 2), size);
            if (!inside(box))
                continue;
            const int n = conflicts(box);
            if (n == 0) {
                m_rects.push_back(box);
                return box;
            }
            if (n < bestConflicts) {
                bestConflicts = n;
                best = box;
            }
        }
    }
    if (best.isNull())
        best = QRectF(anchor, size);
    m_rects.push_back(best);
    return best;
}
