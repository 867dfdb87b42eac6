#include "CalibrationLauncher.h"

#include "SiblingProgram.h"

#include <QProcess>

#include <cstdio>

namespace touchtune {

QString calibrationToolPath(const QString &toolFolder)
{
    return siblingProgram(QStringLiteral("tapfit"), toolFolder);
}

QStringList calibrationArguments(bool mouseTouch)
{
    return mouseTouch ? QStringList{QStringLiteral("--mouse-touch")} : QStringList();
}

bool runCalibrationTool(const QString &toolFolder, bool mouseTouch)
{
    QProcess process;
    process.setProgram(calibrationToolPath(toolFolder));
    process.setArguments(calibrationArguments(mouseTouch));
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1)) {
        std::fprintf(stderr, "touchtune: cannot start %s: %s\n", qPrintable(process.program()),
                     qPrintable(process.errorString()));
        return false;
    }
    process.waitForFinished(-1);
    return true;
}

} // namespace touchtune
