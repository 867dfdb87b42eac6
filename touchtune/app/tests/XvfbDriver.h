// Driving a program's windows under a private Xvfb with xdotool, and
// knowing where touchtune's widgets lie. Shared by the end-to-end tests and
// the window benchmark.
#pragma once

#include "ui_MainDialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QTabBar>
#include <QThread>

namespace xvfb {

// Runs a private X server and drives another process's windows on it, with one xdotool run per
// query or action. A caller starts an XServer and points gServer at it first, because xdotool()
// takes DISPLAY from there. A process id and a title then give a window id, the id gives a
// rectangle, and clicks and keys go to places worked out from it. Pictures come from this
// process's own primary screen, so they show those windows only when this process is connected to
// the same display. FormMap lays the form out again locally to tell where inside the window a
// widget lies.
inline bool haveTools()
{
    return !QStandardPaths::findExecutable("Xvfb").isEmpty() && !QStandardPaths::findExecutable("xdotool").isEmpty();
}

// An X server of its own; the server picks a free display.
class XServer
{
public:
    bool start()
    {
        m_proc.setProgram(QStringLiteral("Xvfb"));
        // With -displayfd 1 the server prints the display number it chose on standard output,
        // where the loop below reads it.
        m_proc.setArguments({"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
        m_proc.setStandardErrorFile(QProcess::nullDevice());
        m_proc.start();
        if (!m_proc.waitForStarted(10000))
            return false;
        QElapsedTimer clock;
        clock.start();
        // The number is complete once its line end has come. A server that stays silent for 20 s
        // leaves an empty line, which toInt() rejects.
        while (!m_proc.canReadLine() && clock.elapsed() < 20000)
            m_proc.waitForReadyRead(500);
        bool ok = false;
        const int number = QString::fromLatin1(m_proc.readLine()).trimmed().toInt(&ok);
        if (!ok)
            return false;
        m_display = QStringLiteral(":%1").arg(number);
        return true;
    }
    ~XServer()
    {
        // terminate() lets the server shut down by itself within 5 s; QProcess's destructor kills
        // one that still runs.
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.terminate();
            m_proc.waitForFinished(5000);
        }
    }
    QString display() const { return m_display; }

private:
    QProcess m_proc;
    QString m_display;
};

// Must point at a started server before the first xdotool() call; the pointer does not own it.
inline XServer *gServer = nullptr;

// Blocks until xdotool ends, for up to 20 s. `exitCode` becomes -1 after a crash, and the output
// comes back without its trailing line end.
inline QString xdotool(const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", gServer->display());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(20000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The visible windows of a process with a title, by id.
inline QStringList windows(qint64 pid, const QString &title)
{
    // --all asks for a match of both pid and name. The title is escaped and anchored, so "Undo"
    // does not find a window called "Undo failed".
    const QString out = xdotool({"search", "--all", "--onlyvisible", "--pid", QString::number(pid), "--name",
                                 "^" + QRegularExpression::escape(title) + "$"});
    // Splitting an empty text would give a list with one empty id, which waitForWindow() would
    // take for a window.
    return out.isEmpty() ? QStringList() : out.split('\n');
}

inline QString waitForWindow(qint64 pid, const QString &title, int timeoutMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        const QStringList found = windows(pid, title);
        if (!found.isEmpty())
            return found.first();
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return QString();
}

inline QRect windowGeometry(const QString &id)
{
    QRect r;
    for (const QString &line : xdotool({"getwindowgeometry", "--shell", id}).split('\n')) {
        const QStringList kv = line.split('=');
        if (kv.size() != 2)
            continue;
        const int v = kv[1].toInt();
        // moveLeft() keeps the size and setWidth() keeps the left edge: X=100 and WIDTH=309 give
        // columns 100 to 408.
        if (kv[0] == "X")
            r.moveLeft(v);
        else if (kv[0] == "Y")
            r.moveTop(v);
        else if (kv[0] == "WIDTH")
            r.setWidth(v);
        else if (kv[0] == "HEIGHT")
            r.setHeight(v);
    }
    return r;
}

inline void clickAt(const QPoint &p)
{
    xdotool({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
}

inline void pressKey(const QString &window, const QString &key)
{
    // The key goes to the focused window, so the focus change must be complete before it is sent;
    // --sync waits for that.
    xdotool({"windowfocus", "--sync", window});
    xdotool({"key", key});
}

inline QImage grab(const QRect &area)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

inline int greenPixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Green must lead both other channels by more than 40: (0,128,0) counts, the grey
            // (120,128,120) does not.
            n += c.green() > c.red() + 40 && c.green() > c.blue() + 40;
        }
    return n;
}

// Waits until the area shows more than a plain fill (a window has painted).
inline bool waitForPainted(const QRect &area, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        const QImage image = grab(area);
        QSet<QRgb> colours;
        // Every second pixel in both directions is enough, and the scan stops at the fourth
        // colour.
        for (int y = 0; y < image.height() && colours.size() < 4; y += 2)
            for (int x = 0; x < image.width() && colours.size() < 4; x += 2)
                colours.insert(image.pixel(x, y));
        if (colours.size() >= 4)
            return true;
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return false;
}

inline void screenshot(const QString &name)
{
    const QString folder = qEnvironmentVariable("TOUCHTUNE_SHOTS");
    if (!folder.isEmpty())
        QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(folder).filePath(name + ".png"));
}

// Where the form's widgets lie inside the dialog, as touchtune lays it out.
struct FormMap
{
    FormMap()
    {
        // Lets show() run the layouts without putting a window on the screen, so the rectangles
        // below are final.
        dialog.setAttribute(Qt::WA_DontShowOnScreen);
        ui.setupUi(&dialog);
        dialog.show();
        QCoreApplication::processEvents();
    }
    QRect rect(QWidget *w) const { return QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size()); }
    QPoint aboutTab() const
    {
        QTabBar *bar = ui.tabWidget->tabBar();
        return bar->mapTo(&dialog, bar->tabRect(1).center());
    }
    QPoint settingsTab() const
    {
        QTabBar *bar = ui.tabWidget->tabBar();
        return bar->mapTo(&dialog, bar->tabRect(0).center());
    }
    QDialog dialog;
    Ui::MainDialog ui;
};

// The children of a process (by parent id).
inline QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> found;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 candidate = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(stat.readAll());
        // The program name stands in parentheses and may itself hold spaces or parentheses, so
        // fields are counted from the last one: "12 (a b) S 7" leaves "S", "7", and the second is
        // the parent.
        const QStringList after = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1 && after[1].toLongLong() == pid)
            found << candidate;
    }
    return found;
}

} // namespace xvfb
