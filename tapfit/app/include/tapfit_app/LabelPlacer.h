// Places the text labels of a picture so that none crosses a drawn line
// (an arrow, the screen's frame) or covers a marker or another label: each
// goes to the nearest free spot around its anchor. Geometry only, no
// painting, so the placement is tested alone.
#pragma once

#include <QLineF>
#include <QRectF>
#include <QSizeF>

#include <vector>

class LabelPlacer
{
public:
    // Labels stay inside `area`.
    explicit LabelPlacer(const QRectF &area);

    void avoidLine(const QLineF &line);
    void avoidRect(const QRectF &rect);

    // The box of `size` for a label of the point `anchor`: the nearest spot
    // around it that is free; when none is, the one that crosses fewest.
    // The box is avoided by every later label.
    QRectF place(const QPointF &anchor, const QSizeF &size);

    // How many lines, boxes and labels placed so far `box` runs into, and
    // whether it lies inside the area.
    int conflicts(const QRectF &box) const;
    bool inside(const QRectF &box) const;

    // A line crosses or touches the box (an end inside counts).
    static bool crosses(const QLineF &line, const QRectF &box);

private:
    QRectF m_area;
    std::vector<QLineF> m_lines;
    std::vector<QRectF> m_rects;
};
