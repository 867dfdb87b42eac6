// Writes that cannot be interleaved, stopped part-way unnoticed, or lose
// their backup: the real padctl and romwrite against the emulator, with
// the writer lock held by this test, two writers at once, a writer killed
// in the middle, an unusable backup store, and edited backups.
#include "PadsimFixture.h"
#include "ProcessRunnerQt.h"
#include "WaitFor.h"
#include "padstore/ControllerLock.h"
#include "padstore/ParamBackup.h"
#include "padstore/WriteRecord.h"

#include <QtTest>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QStringList kChips{"M", "S0", "S1", "S2", "S3"};
const QStringList kImages{"fw_M.bin", "fw_S0.bin", "fw_S1.bin", "fw_S2.bin", "fw_S3.bin"};
constexpr int kThresholdAt = 0x44D; // in the parameter block

struct Run
{
    int status = -100;
    QByteArray out;
    QByteArray err;
};

} // namespace

class TestPadctlWrites : public QObject
{
    Q_OBJECT

    PadsimFixture sim;
    std::unique_ptr<QTemporaryDir> home; // XDG_STATE_HOME and XDG_RUNTIME_DIR of every run

    QString stateHome() const { return home->path() + "/state"; }
    QString runtimeDir() const { return home->path() + "/run"; }

    QProcessEnvironment env() const
    {
        QProcessEnvironment e = sim.environment();
        e.insert("XDG_STATE_HOME", stateHome());
        e.insert("XDG_RUNTIME_DIR", runtimeDir());
        return e;
    }

    // This process as the programs see it, for the lock and the record.
    void exportEnv() const
    {
        sim.exportToThisProcess();
        qputenv("XDG_STATE_HOME", QFile::encodeName(stateHome()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir()));
    }

    Run run(const QString &program, const QStringList &args)
    {
        const padtest::RunResult p = padtest::runProcess(
            padtest::qtCommand(PadsimFixture::binDir() + "/" + program, args, env(), sim.workDir()), 120000);
        Run r;
        if (!p.finished)
            return r;
        r.status = p.crashed ? -100 : p.exitCode;
        r.out = padtest::bytes(p.output);
        r.err = padtest::bytes(p.errors);
        return r;
    }
    Run padctl(const QStringList &args) { return run("padctl", args); }

    // Started in the background, its output (stdout and stderr) into `file`.
    pid_t start(const QString &program, const QStringList &args, const QString &file)
    {
        padtest::Command c = padtest::qtCommand(PadsimFixture::binDir() + "/" + program, args, env(), sim.workDir());
        c.output = padtest::Command::Output::File;
        c.outputFile = QFile::encodeName(file).toStdString();
        return padtest::startProcess(c);
    }

    bool startSim(const QStringList &extra = {})
    {
        home = std::make_unique<QTemporaryDir>();
        QDir().mkpath(runtimeDir());
        QFile::setPermissions(runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        PadsimFixture::Options o;
        o.type = 3;
        o.extraArgs = extra;
        if (!sim.start(o))
            return false;
        exportEnv();
        return true;
    }

    QByteArray block(const QString &chip) { return sim.peek(chip, 0xC000, 4096); }
    QList<int> thresholds()
    {
        QList<int> t;
        for (const QString &c : kChips)
            t << int(std::uint8_t(sim.peek(c, 0xC000 + kThresholdAt, 1).at(0)));
        return t;
    }
    static QList<int> all(int v) { return QList<int>{v, v, v, v, v}; }

    QString recordPath() const
    {
        return QString::fromStdString(padstore::WriteRecordFile::userDefault(nullptr).path());
    }
    QString lockPath() const { return QString::fromStdString(padstore::ControllerLock::lockPath(nullptr)); }

    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Images holding each chip's block as it is now (what romgrab dumps,
    // at the block's place).
    void writeImages(const QList<QByteArray> &blocks)
    {
        for (int i = 0; i < blocks.size(); ++i) {
            QByteArray image(0x10000, '\xff');
            image.replace(0xC000, 4096, blocks[i]);
            QFile f(sim.workDir() + "/" + kImages[i]);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(image);
        }
    }
    QList<QByteArray> blocks()
    {
        QList<QByteArray> b;
        for (const QString &c : kChips)
            b << block(c);
        return b;
    }

    QString writeBackup(const QString &name, const QList<QByteArray> &bl)
    {
        padstore::ParamBackup b;
        b.time = "2026-12-16T12:00:00Z";
        b.id = padstore::ControllerIdentity{3, 5, "291"};
        for (int i = 0; i < bl.size(); ++i)
            b.blocks.push_back(padstore::ChipBlock{kChips[i].toStdString(), {bl[i].begin(), bl[i].end()}});
        const QString path = sim.workDir() + "/" + name;
        std::string error;
        if (!padstore::writeBackupFile(path.toStdString(), b, true, &error))
            qWarning("%s", error.c_str());
        return path;
    }

    static QString backupLine(const QByteArray &out)
    {
        for (const QByteArray &line : out.split('\n'))
            if (line.startsWith("backup: "))
                return QString::fromLocal8Bit(line.mid(8).trimmed());
        return QString();
    }

private slots:
    void cleanup()
    {
        sim.stop();
        home.reset();
    }

    void heldLockRefusesEveryWriterButNoReader();
    void twoWritersAtOnceNeverInterleave();
    void killedWriteIsNamedAndUndone();
    void romwriteStopsAtTheFirstFailedChip();
    void romwriteSkipsUnchangedBlocks();
    void romwriteConfirmsAResetWhoseAnswerIsLost();
    void restoreChecksABackupLikeAnImage_data();
    void restoreChecksABackupLikeAnImage();
    void restoreOfRomwritesBackupAfterForce();
    void recoveryGoesOnWithoutBackup();
    void symlinkedHistoryIsNamed();
    void emulatorServesManyClients();
    void hugeThresholdIsRefusedNotAUsageError();
};

// A writer holding the lock keeps every other writer out for a bounded
// wait, then they refuse naming it; reads go on.
void TestPadctlWrites::heldLockRefusesEveryWriterButNoReader()
{
    QVERIFY(startSim());
    const QList<int> before = thresholds();
    const QList<QByteArray> current = blocks();
    writeImages(current);
    {
        padstore::ControllerLock lock;
        std::string why;
        QVERIFY2(lock.acquire("lock-holder", &why, 0), why.c_str());
        const QString holder = QString("lock-holder (pid %1)").arg(::getpid());

        const Run t = padctl({"threshold", "14"});
        QCOMPARE(t.status, 6);
        QVERIFY2(t.err.contains(holder.toUtf8()), t.err.constData());
        QVERIFY2(t.err.contains("nothing written"), t.err.constData());

        const Run restore = padctl({"restore", writeBackup("same.padbak", current)});
        QCOMPARE(restore.status, 6);

        QByteArray image = readFile(sim.workDir() + "/fw_M.bin");
        image[0xC000 + kThresholdAt] = char(17);
        QFile f(sim.workDir() + "/fw_M.bin");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(image);
        f.close();
        const Run rw = run("romwrite", {"fw_M.bin"});
        QCOMPARE(rw.status, 255);
        QVERIFY2(rw.out.contains(holder.toUtf8()), rw.out.constData());

        QCOMPARE(thresholds(), before);
        const Run info = padctl({"info"});
        QCOMPARE(info.status, 0);
        QVERIFY2(info.out.contains("is writing into the controller now"), info.out.constData());
    }
    const Run t = padctl({"threshold", "14"});
    QVERIFY2(t.status == 0, t.err.constData());
    QCOMPARE(thresholds(), all(14));
}

// Two writers started together: the second waits for the first or refuses
// naming it; the chips end alike, never a mix of the two.
void TestPadctlWrites::twoWritersAtOnceNeverInterleave()
{
    QVERIFY(startSim({"--latency-us", "300"}));
    const QString firstOut = sim.workDir() + "/first.txt";
    const pid_t first = start("padctl", {"threshold", "12"}, firstOut);
    QVERIFY(first > 0);
    // Started once the first holds the lock.
    QVERIFY(padtest::waitFor([&] { return readFile(lockPath()).startsWith("padctl (pid"); }, 30000, 5,
                             padtest::WhileWaiting::HoldEvents));
    const Run second = padctl({"threshold", "14"});
    int firstStatus = -1;
    QVERIFY(padtest::waitForExit(first, 120000, &firstStatus));
    QCOMPARE(firstStatus, 0);
    if (second.status == 6) {
        QVERIFY2(second.err.contains(QString("padctl (pid %1)").arg(first).toUtf8()), second.err.constData());
        QCOMPARE(thresholds(), all(12));
    } else {
        QVERIFY2(second.status == 0, second.err.constData());
        QCOMPARE(thresholds(), all(14));
    }
    QCOMPARE(padctl({"info"}).status, 0);
}

// A write killed part-way: its backup line was out before the first byte,
// the lock is free at once, the next info says what happened and names
// the restore, delivery is on again, and the restore undoes it.
void TestPadctlWrites::killedWriteIsNamedAndUndone()
{
    QVERIFY(startSim({"--latency-us", "300"}));
    const QList<QByteArray> original = blocks();
    const QString out = sim.workDir() + "/killed.txt";
    const qint64 commits = sim.counter("commits");
    const pid_t writer = start("padctl", {"threshold", "20"}, out);
    QVERIFY(writer > 0);
    // Killed once the first chip took its block.
    QVERIFY(padtest::waitFor([&] { return sim.counter("commits") > commits; }, 60000, 2,
                             padtest::WhileWaiting::HoldEvents));
    ::kill(writer, SIGKILL);
    int status = 0;
    QVERIFY(padtest::waitForExit(writer, 10000, &status));

    const QString backup = backupLine(readFile(out));
    QVERIFY2(!backup.isEmpty(), readFile(out).constData());
    QVERIFY(QFileInfo::exists(backup));
    QVERIFY(QFileInfo::exists(recordPath()));

    const Run info = padctl({"info"});
    QCOMPARE(info.status, 5);
    QVERIFY2(info.out.contains("did not finish"), info.out.constData());
    QVERIFY2(info.out.contains(("padctl restore " + backup).toUtf8()), info.out.constData());
    QVERIFY2(info.out.contains("touch delivery"), info.out.constData());
    QCOMPARE(sim.status("touch"), QString("on"));

    const Run restore = padctl({"restore", backup});
    QVERIFY2(restore.status == 0, restore.err.constData());
    QCOMPARE(blocks(), original);
    QVERIFY(!QFileInfo::exists(recordPath()));
    QCOMPARE(padctl({"info"}).status, 0);
}

// romwrite stops at the first chip that fails, as padctl does, says what
// each chip holds, and leaves the chips whole old.
void TestPadctlWrites::romwriteStopsAtTheFirstFailedChip()
{
    QVERIFY(startSim());
    const QList<QByteArray> original = blocks();
    QList<QByteArray> wanted = original;
    for (QByteArray &b : wanted)
        b[kThresholdAt] = char(21);
    writeImages(wanted);
    int rc = -1;
    sim.ctl({"fault", "info-refuse", "9"}, &rc);
    QCOMPARE(rc, 0);
    const Run r = run("romwrite", QStringList(kImages) << "/r" << "/j");
    QCOMPARE(r.status, 255);
    QVERIFY2(r.out.contains("fw_M.bin -> master: write FAILED; the controller keeps its old parameter block"),
             r.out.constData());
    for (int i = 1; i < 5; ++i)
        QVERIFY2(r.out.contains((kImages[i] + " -> slave " + QString::number(i + 4)
                                 + ": not written (stopped after the failure above)")
                                    .toUtf8()),
                 r.out.constData());
    QCOMPARE(blocks(), original);
    // Nothing changed, so nothing is left to report.
    QCOMPARE(padctl({"info"}).status, 0);
}

// An unchanged block is not committed again, and no backup is taken for it.
void TestPadctlWrites::romwriteSkipsUnchangedBlocks()
{
    QVERIFY(startSim());
    writeImages(blocks());
    const qint64 commits = sim.counter("commits");
    const Run r = run("romwrite", QStringList(kImages) << "/r" << "/j");
    QCOMPARE(r.status, 0);
    QVERIFY2(r.out.contains("fw_S2.bin -> slave 7: already holds this parameter block; not written"),
             r.out.constData());
    QCOMPARE(sim.counter("commits"), commits);
    QVERIFY(backupLine(r.out).isEmpty());
    QCOMPARE(QDir(stateHome() + "/padsuite/backups").entryList({"*.padbak"}).size(), 0);
}

// The controller takes the reset but its answer is lost: the controller
// dropping off and coming back confirms it.
void TestPadctlWrites::romwriteConfirmsAResetWhoseAnswerIsLost()
{
    QVERIFY(startSim());
    QList<QByteArray> wanted = blocks();
    for (QByteArray &b : wanted)
        b[kThresholdAt] = char(19);
    writeImages(wanted);
    int rc = -1;
    sim.ctl({"fault", "reset-mute", "on"}, &rc);
    QCOMPARE(rc, 0);
    const qint64 resets = sim.counter("resets");
    const Run r = run("romwrite", QStringList(kImages) << "/r" << "/j");
    QVERIFY2(r.status == 0, r.out.constData());
    QVERIFY2(r.out.contains("Controller reset"), r.out.constData());
    QVERIFY2(r.out.contains("Controller ready"), r.out.constData());
    QCOMPARE(sim.counter("resets"), resets + 1);
    QCOMPARE(thresholds(), all(19));
}

void TestPadctlWrites::restoreChecksABackupLikeAnImage_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("force");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("threshold 99") << "threshold99" << false << 4 << "threshold 99 is outside 6-30";
    QTest::newRow("S0 and S3 swapped") << "swap" << false << 4 << "not this chip's parameter block";
    QTest::newRow("a byte outside the suite's fields") << "foreign" << false << 4 << "S1: not this chip's";
    QTest::newRow("--force writes it") << "foreign" << true << 0 << "";
    QTest::newRow("threshold 22 is the suite's own field") << "threshold22" << false << 0 << "";
}

// A backup whose checksum was recomputed after editing is checked as
// romwrite checks an image.
void TestPadctlWrites::restoreChecksABackupLikeAnImage()
{
    QFETCH(QString, edit);
    QFETCH(bool, force);
    QFETCH(int, status);
    QFETCH(QString, message);
    QVERIFY(startSim());
    const QList<QByteArray> original = blocks();
    QList<QByteArray> bl = original;
    if (edit == "threshold99") {
        bl[0][kThresholdAt] = char(99);
    } else if (edit == "threshold22") {
        for (QByteArray &b : bl)
            b[kThresholdAt] = char(22);
    } else if (edit == "swap") {
        std::swap(bl[1], bl[4]);
        QVERIFY2(bl[1] != original[1], "the emulated slaves must differ for this case");
    } else {
        bl[2][0x100] = char(~bl[2][0x100]);
    }
    QStringList args{"restore", writeBackup("edited.padbak", bl)};
    if (force)
        args << "--force";
    const Run r = padctl(args);
    QVERIFY2(r.status == status, r.err.constData());
    QVERIFY2((r.out + r.err).contains(message.toUtf8()), (r.out + r.err).constData());
    QCOMPARE(blocks(), status == 0 ? bl : original);
}

// After romwrite /f put a foreign block in, romwrite's own backup of the
// state before it goes back without --force.
void TestPadctlWrites::restoreOfRomwritesBackupAfterForce()
{
    QVERIFY(startSim());
    const QList<QByteArray> original = blocks();
    QList<QByteArray> foreign = original;
    foreign[0][0x100] = char(~foreign[0][0x100]);
    writeImages(foreign);
    const Run rw = run("romwrite", QStringList(kImages) << "/f" << "/r" << "/j");
    QVERIFY2(rw.status == 0, rw.out.constData());
    const QString backup = backupLine(rw.out);
    QVERIFY(!backup.isEmpty());
    QCOMPARE(block("M"), foreign[0]);
    // Copied out of the store: the store's backups vouch for its blocks.
    const QString copy = sim.workDir() + "/copied.padbak";
    QVERIFY(QFile::copy(backup, copy));
    const Run r = padctl({"restore", copy});
    QVERIFY2(r.status == 0, r.err.constData());
    QCOMPARE(blocks(), original);
}

// With the backup store unusable, a restore says how to go on, and goes on
// when asked, saying the current state is not kept.
void TestPadctlWrites::recoveryGoesOnWithoutBackup()
{
    QVERIFY(startSim());
    const QList<QByteArray> original = blocks();
    QVERIFY(padctl({"threshold", "18"}).status == 0);
    const QString path = writeBackup("before.padbak", original);
    // The store's folder replaced by a file: no backup can be saved there.
    const QString store = stateHome() + "/padsuite/backups";
    QVERIFY(QDir(store).removeRecursively());
    QFile plug(store);
    QVERIFY(plug.open(QIODevice::WriteOnly));
    plug.close();

    const Run refused = padctl({"restore", path});
    QCOMPARE(refused.status, 3);
    QVERIFY2(refused.out.contains("--without-backup"), refused.out.constData());
    QCOMPARE(thresholds(), all(18));

    const Run r = padctl({"restore", path, "--without-backup"});
    QVERIFY2(r.status == 0, r.err.constData());
    QVERIFY2(r.out.contains("not kept"), r.out.constData());
    QCOMPARE(blocks(), original);
}

// A history folder that is a symlink is refused, naming the link.
void TestPadctlWrites::symlinkedHistoryIsNamed()
{
    QVERIFY(startSim());
    QDir().mkpath(stateHome() + "/padsuite");
    QDir().mkpath(home->path() + "/elsewhere");
    const QString link = stateHome() + "/padsuite/calibrations";
    QVERIFY(QFile::link(home->path() + "/elsewhere", link));
    for (const QStringList &args : {QStringList{"calibration"}, QStringList{"calibration", "restore"}}) {
        const Run r = padctl(args);
        QCOMPARE(r.status, 4);
        QVERIFY2(r.err.contains(link.toUtf8()), r.err.constData());
    }
}

// Far more clients than a single program needs hold connections, and a
// program still finds the controller.
void TestPadctlWrites::emulatorServesManyClients()
{
    QVERIFY(startSim());
    std::vector<int> held;
    for (int i = 0; i < 64; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        QVERIFY(fd >= 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(sim.socketPath());
        std::memcpy(addr.sun_path, path.constData(), std::min<std::size_t>(path.size(), sizeof addr.sun_path - 1));
        QVERIFY(::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0);
        held.push_back(fd);
    }
    QVERIFY(padtest::waitFor([&] { return sim.counter("connections") >= 64; }, 10000, 5,
                             padtest::WhileWaiting::HoldEvents));
    const Run r = padctl({"info"});
    for (int fd : held)
        ::close(fd);
    QVERIFY2(r.status == 0, r.err.constData());
}

// A number too large for any setting is refused by the command (4), with
// the --json object too; --json --help and --version answer in JSON.
void TestPadctlWrites::hugeThresholdIsRefusedNotAUsageError()
{
    QVERIFY(startSim());
    const Run t = padctl({"threshold", "9999999"});
    QCOMPARE(t.status, 4);
    QVERIFY2(t.err.contains("outside 6-30"), t.err.constData());
    for (const QString &flag : {QString("--help"), QString("--version")}) {
        const Run r = padctl({"--json", flag});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.trimmed().startsWith('{') && r.out.trimmed().endsWith('}'), r.out.constData());
    }
}

QTEST_GUILESS_MAIN(TestPadctlWrites)
#include "tst_padctl_writes.moc"
