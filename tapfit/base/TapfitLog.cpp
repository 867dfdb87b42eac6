/*
 * Passes controller console lines to their own logging category as debug messages, dropped by
 * default because the category starts at info level.
 */
#include "tapfit_base/TapfitLog.h"

#include "padlink_console/Console.h"

Q_LOGGING_CATEGORY(lcTapfit, "tapfit.debug", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTapfitController, "tapfit.controller", QtInfoMsg)

namespace TapfitLog {

void routeControllerLines()
{
    padconsole::setDebugSink([](const std::string &line) {
        qCDebug(lcTapfitController).noquote() << QString::fromStdString(line);
    });
}

} // namespace TapfitLog
