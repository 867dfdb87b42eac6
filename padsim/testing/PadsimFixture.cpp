#include "PadsimFixture.h"

#include "identity.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

PadsimFixture::~PadsimFixture()
{
    stop();
}

QString PadsimFixture::padsimBinary()
{
    const QString fromEnv = qEnvironmentVariable("PADSIM_BIN");
    return fromEnv.isEmpty() ? binDir() + QStringLiteral("/padsim") : fromEnv;
}

QString PadsimFixture::binDir()
{
    return qEnvironmentVariable("PAD_BIN_DIR");
}

bool PadsimFixture::start(const Options &options)
{
    stop();
    // Short paths: a Unix socket path must fit in 108 bytes.
    m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/padsim-XXXXXX"));
    if (!m_dir->isValid())
        return false;
    QDir(m_dir->path()).mkpath(QStringLiteral("state"));
    QDir(m_dir->path()).mkpath(QStringLiteral("work"));

    QStringList args{QStringLiteral("serve"), QStringLiteral("--socket"), socketPath(),
                     QStringLiteral("--state"), stateDir(),
                     QStringLiteral("--type"), QString::number(options.type)};
    if (!options.image.isEmpty())
        args << QStringLiteral("--image") << options.image;
    if (!options.screen.isEmpty())
        args << QStringLiteral("--screen") << options.screen;
    args << options.extraArgs;

    m_proc = std::make_unique<QProcess>();
    m_proc->setProcessChannelMode(QProcess::MergedChannels);
    m_proc->start(padsimBinary(), args);
    if (!m_proc->waitForStarted(5000))
        return false;
    if (!waitForSocket(true, 10000)) {
        stop();
        return false;
    }
    return true;
}

void PadsimFixture::stop()
{
    if (m_proc) {
        if (m_proc->state() != QProcess::NotRunning) {
            m_proc->terminate();
            if (!m_proc->waitForFinished(5000)) {
                m_proc->kill();
                m_proc->waitForFinished(2000);
            }
        }
        m_proc.reset();
    }
    m_dir.reset();
}

bool PadsimFixture::isRunning() const
{
    return m_proc && m_proc->state() == QProcess::Running;
}

QString PadsimFixture::socketPath() const
{
    return m_dir ? m_dir->path() + QStringLiteral("/pad.sock") : QString();
}

QString PadsimFixture::stateDir() const
{
    return m_dir ? m_dir->path() + QStringLiteral("/state") : QString();
}

QString PadsimFixture::workDir() const
{
    return m_dir ? m_dir->path() + QStringLiteral("/work") : QString();
}

QString PadsimFixture::ctl(const QStringList &args, int *exitCode) const
{
    QProcess p;
    p.start(padsimBinary(), QStringList{QStringLiteral("ctl"), QStringLiteral("--socket"), socketPath()} + args);
    if (!p.waitForStarted(5000) || !p.waitForFinished(30000)) {
        if (exitCode)
            *exitCode = -1;
        p.kill();
        p.waitForFinished(1000);
        return QString();
    }
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

QMap<QString, QString> PadsimFixture::status() const
{
    QMap<QString, QString> values;
    int rc = -1;
    const QString text = ctl({QStringLiteral("status")}, &rc);
    if (rc != 0)
        return values;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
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

qint64 PadsimFixture::counter(const QString &key) const
{
    bool ok = false;
    const qint64 v = status(key).toLongLong(&ok);
    return ok ? v : -1;
}

bool PadsimFixture::waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QThread::msleep(5);
    }
    return true;
}

QByteArray PadsimFixture::peek(const QString &chip, int offset, int length) const
{
    // ctl answers at most this many bytes at a time.
    constexpr int kPeekMax = 16384;
    QByteArray bytes;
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

QProcessEnvironment PadsimFixture::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(padproto::kEmulatorVariable), socketPath());
    return env;
}

void PadsimFixture::exportToThisProcess() const
{
    qputenv(padproto::kEmulatorVariable, socketPath().toLocal8Bit());
}

bool PadsimFixture::waitForSocket(bool present, int timeoutMs) const
{
    return waitFor([&] { return QFileInfo::exists(socketPath()) == present || !isRunning(); }, timeoutMs) &&
           QFileInfo::exists(socketPath()) == present;
}

QString PadsimFixture::log() const
{
    return m_proc ? QString::fromLocal8Bit(m_proc->readAll()) : QString();
}
