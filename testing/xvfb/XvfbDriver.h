// Driving the real programs' windows under a private Xvfb (no window
// manager) with xdotool, for the end-to-end tests and the window benchmark.
// The test process is itself a client of the same X server (the xcb
// platform), so it can look at what the windows show.
#pragma once

#include "ProcessRunnerQt.h"
#include "WaitFor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QSize>
#include <QStandardPaths>
#include <QThread>

#include <functional>
#include <memory>

namespace xvfb {

inline bool haveTools()
{
    return !QStandardPaths::findExecutable("Xvfb").isEmpty() && !QStandardPaths::findExecutable("xdotool").isEmpty();
}

// An X server of its own; the server picks a free display.
class XServer
{
public:
    bool start(const QSize &screen)
    {
        m_proc.setProgram(QStringLiteral("Xvfb"));
        // No key repeat (-r): on a loaded machine xdotool's release can come
        // late, and the server's repeats then press the key again in
        // whatever window takes the focus next, even another run's box.
        m_proc.setArguments({"-displayfd", "1", "-screen", "0",
                             QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()), "-nolisten", "tcp",
                             "-r"});
        m_proc.setStandardErrorFile(QProcess::nullDevice());
        m_proc.start();
        if (!m_proc.waitForStarted(10000))
            return false;
        // It writes the display's number once it accepts clients.
        QElapsedTimer clock;
        clock.start();
        while (!m_proc.canReadLine() && m_proc.state() == QProcess::Running && clock.elapsed() < 20000)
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

inline XServer *gServer = nullptr;

// Before the Q(Gui)Application: starts a private server of the given size
// when Xvfb and xdotool are there, makes it gServer and this process its
// client. Null when it cannot (the tests then skip).
inline std::unique_ptr<XServer> startPrivateServer(const QSize &screen)
{
    if (!haveTools())
        return nullptr;
    auto server = std::make_unique<XServer>();
    if (!server->start(screen))
        return nullptr;
    gServer = server.get();
    qputenv("DISPLAY", gServer->display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    return server;
}

// A program's environment on the private server.
inline QProcessEnvironment environment(QProcessEnvironment env = QProcessEnvironment::systemEnvironment())
{
    env.insert("DISPLAY", gServer->display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    return env;
}

inline QString xdotool(const QStringList &args, int *exitCode = nullptr)
{
    static const QString program = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    padtest::Command command = padtest::qtCommand(program, args);
    command.env = {"DISPLAY=" + gServer->display().toStdString()};
    const padtest::RunResult r = padtest::runProcess(command, 20000);
    if (exitCode)
        *exitCode = r.finished ? r.exitCode : -1;
    return QString::fromUtf8(padtest::bytes(r.output)).trimmed();
}

inline QString exactTitle(const QString &title)
{
    return "^" + QRegularExpression::escape(title) + "$";
}

// The visible windows of a process with a title, by id.
inline QStringList windows(qint64 pid, const QString &title)
{
    const QString out = xdotool({"search", "--all", "--onlyvisible", "--pid", QString::number(pid), "--name",
                                 exactTitle(title)});
    return out.isEmpty() ? QStringList() : out.split('\n');
}

// The visible windows of any process with a title, by id.
inline QStringList windows(const QString &title)
{
    const QString out = xdotool({"search", "--onlyvisible", "--name", exactTitle(title)});
    return out.isEmpty() ? QStringList() : out.split('\n');
}

// Polls `done` every pollMs (events delivered meanwhile) until it holds or
// timeoutMs passes.
inline bool waitFor(const std::function<bool()> &done, int timeoutMs, int pollMs = 20)
{
    return padtest::waitFor(done, timeoutMs, pollMs, padtest::WhileWaiting::DeliverEvents);
}

// Waits until `busy` has stayed false for quietMs; false when limitMs
// passes first.
inline bool waitForQuiet(const std::function<bool()> &busy, int quietMs, int limitMs, int pollMs = 20)
{
    QElapsedTimer quiet;
    quiet.start();
    QElapsedTimer limit;
    limit.start();
    while (quiet.elapsed() < quietMs) {
        if (limit.elapsed() > limitMs)
            return false;
        if (busy())
            quiet.restart();
        QCoreApplication::processEvents();
        QThread::msleep(static_cast<unsigned long>(pollMs));
    }
    return true;
}

inline QString waitForWindow(qint64 pid, const QString &title, int timeoutMs = 60000)
{
    QString found;
    waitFor([&] {
        found = windows(pid, title).value(0);
        return !found.isEmpty();
    }, timeoutMs);
    return found;
}

inline QRect windowGeometry(const QString &id)
{
    QRect r;
    for (const QString &line : xdotool({"getwindowgeometry", "--shell", id}).split('\n')) {
        const QStringList kv = line.split('=');
        if (kv.size() != 2)
            continue;
        const int v = kv[1].toInt();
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
    xdotool({"windowfocus", "--sync", window});
    xdotool({"key", key});
}

inline QImage grab(const QRect &area = QRect())
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!area.isValid())
        return screen->grabWindow(0).toImage();
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

inline int greenPixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.green() > c.red() + 40 && c.green() > c.blue() + 40;
        }
    return n;
}

// Waits until the area shows more than a plain fill (a window has painted).
inline bool waitForPainted(const QRect &area, int timeoutMs = 20000)
{
    return waitFor([&] {
        const QImage image = grab(area);
        QSet<QRgb> colours;
        for (int y = 0; y < image.height() && colours.size() < 4; y += 2)
            for (int x = 0; x < image.width() && colours.size() < 4; x += 2)
                colours.insert(image.pixel(x, y));
        return colours.size() >= 4;
    }, timeoutMs);
}

// Waits until two grabs of the screen in a row are the same (the frame
// after the last input has been drawn).
inline bool waitForStill(int timeoutMs = 10000)
{
    QImage last = grab();
    return waitFor([&] {
        const QImage now = grab();
        const bool same = now == last;
        last = now;
        return same;
    }, timeoutMs);
}

// The whole screen into <folder>/<name>.png, once it is still; nothing
// when the folder is empty.
inline void screenshot(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return;
    waitForStill();
    grab().save(QDir(folder).filePath(name + ".png"));
}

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
        const QStringList after = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1 && after[1].toLongLong() == pid)
            found << candidate;
    }
    return found;
}

} // namespace xvfb
