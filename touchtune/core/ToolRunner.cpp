#include "ToolRunner.h"

#include <QCoreApplication>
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
    return QFileInfo(program).isDir() ? EACCES : ENOEXEC;
}

QString toolPath(const QString &installed, const QString &fallbackName, const QString &toolFolder)
{
    const QFileInfo local(QDir::current().filePath(installed));
    if (local.exists())
        return local.absoluteFilePath();
    const QString folder = toolFolder.isEmpty() && QCoreApplication::instance()
                               ? QCoreApplication::applicationDirPath()
                               : toolFolder;
    // Always a path, never a bare name that the PATH search could resolve.
    return QDir(folder).absoluteFilePath(fallbackName);
}

} // namespace

bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1)) {
        std::printf("CreateProcess failed (%d).\n", startErrorCode(program));
        std::fflush(stdout);
        return false;
    }
    process.waitForFinished(-1);
    return true;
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
