// Starting the dump and update tools and waiting for them.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace touchtune {

// How a tool run ended.
struct ToolResult
{
    bool started = false;
    // Ended by a signal (or crashed) rather than by exiting.
    bool crashed = false;
    int exitCode = -1;
    // Its standard output and error, for the log when it failed.
    QByteArray output;

    bool ok() const { return started && !crashed && exitCode == 0; }
    // "could not be started", "ended with status 1", "was killed".
    QString describe() const;
};

// Starts the program with the argument list (no shell involved), no input,
// and waits for it without a time limit. When it cannot start, prints
// "CreateProcess failed (<errno>)." to standard output.
ToolResult runTool(const QString &program, const QStringList &arguments);

// "AUXEXE/Taskdock.dll" under the current directory when present, else
// `romgrab` in `toolFolder` (empty: the running program's folder).
QString dumpToolPath(const QString &toolFolder = QString());
// "AUXEXE/RomWrite.exe" under the current directory when present, else
// `romwrite` in `toolFolder` (empty: the running program's folder).
QString updateToolPath(const QString &toolFolder = QString());

} // namespace touchtune
