// Starting the dump and update tools and waiting for them.
#pragma once

#include <QString>
#include <QStringList>

namespace touchtune {

// Starts the program with the argument list (no shell involved), its output
// discarded and no input, and waits for it without a time limit. Exit
// statuses are not looked at. When it cannot start, prints
// "CreateProcess failed (<errno>)." to standard output and returns false;
// callers go on as if it had run.
bool runTool(const QString &program, const QStringList &arguments);

// "AUXEXE/Taskdock.dll" under the current directory when present, else
// `romgrab` in `toolFolder` (empty: the running program's folder).
QString dumpToolPath(const QString &toolFolder = QString());
// "AUXEXE/RomWrite.exe" under the current directory when present, else
// `romwrite` in `toolFolder` (empty: the running program's folder).
QString updateToolPath(const QString &toolFolder = QString());

} // namespace touchtune
