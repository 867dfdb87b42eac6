/*
 * Runs tapfit as a child process and blocks the calling thread until it ends. The switches are
 * rebuilt as a list of separate arguments, and tapfit's output goes straight to touchtune's own
 * streams.
 */
#include "touchtune_app/CalibrationLauncher.h"

#include "touchtune_core/SiblingProgram.h"

#include <QProcess>

#include <cstdio>

namespace touchtune {

QString calibrationToolPath(const QString &toolFolder)
{
    return siblingProgram(QStringLiteral("tapfit"), toolFolder);
}

QStringList calibrationArguments(bool mouseTouch, const QString &screen)
{
    QStringList args;
    if (mouseTouch)
        args << QStringLiteral("--mouse-touch");
    // One argument each: the value is never read by a shell.
    if (!screen.isEmpty())
        args << QStringLiteral("--screen") << screen;
    return args;
}

bool runCalibrationTool(const QString &toolFolder, bool mouseTouch, const QString &screen)
{
    QProcess process;
    process.setProgram(calibrationToolPath(toolFolder));
    process.setArguments(calibrationArguments(mouseTouch, screen));
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    // tapfit reads end of file at once instead of sharing touchtune's terminal input.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1)) {
        std::fprintf(stderr, "touchtune: cannot start %s: %s\n", qPrintable(process.program()),
                     qPrintable(process.errorString()));
        return false;
    }
    // No time limit: a calibration lasts as long as the user takes. True means that tapfit
    // started, not that it succeeded.
    process.waitForFinished(-1);
    return true;
}

} // namespace touchtune
