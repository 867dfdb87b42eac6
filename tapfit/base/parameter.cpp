#include "parameter.h"
#include "SettingsSearch.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopWidget>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>

#include <cmath>

parameter *parameter::instance()
{
    static parameter store;
    return &store;
}

parameter::parameter()
{
    setDefaults();
    const QString path = SettingsSearch::fromEnvironment().find(settingsFileName());
    readSettings(path, path);
}

void parameter::setDefaults()
{
    m_scaleBase = 478;
    m_targetPenWidth = 3;
    m_targetMargin = 0;
    m_linePenWidth = 0;
    m_lineMargin = 0;
    m_lineStep = 100;
    m_invx = false;
    m_invy = false;
    m_swap = true;
    m_targetCount = 10;
    m_targetXMultiple = 1;
    m_targetYMultiple = 1;
}

void parameter::readSettings(const QString &iniPath, const QString &readPath)
{
    m_settingsPath = iniPath;
    m_settingsFileFound = QFileInfo(iniPath).isFile();

    // Read only: tapfit never writes this file.
    const QSettings ini(readPath, QSettings::IniFormat);
    m_targetXDivision = ini.value(QStringLiteral("TargetItem/TARGET_X"), QVariant()).toInt();
    m_targetYDivision = ini.value(QStringLiteral("TargetItem/TARGET_Y"), QVariant()).toInt();
    m_swap = ini.value(QStringLiteral("COAItem/swap"), QVariant()).toInt() != 0;
    m_invx = ini.value(QStringLiteral("COAItem/invx"), QVariant()).toInt() != 0;
    m_invy = ini.value(QStringLiteral("COAItem/invy"), QVariant()).toInt() != 0;

    m_missingTargetKeys.clear();
    if (m_targetXDivision == 0)
        m_missingTargetKeys << QStringLiteral("TARGET_X");
    if (m_targetYDivision == 0)
        m_missingTargetKeys << QStringLiteral("TARGET_Y");
}

void parameter::initial()
{
    const QDesktopWidget *desktop = QApplication::desktop();
    m_screenH = desktop->height();
    m_screenW = desktop->width();
    qDebug() << "screenH" << m_screenH;
    qDebug() << "screenW" << m_screenW;
}

double parameter::scaled(int v)
{
    const parameter *p = instance();
    return std::floor(v * (p->m_screenW / p->m_scaleBase));
}

QString parameter::targetProblem() const
{
    if (targetSet())
        return QString();
    const QString keys = m_missingTargetKeys.join(QStringLiteral(" and "));
    if (!m_settingsFileFound)
        // Looked for in several folders (SettingsSearch; man tapfit lists them).
        return QStringLiteral("No target: %1 not found (TargetItem %2 needed)")
            .arg(settingsFileName(), keys);
    return QStringLiteral("No target: %1 has no non-zero TargetItem %2")
        .arg(settingsFileName(), keys);
}

void parameter::reload(const QString &iniPath)
{
    setDefaults();
    // QSettings keeps a file it has read in a process-wide cache and trusts
    // it while size and time stamp match, which a quick rewrite of the same
    // size does not change. A fresh copy is always read from disk.
    QTemporaryDir fresh;
    const QString copy = fresh.filePath(settingsFileName());
    if (fresh.isValid() && QFileInfo(iniPath).isFile() && QFile::copy(iniPath, copy))
        readSettings(iniPath, copy);
    else
        readSettings(iniPath, iniPath);
}

void parameter::setScreenSize(double width, double height)
{
    m_screenW = width;
    m_screenH = height;
}
