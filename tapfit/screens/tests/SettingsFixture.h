#pragma once

#include "tapfit_base/parameter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

// A working directory with pattern/ and output/, and a settings file the
// parameter store reads instead of the one beside the program.
class SettingsFixture
{
public:
    SettingsFixture()
    {
        QDir(m_dir.path()).mkdir(QStringLiteral("pattern"));
        QDir(m_dir.path()).mkdir(QStringLiteral("output"));
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
    }
    ~SettingsFixture() { QDir::setCurrent(m_oldCwd); }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // ini text; an empty text means no settings file at all.
    void useSettings(const QString &ini, double W, double H)
    {
        const QString iniPath = path(QStringLiteral("settings/PJT_Setting.ini"));
        QDir(m_dir.path()).mkpath(QStringLiteral("settings"));
        QFile::remove(iniPath);
        if (!ini.isEmpty()) {
            QFile f(iniPath);
            if (f.open(QIODevice::WriteOnly | QIODevice::Text))
                QTextStream(&f) << ini;
        }
        // Named from the working folder, so a notice naming it reads the same
        // in every fixture.
        parameter::instance()->reload(QStringLiteral("settings/PJT_Setting.ini"));
        parameter::instance()->setScreenSize(W, H);
    }

    QByteArray read(const QString &name) const
    {
        QFile f(path(name));
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray("<missing>");
        return f.readAll();
    }

    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }

    static QString targetIni(int x, int y)
    {
        return QStringLiteral("[TargetItem]\nTARGET_X=%1\nTARGET_Y=%2\n").arg(x).arg(y);
    }

private:
    QTemporaryDir m_dir;
    QString m_oldCwd;
};
