// The real tapfit against a private emulator, for the window tests that
// drive it with xdotool: the emulator with its screen and panel, tapfit
// started in the emulator's work folder with its own runtime and state
// folders, its output collected while the test waits, where the panel
// reports a finger, the work files, EXIT held and the write-back's box
// answered. The test process is a client of xvfb::gServer.
#pragma once

#include "PadsimFixture.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class TapfitRun
{
public:
    TapfitRun() = default;
    ~TapfitRun();
    TapfitRun(const TapfitRun &) = delete;
    TapfitRun &operator=(const TapfitRun &) = delete;

    // A fresh emulator (tapfit and the last one ended first) of the screen
    // "WxH", the panel set by `ctl` commands ({"panel", "scale", ...}) and
    // the work folder's pattern/ and output/ made. On false, error() says
    // why.
    bool startSim(const QString &screen, const QList<QStringList> &panel);
    QString error() const { return m_error; }

    // tapfit's environment on the private X server, with its own runtime
    // folder.
    QProcessEnvironment xEnvironment() const;
    // tapfit --mouse-touch `args` in the work folder, its output merged, in
    // `env` with its own state folder (nothing of the user's is touched).
    bool startTapfit(QProcessEnvironment env, const QStringList &args = {});
    // tapfit killed, the emulator stopped, the output forgotten.
    void stop();

    PadsimFixture &sim() { return m_sim; }
    QProcess &tapfit() { return *m_tapfit; }
    // What tapfit has written so far (standard output and errors).
    const QByteArray &out() const { return m_out; }
    // Takes in what tapfit has written since.
    void collect();

    // xvfb::waitFor, collecting tapfit's output meanwhile.
    bool waitFor(const std::function<bool()> &done, int timeoutMs);
    // Until tapfit has written `text` at least `times` times.
    bool waitForOutput(const QByteArray &text, int timeoutMs, int times = 1);
    // tapfit's visible X windows, by id.
    QStringList windows() const;

    // Where the panel reports a finger at the screen pixel (x, y): through
    // the calibration it holds, or raw.
    QPointF reportedF(double x, double y, bool calibrated = true) const;
    QPoint reported(int x, int y, bool calibrated = true) const { return reportedF(x, y, calibrated).toPoint(); }

    QString workPath(const QString &file) const;
    // A work file's text; empty when it cannot be read.
    QString readWork(const QString &file) const;
    QStringList values(const QString &file) const;
    // How many values a work file holds; -1 while it does not exist.
    int countValues(const QString &file) const;

    // The whole screen into $TAPFIT_SHOTS/<name>.png, when that is set.
    static void shot(const QString &name);

    // The nine targets of an area of `size` at `origin` on the X screen, a
    // tenth of it from its edges: a touch to begin, then each clicked where
    // the panel reports a finger on it (`clicked` gets those points) and
    // waited for. Empty, or what went wrong.
    QString touchTargets(const QSize &size, const QPoint &origin, QList<QPoint> *clicked = nullptr);

    // The screen takes a touch on the frame that sees it, as a finger held
    // for a moment: pressed on EXIT and held until the write-back has begun
    // (the menu, its box or the solver's figures show), then released at
    // `away`, where the box the write-back opens cannot take the release as
    // a click on OK. On a loaded machine no frame may have come while it
    // was held: pressed again, as a user would, only then.
    void holdExit(const QPoint &exit, const QPoint &away);
    // The write-back's message box, by id; empty when none shows in time.
    QString waitForBox(int timeoutMs);
    // Return until the box has gone (a key sent while it takes the focus
    // can be lost); never once it has gone, where a late key would land on
    // whatever has the focus next.
    bool answerBox(const QString &box);

private:
    QTemporaryDir m_runtime;
    QTemporaryDir m_state;
    PadsimFixture m_sim;
    std::unique_ptr<QProcess> m_tapfit;
    QByteArray m_out;
    QString m_error;
};
