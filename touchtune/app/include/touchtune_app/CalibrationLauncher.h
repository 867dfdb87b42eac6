// Starting the calibration tool and waiting for it.
#pragma once

#include <QString>
#include <QStringList>

namespace touchtune {

// `tapfit` in `toolFolder` (empty: the running program's folder).
QString calibrationToolPath(const QString &toolFolder = QString());
// tapfit's arguments: "--mouse-touch" and "--screen S" when touchtune was
// given them.
QStringList calibrationArguments(bool mouseTouch, const QString &screen = QString());

// Runs tapfit with an argument list (no shell), its output forwarded, and
// waits for it without a time limit. False, with a line on standard error,
// when it cannot be started.
bool runCalibrationTool(const QString &toolFolder, bool mouseTouch, const QString &screen = QString());

} // namespace touchtune
