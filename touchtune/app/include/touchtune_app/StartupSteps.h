// The start-up's small decisions, apart from the windows so they are tested alone.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <atomic>
#include <functional>

namespace touchtune {

// How often and how long start-up looks for the type before choosing the bar's range.
constexpr int kTypePollMs = 100;
constexpr int kTypePolls = 10;
// The waiting bar's tick.
constexpr int kProgressIntervalMs = 50;

// Sleeps up to kTypePolls times kTypePollMs while `type` is -1; returns the
// type then seen. Processes no events.
int waitForType(const std::atomic<int> &type, const std::function<void(int ms)> &sleepMs);

// The waiting bar's maximum: one pass lasts 10 s for a type-2 controller, 25 s otherwise.
int progressMaximum(int type);

// Top-left corner that centres `window` on `desktop` (integer division).
QPoint centredPosition(const QSize &desktop, const QSize &window);
// The same on one monitor of the desktop, in desktop coordinates.
QPoint centredPosition(const QRect &monitor, const QSize &window);

} // namespace touchtune
