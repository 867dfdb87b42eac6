// The fonts of the calibration window's texts: a point size on the
// painter's font, demi-bold, times the layout's factor; and a text's ink
// measured in it for the layout.
#pragma once

#include "tapfit_screens/ScreenLayout.h"

#include <QFont>
#include <QString>

class QPainter;

namespace TextInk {

// The painter's font at pointSize x scale, demi-bold.
QFont font(const QFont &base, int pointSize, double scale = 1);
// The text's advance and its ink above and below the baseline.
ScreenLayout::Ink measure(const QFont &font, const QString &text);
ScreenLayout::Ink measure(const QFont &base, int pointSize, const QString &text);

} // namespace TextInk
