#include "OrientationLog.h"

#include "SafeFile.h"

#include <QTextStream>

OrientationLog *OrientationLog::instance()
{
    static OrientationLog log;
    return &log;
}

QString OrientationLog::fileNameFor(int mode)
{
    switch (mode) {
    case 10:
        return QStringLiteral("COA.txt");
    case 11:
        return QStringLiteral("INVX.txt");
    case 12:
        return QStringLiteral("INVY.txt");
    default:
        return QString();
    }
}

void OrientationLog::select(int mode)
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
    QTextStream out(&file);
    out << line << '\n';
}
