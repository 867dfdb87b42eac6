// The last thing tapfit shows: one line saying what the controller now
// holds, up for a moment on its own small window (the calibration window and
// the menu are gone by then), whatever way the program is left.
#pragma once

#include <QString>

#include <functional>

namespace ExitLine {

// How long the line stays up; a click or a key closes it earlier.
constexpr int kShownMs = 2000;

// Shows `waiting` while `work` runs (it may block), then the line `work`
// returns for kShownMs. Needs a QApplication; prints nothing.
QString show(const QString &waiting, const std::function<QString()> &work, int shownMs = kShownMs);

} // namespace ExitLine
