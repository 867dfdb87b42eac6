// Test fixture: one private controller emulator per test.
//
// Starts `padsim serve` in a fresh temporary directory with its own socket
// (EmulatorProcess), so tests run in parallel and leave nothing behind;
// drives it with `padsim ctl`. The emulator binary comes from PADSIM_BIN
// (set by CTest).
#pragma once

#include "EmulatorProcess.h"

#include <QProcessEnvironment>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

class PadsimFixture
{
public:
    struct Options
    {
        int type = 1;            // 1 master, 2 master + 1 slave, 3 master + 4 slaves
        QString image;           // master image file, empty for the built-in one
        QString screen;          // "WxH", empty for the default
        QStringList extraArgs;   // further `serve` arguments
    };

    PadsimFixture() = default;
    ~PadsimFixture();
    PadsimFixture(const PadsimFixture &) = delete;
    PadsimFixture &operator=(const PadsimFixture &) = delete;

    // Starts the emulator and waits until its socket accepts connections.
    bool start(const Options &options);
    bool start() { return start(Options()); }
    // SIGTERM, then wait; the socket is gone afterwards.
    void stop();
    bool isRunning() const;

    QString socketPath() const;
    QString stateDir() const;
    // A scratch folder the test may use as a working directory.
    QString workDir() const;

    // Runs `padsim ctl --socket <path> args...`; returns its standard output
    // (trimmed). exitCode receives the status (-1 when it could not run).
    QString ctl(const QStringList &args, int *exitCode = nullptr) const;

    // `ctl status` as key -> value ("plugged" -> "yes", "requests" -> "12");
    // empty when the emulator does not answer.
    QMap<QString, QString> status() const;
    // One value of `ctl status`; empty when absent.
    QString status(const QString &key) const;
    // A counter of `ctl status` ("requests", "reads", "commits", ...); -1
    // when absent.
    qint64 counter(const QString &key) const;

    // `length` bytes of a chip's memory from `offset` (chip "M", "S0".."S3"),
    // read through `ctl peek`; empty when the emulator refuses.
    QByteArray peek(const QString &chip, int offset, int length) const;

    // The process environment with PADLINK_EMULATOR pointing at this emulator.
    QProcessEnvironment environment() const;
    // Sets PADLINK_EMULATOR in this process (for in-process padlink calls).
    void exportToThisProcess() const;

    // Waits until the socket path exists (true) or the timeout passes.
    bool waitForSocket(bool present, int timeoutMs = 5000) const;

    // Polls `condition` until it holds (true) or `timeoutMs` passes (false).
    static bool waitFor(const std::function<bool()> &condition, int timeoutMs = 10000);

    static QString padsimBinary();
    static QString binDir();

    // The tools started by this process (and padlink in it) give up waiting
    // for a controller back from its reset after 300 ms, not 5 s: the
    // emulator answers within milliseconds, so only the runs where it never
    // does would wait, and those are the ones the tests provoke.
    static void useShortReadyTimeout();

    // What the emulator printed, for failure messages.
    QString log() const;

private:
    padtest::EmulatorProcess m_emulator;
};
