/*
 * Builds the screens' fonts and measures how far a text reaches from the start of its baseline, so
 * that a layout can be worked out before anything is drawn.
 */
#include "tapfit_screens/TextInk.h"

#include <QFontMetricsF>
#include <QRectF>

#include <algorithm>

namespace TextInk {

QFont font(const QFont &base, int pointSize, double scale)
{
    QFont f = base;
    // Whole points where nothing is scaled: the sizes the screens always had.
    if (scale == 1)
        f.setPointSize(pointSize);
    else
        f.setPointSizeF(pointSize * scale);
    f.setWeight(63);
    return f;
}

ScreenLayout::Ink measure(const QFont &f, const QString &text)
{
    const QFontMetricsF m(f);
    const QRectF ink = m.tightBoundingRect(text);
    ScreenLayout::Ink out;
    // Ink can reach past the advance, and trailing spaces advance without ink, so the larger value
    // counts.
    out.width = std::max(m.horizontalAdvance(text), ink.right());
    // Qt's y grows downward from the baseline: ink from -20 to 5 gives above 20 and below 5.
    out.above = std::max(0.0, -ink.top());
    out.below = std::max(0.0, ink.bottom());
    return out;
}

ScreenLayout::Ink measure(const QFont &base, int pointSize, const QString &text)
{
    return measure(font(base, pointSize), text);
}

} // namespace TextInk
