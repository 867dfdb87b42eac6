/*
 * Finds and reads the settings file when the store is first used, checks each value as it is read,
 * and turns whatever was unusable into a one-line message for the calibration screen. readSettings
 * is the single reader behind both the constructor and reload, and it fills the lists that
 * targetProblem and flagProblem put into words. The screen size arrives separately, through
 * initial or setScreenSize. Until one of those has run, width and height are 0, so scaled values
 * and the ring-based outlier limit come out as 0.
 */
#include "tapfit_base/parameter.h"

#include "tapfit_base/SettingsSearch.h"
#include "tapfit_base/TargetRing.h"

#include "tapfit_base/TapfitLog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>

#include <cmath>

parameter *parameter::instance()
{
    // Built on the first call, so the search for the file happens then: the environment and any
    // replaced system folders must be set before it.
    static parameter store;
    return &store;
}

parameter::parameter()
{
    const SettingsSearch search = SettingsSearch::fromEnvironment();
    m_searchedFolders = search.folders();
    const QString path = search.find(settingsFileName());
    readSettings(path, path);
}

void parameter::readSettings(const QString &iniPath, const QString &readPath)
{
    // iniPath is the path reported to callers, readPath the file parsed. They differ only when
    // reload parses a copy.
    m_settingsPath = iniPath;
    m_settingsFileFound = QFileInfo(iniPath).isFile();

    // Read only: tapfit never writes this file.
    const QSettings ini(readPath, QSettings::IniFormat);
    // The lambdas below append to these lists, so a second read must start with them empty.
    m_badValues.clear();
    m_missingTargetKeys.clear();
    m_badFlags.clear();

    // A target division below 3 puts the outer targets off the screen (0 or
    // less) or all three columns on one line (2): no usable target.
    const auto division = [&](const char *key) {
        const QString name = QStringLiteral("TargetItem/") + QLatin1String(key);
        const QVariant v = ini.value(name, QVariant());
        bool ok = false;
        // The whole text must be a number: "2.5", "ten" and the empty text of a missing key all
        // leave ok false.
        const int value = v.toString().trimmed().toInt(&ok);
        if (ok && value >= kMinTargetDivision)
            return value;
        // Each rejected key lands here, but only a non-zero whole number is also quoted as bad:
        // TARGET_X=2 goes in both lists, TARGET_X=0 in this one alone.
        m_missingTargetKeys << QLatin1String(key);
        if (ok && value != 0)
            m_badValues << QLatin1String(key) + QLatin1Char('=') + v.toString();
        return 0;
    };
    m_file.targetXDivision = division("TARGET_X");
    m_file.targetYDivision = division("TARGET_Y");

    // A missing flag reads as 0; a value that is not a whole number (a word,
    // a fraction, one beyond the integer range) makes that flag untrustworthy:
    // it is not written, the other two are.
    const auto flag = [&](const char *key, Flag which) {
        const QString name = QStringLiteral("COAItem/") + QLatin1String(key);
        const QVariant v = ini.value(name, QVariant());
        // Set afresh because a file read earlier may have cleared it. A missing key stays usable
        // and reads as false.
        m_flagUsable[which] = true;
        if (!v.isValid())
            return false;
        bool ok = false;
        const int value = v.toString().trimmed().toInt(&ok);
        if (!ok) {
            m_flagUsable[which] = false;
            m_badFlags << QLatin1String(key) + QLatin1Char('=') + v.toString();
            return false;
        }
        return value != 0;
    };
    // Pixel limits: a missing, negative or unreadable value keeps the default.
    const auto limit = [&](const char *key, double fallback) {
        bool ok = false;
        const double v = ini.value(QStringLiteral("TargetItem/") + QLatin1String(key), QVariant())
                             .toString().trimmed().toDouble(&ok);
        return ok && std::isfinite(v) && v >= 0 ? v : fallback;
    };
    m_file.outlierPx = limit("OUTLIER_PX", -1);
    m_file.verifyMaxPx = limit("VERIFY_MAX_PX", kDefaultVerifyMaxPx);

    m_file.screen = ini.value(QStringLiteral("Display/screen"), QVariant()).toString().trimmed();

    // This order is also the order in which bad flags are named in the message.
    m_file.swap = flag("swap", SwapFlag);
    m_file.invx = flag("invx", InvxFlag);
    m_file.invy = flag("invy", InvyFlag);
}

void parameter::initial(const TouchMonitor &monitor)
{
    m_monitor = monitor;
    // logicalW and logicalH divide by the ratio, so it must stay above 0.
    m_pixelRatio = monitor.pixelRatio() > 0 ? monitor.pixelRatio() : 1;
    m_screenH = monitor.deviceHeight();
    m_screenW = monitor.deviceWidth();
    qCDebug(lcTapfit) << "screenH" << m_screenH;
    qCDebug(lcTapfit) << "screenW" << m_screenW;
    if (m_pixelRatio != 1)
        qCDebug(lcTapfit) << "pixel ratio" << m_pixelRatio;
}

void parameter::initial()
{
    const QDesktopWidget *desktop = QApplication::desktop();
    TouchMonitor plain = TouchMonitor::plain(desktop->width(), desktop->height());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        plain = TouchMonitor::plain(desktop->width(), desktop->height(), screen->physicalSize(),
                                    screen->devicePixelRatio());
    initial(plain);
}

double parameter::outlierPx() const
{
    // Worked out on each call, so it follows a later change of screen size: a height of 1080 gives
    // 27.
    return m_file.outlierPx >= 0 ? m_file.outlierPx : TargetRing::radius(m_screenH);
}

double parameter::scaled(int v)
{
    const parameter *p = instance();
    // At a width of 1920 a pen of 3 gives 3 * 4.017 = 12.05, so 12.
    return std::floor(v * (p->logicalW() / p->m_layout.scaleBase));
}

QString parameter::targetProblem() const
{
    // A target problem hides a flag problem; flags are mentioned only once both divisions are
    // usable.
    if (targetSet())
        return flagProblem();
    const QString keys = m_missingTargetKeys.join(QStringLiteral(" and "));
    if (!m_settingsFileFound)
        return QStringLiteral("No target: %1 not found in %2 (TargetItem %3 needed)")
            .arg(settingsFileName(), m_searchedFolders.join(QStringLiteral(", ")), keys);
    if (!m_badValues.isEmpty())
        return QStringLiteral("No target: %1 holds %2; TargetItem %3 must be a whole number of %4 or more")
            .arg(settingsFileName(), m_badValues.join(QStringLiteral(", ")), keys)
            .arg(kMinTargetDivision);
    return QStringLiteral("No target: %1 has no non-zero TargetItem %2")
        .arg(settingsFileName(), keys);
}

QString parameter::flagProblem() const
{
    if (flagsUsable())
        return QString();
    QStringList keys;
    // "swap=yes" becomes "swap".
    for (const QString &bad : m_badFlags)
        keys << bad.section(QLatin1Char('='), 0, 0);
    return QStringLiteral("%1 holds %2: COAItem values must be whole numbers; %3 not written, the controller keeps its own")
        .arg(settingsFileName(), m_badFlags.join(QStringLiteral(", ")), keys.join(QStringLiteral(" and ")));
}

void parameter::reload(const QString &iniPath)
{
    m_layout = Layout();
    m_file = FileValues();
    m_searchedFolders = QStringList{QFileInfo(iniPath).path()};
    // QSettings keeps a file it has read in a process-wide cache and trusts
    // it while size and time stamp match, which a quick rewrite of the same
    // size does not change. A fresh copy is always read from disk.
    QTemporaryDir fresh;
    // The copy lives in fresh, which is deleted on return, after readSettings has finished with
    // it.
    const QString copy = fresh.filePath(settingsFileName());
    if (fresh.isValid() && QFileInfo(iniPath).isFile() && QFile::copy(iniPath, copy))
        readSettings(iniPath, copy);
    else
        readSettings(iniPath, iniPath);
}

void parameter::setScreenSize(double width, double height, double pixelRatio)
{
    m_monitor = TouchMonitor::plain(width, height, QSizeF(), pixelRatio);
    m_pixelRatio = pixelRatio > 0 ? pixelRatio : 1;
    // Width and height come in logical pixels: 960 at a ratio of 2 is stored as 1920.
    m_screenW = width * m_pixelRatio;
    m_screenH = height * m_pixelRatio;
}
