/*
 * Runs one emulator process for a test and translates between Qt types and the standard ones its
 * process helpers use. Queries go through ctl(), which starts a separate client process each time;
 * status(), counter() and peek() parse its text, so start() has to succeed before they can deliver
 * anything. environment() and exportToThisProcess() pass the socket path on to the code under
 * test.
 */
#include "PadsimFixture.h"

#include "ProcessRunner.h"
#include "WaitFor.h"
#include "identity.h"


PadsimFixture::~PadsimFixture()
{
    stop();
}

QString PadsimFixture::padsimBinary()
{
    return QString::fromStdString(padtest::EmulatorProcess::binary((binDir() + QStringLiteral("/padsim")).toStdString()));
}

QString PadsimFixture::binDir()
{
    return qEnvironmentVariable("PAD_BIN_DIR");
}

// An empty image or screen adds no argument, which leaves the choice to the defaults of serve.
// Extra arguments come last.
bool PadsimFixture::start(const Options &options)
{
    std::vector<std::string> args{"--type", std::to_string(options.type)};
    if (!options.image.isEmpty())
        args.insert(args.end(), {"--image", options.image.toStdString()});
    if (!options.screen.isEmpty())
        args.insert(args.end(), {"--screen", options.screen.toStdString()});
    for (const QString &a : options.extraArgs)
        args.push_back(a.toStdString());
    return m_emulator.start(padsimBinary().toStdString(), args);
}

void PadsimFixture::stop()
{
    m_emulator.stop();
}

bool PadsimFixture::isRunning() const
{
    return m_emulator.isRunning();
}

QString PadsimFixture::socketPath() const
{
    return QString::fromStdString(m_emulator.socketPath());
}

QString PadsimFixture::stateDir() const
{
    return QString::fromStdString(m_emulator.stateDir());
}

QString PadsimFixture::workDir() const
{
    return QString::fromStdString(m_emulator.workDir());
}

QString PadsimFixture::ctl(const QStringList &args, int *exitCode) const
{
    padtest::Command command;
    command.args = {padsimBinary().toStdString(), "ctl", "--socket", socketPath().toStdString()};
    for (const QString &a : args)
        command.args.push_back(a.toStdString());
    // Error output is kept out of the result, since status() and peek() parse this text.
    command.mergeErrors = false;
    const padtest::RunResult r = padtest::runProcess(command, 30000);
    if (exitCode)
        *exitCode = r.finished ? r.exitCode : -1;
    // A client that did not finish within 30 seconds yields no text and exit code -1. One that
    // finished with an error still returns what it printed.
    if (!r.finished)
        return QString();
    return QString::fromLocal8Bit(QByteArray::fromStdString(r.output)).trimmed();
}

QMap<QString, QString> PadsimFixture::status() const
{
    QMap<QString, QString> values;
    int rc = -1;
    const QString text = ctl({QStringLiteral("status")}, &rc);
    if (rc != 0)
        return values;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // Splits at the first space only, so a value may itself contain spaces. Lines without a
        // space, or starting with one, are skipped.
        const int space = line.indexOf(QLatin1Char(' '));
        if (space > 0)
            values.insert(line.left(space), line.mid(space + 1));
    }
    return values;
}

QString PadsimFixture::status(const QString &key) const
{
    return status().value(key);
}

// A value that is not a number, such as "yes", also gives -1. Each call queries the emulator anew,
// so two counters read in a row belong to different moments.
qint64 PadsimFixture::counter(const QString &key) const
{
    bool ok = false;
    const qint64 v = status(key).toLongLong(&ok);
    return ok ? v : -1;
}

bool PadsimFixture::waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    return padtest::waitFor(condition, timeoutMs, 5, padtest::WhileWaiting::HoldEvents);
}

QByteArray PadsimFixture::peek(const QString &chip, int offset, int length) const
{
    // ctl answers at most this many bytes at a time.
    constexpr int kPeekMax = 16384;
    QByteArray bytes;
    // Reading 40000 bytes takes three requests: 16384, 16384 and 7232. If one of them fails, the
    // bytes already read are dropped, so a caller never gets a partial result.
    for (int at = offset; at < offset + length; at += kPeekMax) {
        int rc = -1;
        const QString text = ctl({QStringLiteral("peek"), chip, QString::number(at),
                                  QString::number(qMin(kPeekMax, offset + length - at))},
                                 &rc);
        if (rc != 0)
            return QByteArray();
        bytes += QByteArray::fromHex(text.toLatin1());
    }
    return bytes;
}

// Changes only the returned copy, for child processes that are given it; this process keeps its
// own environment.
QProcessEnvironment PadsimFixture::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(padproto::kEmulatorVariable), socketPath());
    return env;
}

// Children inherit the variable only if they are started after this call.
void PadsimFixture::useShortReadyTimeout()
{
    qputenv("PADLINK_READY_TIMEOUT_MS", "300");
}

void PadsimFixture::exportToThisProcess() const
{
    qputenv(padproto::kEmulatorVariable, socketPath().toLocal8Bit());
}

bool PadsimFixture::waitForSocket(bool present, int timeoutMs) const
{
    return m_emulator.waitForSocket(present, timeoutMs);
}

QString PadsimFixture::log() const
{
    return QString::fromLocal8Bit(QByteArray::fromStdString(m_emulator.log()));
}
