// The real tapfit as a process against an emulator, left every way that
// skips the menu: kill -9 (the next start and padctl see the journal),
// SIGTERM, SIGINT and SIGHUP (handled like BYE: the controller is put back
// first and the last line says what it holds). tapfit runs from a folder of
// its own whose settings flip two orientation flags, so a restore that
// forgets the flags shows.
#include "PadsimFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

class TestExitPaths : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void killedRunIsRepairedAtNextStart();
    void signalLeavesAsBye_data();
    void signalLeavesAsBye();

private:
    void startTapfit();
    bool waitForOutput(const QByteArray &text, int timeoutMs = 20000);
    QString padctl(const QStringList &args, int *rc);
    QStringList journals() const;
    QString flags() const { return QString::fromLatin1(m_sim.peek("M", 0xC23C, 1).toHex() + m_sim.peek("M", 0xC246, 2).toHex()); }

    QTemporaryDir m_programs;
    std::unique_ptr<QTemporaryDir> m_state;
    std::unique_ptr<QTemporaryDir> m_runtime;
    PadsimFixture m_sim;
    std::unique_ptr<QProcess> m_tapfit;
    QByteArray m_out;
};

void TestExitPaths::initTestCase()
{
    // tapfit reads its settings beside itself: a copy with its library and
    // solver, and settings that set swap and invx.
    const QDir bin(qEnvironmentVariable("PAD_BIN_DIR"));
    for (const QString &name : bin.entryList({"tapfit", "calsolve", "libpadlink.so*"}, QDir::Files | QDir::System)) {
        const QFileInfo info(bin.filePath(name));
        const QString to = m_programs.filePath(name);
        if (info.isSymLink())
            QVERIFY(QFile::link(info.symLinkTarget().section('/', -1), to));
        else
            QVERIFY2(QFile::copy(info.filePath(), to), qPrintable(name));
    }
    QFile ini(m_programs.filePath("PJT_Setting.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[TargetItem]\nTARGET_X=10\nTARGET_Y=10\n[COAItem]\nswap=1\ninvx=1\ninvy=0\n");
}

void TestExitPaths::init()
{
    m_state.reset(new QTemporaryDir);
    m_runtime.reset(new QTemporaryDir);
    m_out.clear();
    PadsimFixture::Options o;
    o.screen = "1920x1080";
    o.extraArgs << "--reset-delay-ms" << "50";
    QVERIFY2(m_sim.start(o), "padsim did not start");
}

void TestExitPaths::cleanup()
{
    if (m_tapfit && m_tapfit->state() != QProcess::NotRunning) {
        m_tapfit->kill();
        m_tapfit->waitForFinished();
    }
    m_tapfit.reset();
    m_sim.stop();
}

void TestExitPaths::startTapfit()
{
    m_out.clear();
    m_tapfit.reset(new QProcess);
    QProcessEnvironment env = m_sim.environment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_STATE_HOME", m_state->path());
    env.insert("XDG_RUNTIME_DIR", m_runtime->path());
    m_tapfit->setProcessEnvironment(env);
    m_tapfit->setWorkingDirectory(m_sim.workDir());
    m_tapfit->setProcessChannelMode(QProcess::MergedChannels);
    m_tapfit->start(m_programs.filePath("tapfit"), QStringList());
    QVERIFY(m_tapfit->waitForStarted());
}

bool TestExitPaths::waitForOutput(const QByteArray &text, int timeoutMs)
{
    return PadsimFixture::waitFor([&] {
        m_tapfit->waitForReadyRead(50);
        m_out += m_tapfit->readAll();
        return m_out.contains(text);
    }, timeoutMs);
}

QString TestExitPaths::padctl(const QStringList &args, int *rc)
{
    QProcess p;
    QProcessEnvironment env = m_sim.environment();
    env.insert("XDG_STATE_HOME", m_state->path());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(m_sim.workDir());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(qEnvironmentVariable("PAD_BIN_DIR") + "/padctl", args);
    p.waitForFinished(60000);
    *rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAll());
}

QStringList TestExitPaths::journals() const
{
    return QDir(m_state->path() + "/padsuite/journal").entryList({"*.journal"}, QDir::Files);
}

void TestExitPaths::killedRunIsRepairedAtNextStart()
{
    // An earlier calibration, sent and kept in the history by padctl.
    QDir work(m_sim.workDir());
    QVERIFY(work.mkpath("output"));
    QFile result(work.filePath("output/result.txt"));
    QVERIFY(result.open(QIODevice::WriteOnly));
    result.write("1.02 0.01 5 -0.02 0.98 7.25 0.000001 -0.0000002\n");
    result.close();
    int rc = -1;
    QString out = padctl({"calibration", "load", result.fileName(), "--screen", "1920x1080"}, &rc);
    QVERIFY2(rc == 0, qPrintable(out));
    const QString earlier = m_sim.ctl({"calibration"});
    const QString flagsBefore = flags();
    QCOMPARE(flagsBefore, QString("000000"));

    startTapfit();
    QVERIFY2(waitForOutput("update sucess!"), m_out.constData());
    QCOMPARE(m_sim.ctl({"calibration"}), QString("1 0 0 0 1 0 0 0\n2"));
    QCOMPARE(flags(), QString("010100"));
    QCOMPARE(journals().size(), 1);
    m_tapfit->kill(); // SIGKILL: nothing of tapfit runs any more
    QVERIFY(m_tapfit->waitForFinished());

    // padctl info says so, names the command, and writes nothing.
    const qint64 commits = m_sim.counter("commits");
    const qint64 commands = m_sim.counter("commands");
    out = padctl({"info"}, &rc);
    QVERIFY2(rc == 0, qPrintable(out));
    QVERIFY2(out.contains(QRegularExpression("calibration: left neutral by an interrupted calibration at "
                                             "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ")),
             qPrintable(out));
    QVERIFY2(out.contains("padctl calibration repair"), qPrintable(out));
    QCOMPARE(m_sim.counter("commits"), commits);
    QCOMPARE(m_sim.counter("commands"), commands);
    QCOMPARE(m_sim.ctl({"calibration"}), QString("1 0 0 0 1 0 0 0\n2"));
    QCOMPARE(journals().size(), 1);

    // The next tapfit puts the earlier calibration and flags back first.
    startTapfit();
    QVERIFY2(waitForOutput("update sucess!"), m_out.constData());
    QVERIFY2(m_out.contains("the controller was left neutral by an interrupted calibration at "), m_out.constData());
    const QByteArray repaired = m_out.left(m_out.indexOf("update sucess!"));
    QVERIFY2(repaired.contains("the controller holds the restored calibration of "), m_out.constData());

    // SIGTERM now: handled like BYE, with the flags.
    ::kill(pid_t(m_tapfit->processId()), SIGTERM);
    QVERIFY(m_tapfit->waitForFinished(60000));
    m_out += m_tapfit->readAll();
    QCOMPARE(m_tapfit->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_tapfit->exitCode(), 128 + SIGTERM);
    const QByteArray last = m_out.trimmed().split('\n').last();
    QVERIFY2(last.startsWith("the controller holds the restored calibration of "), m_out.constData());
    QCOMPARE(m_sim.ctl({"calibration"}), earlier);
    QCOMPARE(flags(), flagsBefore);
    QCOMPARE(journals(), QStringList());
}

void TestExitPaths::signalLeavesAsBye_data()
{
    QTest::addColumn<int>("signo");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// First use: nothing to return to, so the controller keeps the neutral
// calibration and the run's flags, and the last line says so.
void TestExitPaths::signalLeavesAsBye()
{
    QFETCH(int, signo);
    startTapfit();
    QVERIFY2(waitForOutput("update sucess!"), m_out.constData());
    QCOMPARE(journals().size(), 1);
    ::kill(pid_t(m_tapfit->processId()), signo);
    QVERIFY(m_tapfit->waitForFinished(60000));
    m_out += m_tapfit->readAll();
    QCOMPARE(m_tapfit->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_tapfit->exitCode(), 128 + signo);
    QVERIFY2(m_out.contains("received: leaving as with BYE"), m_out.constData());
    QVERIFY2(m_out.trimmed().endsWith("the controller holds the neutral calibration: touches are not corrected "
                                      "(no earlier calibration of this controller is known)"),
             m_out.constData());
    QCOMPARE(m_sim.ctl({"calibration"}), QString("1 0 0 0 1 0 0 0\n2"));
    QCOMPARE(flags(), QString("010100"));
    QCOMPARE(journals(), QStringList());
}

QTEST_GUILESS_MAIN(TestExitPaths)
#include "tst_exit_paths.moc"
