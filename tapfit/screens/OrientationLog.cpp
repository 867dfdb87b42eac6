/*
 * Keeps one log for the whole process and switches its file with the screen mode. select() has to
 * come before write(), since a line written while no file is open is dropped.
 */
#include "tapfit_screens/OrientationLog.h"

#include "tapfit_base/SafeFile.h"

#include <QTextStream>

OrientationLog *OrientationLog::instance()
{
    static OrientationLog log;
    return &log;
}

QString OrientationLog::fileNameFor(ScreenMode mode)
{
    switch (mode) {
    case ScreenMode::SwapCheck:
        return QStringLiteral("COA.txt");
    case ScreenMode::InvxCheck:
        return QStringLiteral("INVX.txt");
    case ScreenMode::InvyCheck:
        return QStringLiteral("INVY.txt");
    default:
        // The empty name makes select() leave the file closed.
        return QString();
    }
}

void OrientationLog::select(ScreenMode mode)
{
    QFile &file = instance()->m_file;
    if (file.isOpen())
        file.close();
    instance()->m_name = fileNameFor(mode);
    // Never through a symlink planted at the name.
    if (!instance()->m_name.isEmpty())
        safefile::openNoFollow(file, instance()->m_name, QIODevice::WriteOnly | QIODevice::Text);
}

void OrientationLog::write(const QString &line)
{
    QFile &file = instance()->m_file;
    if (!file.isOpen())
        return;
    // The stream's destructor flushes the line to the file on return.
    QTextStream out(&file);
    out << line << '\n';
}
