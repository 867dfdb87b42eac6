/*
 * Locates a tool and runs it to its end, blocking the calling thread. The two path functions look
 * under the current directory at each call and otherwise fall back on siblingProgram. runTool
 * reports every outcome through ToolResult, so callers check ok() and can log describe() with the
 * output.
 */
#include "touchtune_core/ToolRunner.h"

#include "touchtune_core/SiblingProgram.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace touchtune {

namespace {

// The reason the program could not be started, as the system gives it.
int startErrorCode(const QString &program)
{
    const QByteArray path = QFile::encodeName(program);
    if (::access(path.constData(), X_OK) != 0)
        return errno;
    // X_OK also succeeds for a folder that may be searched, so that case is told apart here.
    return QFileInfo(program).isDir() ? EACCES : ENOEXEC;
}

QString toolPath(const QString &installed, const QString &fallbackName, const QString &toolFolder)
{
    const QFileInfo local(QDir::current().filePath(installed));
    if (local.exists())
        return local.absoluteFilePath();
    return siblingProgram(fallbackName, toolFolder);
}

} // namespace

QString ToolResult::describe() const
{
    if (!started)
        return QStringLiteral("could not be started");
    if (crashed)
        return QStringLiteral("was killed");
    return QStringLiteral("ended with status %1").arg(exitCode);
}

ToolResult runTool(const QString &program, const QStringList &arguments)
{
    ToolResult result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // A tool that reads its input gets end of file at once and does not wait for a user.
    process.setStandardInputFile(QProcess::nullDevice());
    // Kept for the log: a failed update says there what each chip now holds.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!process.waitForStarted(-1)) {
        std::printf("CreateProcess failed (%d).\n", startErrorCode(program));
        std::fflush(stdout);
        // The untouched defaults, started false and exitCode -1, make ok() false.
        return result;
    }
    result.started = true;
    // QProcess keeps collecting output while it waits, so a talkative tool does not stall on a
    // full pipe.
    process.waitForFinished(-1);
    result.output = process.readAll();
    result.crashed = process.exitStatus() != QProcess::NormalExit;
    result.exitCode = result.crashed ? -1 : process.exitCode();
    return result;
}

QString dumpToolPath(const QString &toolFolder)
{
    return toolPath(QStringLiteral("AUXEXE/Taskdock.dll"), QStringLiteral("romgrab"), toolFolder);
}

QString updateToolPath(const QString &toolFolder)
{
    return toolPath(QStringLiteral("AUXEXE/RomWrite.exe"), QStringLiteral("romwrite"), toolFolder);
}

} // namespace touchtune
