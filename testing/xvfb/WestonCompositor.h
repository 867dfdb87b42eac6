// A private Wayland desktop inside the private Xvfb: weston with its X11
// backend draws its one output into an X window, and xdotool's pointer on
// that window reaches the Wayland clients one to one. Each compositor has a
// runtime folder of its own (mode 0700, where its socket lives), so tests
// run in parallel without sharing a socket name.
#pragma once

#include "XvfbDriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

namespace xvfb {

class WestonCompositor
{
public:
    static bool installed() { return !QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty(); }

    // Qt's Wayland platform plugin (qtwayland5), where Qt looks for it.
    static bool qtPluginInstalled()
    {
        const QDir platforms(QLibraryInfo::location(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
        return !platforms.entryList({QStringLiteral("libqwayland-*.so")}, QDir::Files).isEmpty();
    }

    // Starts weston on gServer with one output of `output` pixels and waits
    // until its socket is there and its output window is mapped. False with
    // error() when it cannot.
    bool start(const QSize &output)
    {
        if (!m_runtime.isValid()) {
            m_error = QStringLiteral("no temporary folder");
            return false;
        }
        // QTemporaryDir makes it 0700 already; Wayland insists on it.
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), gServer->display());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        m_proc.setProcessEnvironment(env);
        m_proc.setProgram(QStringLiteral("weston"));
        m_proc.setArguments({QStringLiteral("--backend=x11-backend.so"), QStringLiteral("--use-pixman"),
                             QStringLiteral("--width=%1").arg(output.width()),
                             QStringLiteral("--height=%1").arg(output.height()), QStringLiteral("--socket=") + kSocket,
                             QStringLiteral("--idle-time=0"), QStringLiteral("--no-config"),
                             QStringLiteral("--log=") + logPath()});
        // Its own lines go to the log; its clients' (the shell's) here.
        m_proc.setProcessChannelMode(QProcess::MergedChannels);
        m_proc.setStandardOutputFile(QDir(m_runtime.path()).filePath(QStringLiteral("clients.log")));
        m_proc.start();
        if (!m_proc.waitForStarted(10000)) {
            m_error = QStringLiteral("weston did not start: ") + m_proc.errorString();
            return false;
        }
        const QString socket = QDir(m_runtime.path()).filePath(kSocket);
        const bool up = waitFor([&] {
            if (m_proc.state() != QProcess::Running)
                return true;
            if (!QFileInfo::exists(socket))
                return false;
            // Weston names it only in _NET_WM_NAME, which --name misses.
            m_window = xdotool({"search", "--onlyvisible", "--class", "^Weston Compositor$"}).section('\n', 0, 0);
            return !m_window.isEmpty();
        }, 20000);
        if (!up || m_proc.state() != QProcess::Running) {
            m_error = QStringLiteral("weston did not come up:\n") + log();
            stop();
            return false;
        }
        return true;
    }

    // SIGTERM, then wait; true when weston has ended.
    bool stop()
    {
        if (m_proc.state() == QProcess::NotRunning)
            return true;
        m_proc.terminate();
        if (m_proc.waitForFinished(10000))
            return true;
        m_proc.kill();
        m_proc.waitForFinished(5000);
        return false;
    }

    ~WestonCompositor() { stop(); }

    QString error() const { return m_error; }
    QString log() const
    {
        QFile f(logPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }
    bool isRunning() const { return m_proc.state() == QProcess::Running; }

    // The X window weston draws its output into.
    QString outputWindow() const { return m_window; }
    // Where the output is on the X screen: a full-screen Wayland client's
    // pixel (x, y) is at its top left + (x, y).
    QRect outputGeometry() const { return windowGeometry(m_window); }

    // A Wayland client's environment: this compositor's socket through Qt's
    // Wayland plugin. DISPLAY stays, as the desktop's X server does.
    QProcessEnvironment clientEnvironment(QProcessEnvironment env) const
    {
        env.insert(QStringLiteral("DISPLAY"), gServer->display());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), kSocket);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        return env;
    }

private:
    static constexpr const char *kSocket = "wayland-test";

    QString logPath() const { return QDir(m_runtime.path()).filePath(QStringLiteral("weston.log")); }

    QTemporaryDir m_runtime;
    QProcess m_proc;
    QString m_window;
    QString m_error;
};

} // namespace xvfb
