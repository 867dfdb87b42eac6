// tapfit's debug lines: on standard error, and only when asked for with
// QT_LOGGING_RULES (for example "tapfit.*.debug=true").
#pragma once

#include <QLoggingCategory>

// Start-up, write-back and export steps.
Q_DECLARE_LOGGING_CATEGORY(lcTapfit)
// The controller routines' lines (coefficient encoding, flags written).
Q_DECLARE_LOGGING_CATEGORY(lcTapfitController)

namespace TapfitLog {
// Sends the controller routines' debug lines to lcTapfitController.
void routeControllerLines();
} // namespace TapfitLog
