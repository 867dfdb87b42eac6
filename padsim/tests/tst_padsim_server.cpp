// The emulator as a process: its sockets, plug state, reset, persistence
// and the control commands, through PadsimFixture and `padsim ctl`.
#include "CalibrationEncoder.h"
#include "PadsimFixture.h"
#include "RawClient.h"
#include "emulator_socket.h"
#include "padsim_core/CalibrationCodec.h"

#include <QtTest>
#include <cmath>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace padproto;

namespace {

// Runs padsim as a separate process and works on it from two sides: RawClient speaks the report
// protocol on the device socket, and `ctl` sends text commands to the control socket beside it.
// What one side changes is mostly checked through the other, or in the files of the state
// directory. Tests that need a single run use PadsimFixture; those that restart the emulator use
// OwnServer on a directory that outlives it. A client's connection ends when the device is
// unplugged or reset, so it has to connect again afterwards.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed)
{
    std::vector<std::uint8_t> v(n);
    // With i * 13 alone the bytes would repeat every 256. The shifted term adds 2 for each further
    // 256, so data read from a wrong 256-byte page does not match.
    for (std::size_t i = 0; i < n; ++i)
        v[i] = std::uint8_t(seed + i * 13 + (i >> 7));
    return v;
}

// Gives the text that `peek` prints, for direct comparison: lower-case pairs, sixteen to a line,
// with no separator at the end.
QString hexLines(const std::vector<std::uint8_t> &bytes)
{
    QString s;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            s += (i % 16 == 0) ? '\n' : ' ';
        s += QString::asprintf("%02x", bytes[i]);
    }
    return s;
}

std::vector<std::uint8_t> calibrationCommand(const padsim::Calibration &c)
{
    // A whole 64-byte command, because the builder gets only a pointer and cannot check the room.
    std::vector<std::uint8_t> cmd(64);
    padsim::buildCalibrationCommand(c, cmd.data());
    return cmd;
}

// An emulator on a state directory the test keeps across restarts.
class OwnServer
{
public:
    // Keeps the path only. The directory belongs to the caller and has to outlive this object.
    OwnServer(const QString &dir) : m_dir(dir) {}
    // The name has to agree with the one startIn() uses in that directory. Being fixed, it is the
    // same after a restart.
    QString socket() const { return m_dir + QStringLiteral("/pad.sock"); }
    bool start(const QStringList &extra = {})
    {
        std::vector<std::string> args;
        for (const QString &a : extra)
            args.push_back(a.toStdString());
        return m_emulator.startIn(m_dir.toStdString(), PadsimFixture::padsimBinary().toStdString(), args);
    }
    void stop() { m_emulator.stop(); }
    QString output() const { return QString::fromStdString(m_emulator.log()); }

private:
    QString m_dir;
    padtest::EmulatorProcess m_emulator;
};

} // namespace

class TestPadsimServer : public QObject
{
    Q_OBJECT

private slots:
    void socketsLiveWithTheProcess();
    void readsOverTheSocket();
    void unplugAndPlug();
    void resetDropsOffTheBusAndReturns();
    void writesSurviveRestart();
    void imageSeedsOnlyAnEmptyMaster();
    // Qt Test pairs a table with its test by the _data suffix, so the two have to be renamed
    // together.
    void refusesBadStartup_data();
    void refusesBadStartup();
    void neverReplacesAFile();
    void faultsThroughControl();
    void calibrationThroughControl();
    void touchReportThroughControl();
    void malformedPackets();
    void vanishingClients();
    void latencyPerReport();
    void controlErrors_data();
    void controlErrors();
};

void TestPadsimServer::socketsLiveWithTheProcess()
{
    PadsimFixture sim;
    QVERIFY2(sim.start(), qPrintable(sim.log()));
    QVERIFY(QFileInfo::exists(sim.socketPath() + padproto::kControlSuffix));
    QCOMPARE(sim.status("plugged"), QStringLiteral("yes"));
    // Taken while the emulator runs, so the checks after stop() look at the path that was live.
    const QString sock = sim.socketPath();
    sim.stop();
    QVERIFY(!QFileInfo::exists(sock));
    QVERIFY(!QFileInfo::exists(sock + padproto::kControlSuffix));
}

void TestPadsimServer::readsOverTheSocket()
{
    PadsimFixture sim;
    PadsimFixture::Options o;
    o.type = 3;
    QVERIFY(sim.start(o));
    RawClient a, b;
    QVERIFY(a.connect(sim.socketPath().toStdString()));
    QVERIFY(b.connect(sim.socketPath().toStdString()));
    const auto id = a.exchange(kIdentify);
    QVERIFY(id.ok);
    QCOMPARE(int(id.payload.at(1)), 5);
    QCOMPARE(int(getU16(&id.payload[4])), 0x0C33);
    // Two clients in turn, each gets its own answers.
    const auto ra = a.read(0xFFFF, 0xA000C400, 640);
    // 0x3100 words * 4 = 0xC400 bytes, the offset that the first client reads from the master.
    const auto rb = b.read(8, 0x50003100, 640); // same offset, last slave, word address
    QVERIFY(ra.ok && rb.ok);
    // A 64-byte report has 60 bytes of payload: ten full ones carry 600 bytes, the eleventh the
    // last 40.
    QCOMPARE(ra.reports, 11);
    QCOMPARE(ra.payload.size(), std::size_t(640));
    QCOMPARE(rb.payload.size(), std::size_t(640));
    // The two chips differ at this offset, so answers delivered to the wrong client would be
    // noticed.
    QVERIFY(ra.payload[0] != rb.payload[0]); // chip-specific byte
    // Reads the same bytes past the device socket, which also shows that M is chip 0xFFFF.
    QCOMPARE(sim.ctl({"peek", "M", "0xC400", "4"}), hexLines({ra.payload.begin(), ra.payload.begin() + 4}));
    QCOMPARE(sim.ctl({"peek", "8", "0xC400", "4"}), hexLines({rb.payload.begin(), rb.payload.begin() + 4}));
    // Only device clients are counted; the `ctl` call that asks is not among them.
    QCOMPARE(sim.status("connections"), QStringLiteral("2"));
}

void TestPadsimServer::unplugAndPlug()
{
    PadsimFixture sim;
    QVERIFY(sim.start());
    RawClient c;
    QVERIFY(c.connect(sim.socketPath().toStdString()));
    QVERIFY(c.exchange(kIdentify).ok);
    int rc = -1;
    sim.ctl({"unplug"}, &rc);
    QCOMPARE(rc, 0);
    // Checked without waiting: the command returns only once the socket is gone.
    QVERIFY(!QFileInfo::exists(sim.socketPath()));
    bool eof = false;
    // receive() comes back empty on a timeout as well as on a closed connection; eof tells the two
    // apart.
    QVERIFY(!c.receive(5000, &eof));
    QVERIFY(eof); // the connection went with the device
    // The control socket still answers while the device is unplugged; otherwise nothing could plug
    // it in again.
    QCOMPARE(sim.status("plugged"), QStringLiteral("no"));
    QVERIFY(!c.connect(sim.socketPath().toStdString()));
    sim.ctl({"plug"}, &rc);
    QCOMPARE(rc, 0);
    QVERIFY(QFileInfo::exists(sim.socketPath()));
    QVERIFY(c.connect(sim.socketPath().toStdString()));
    QVERIFY(c.exchange(kIdentify).ok);
}

void TestPadsimServer::resetDropsOffTheBusAndReturns()
{
    PadsimFixture sim;
    PadsimFixture::Options o;
    // Long enough that the "resetting" state is seen even on a loaded machine.
    o.extraArgs = QStringList{"--reset-delay-ms", "4000"};
    QVERIFY(sim.start(o));
    RawClient c;
    QVERIFY(c.connect(sim.socketPath().toStdString()));
    // Moves the touch state away from its default, so that "on" after the reset proves it was
    // restored.
    QCOMPARE(c.exchange(kReportToOS, {0}).status, kOk);
    QCOMPARE(sim.status("touch"), QStringLiteral("off"));
    const auto r = c.exchange(kReset);
    QVERIFY(r.ok);
    // The reset is answered before the connection drops, so a client can tell an accepted reset
    // from a lost device.
    QCOMPARE(r.status, kOk);
    bool eof = false;
    QVERIFY(!c.receive(5000, &eof));
    QVERIFY(eof);
    QVERIFY(!QFileInfo::exists(sim.socketPath()));
    QCOMPARE(sim.status("resetting"), QStringLiteral("yes"));
    // The limit is five times the configured delay, to leave room for a slow machine.
    QVERIFY(sim.waitForSocket(true, 20000));
    QCOMPARE(sim.status("plugged"), QStringLiteral("yes"));
    QCOMPARE(sim.status("touch"), QStringLiteral("on")); // as after power-up
    QVERIFY(c.connect(sim.socketPath().toStdString()));
    QVERIFY(c.exchange(kIdentify).ok);

    // The same from the control side.
    int rc = -1;
    sim.ctl({"reset"}, &rc);
    QCOMPARE(rc, 0);
    QVERIFY(!QFileInfo::exists(sim.socketPath()));
    QVERIFY(sim.waitForSocket(true, 20000));
}

void TestPadsimServer::writesSurviveRestart()
{
    // Declared before both servers, so it is removed only after they are gone.
    QTemporaryDir dir(QStringLiteral("/tmp/padsim-XXXXXX"));
    QVERIFY(dir.isValid());
    const auto unit = pattern(4096, 0x21);
    // Shorter than the 4096-byte unit, to cover a write that fills only part of one.
    const auto slaveUnit = pattern(300, 0x77);
    {
        OwnServer s(dir.path());
        QVERIFY2(s.start({"--type", "2"}), qPrintable(s.output()));
        RawClient c;
        QVERIFY(c.connect(s.socket().toStdString()));
        QCOMPARE(c.write(0xFFFF, 0xC000, unit), kOk);
        QCOMPARE(c.write(5, 0x8000, slaveUnit), kOk);
        QCOMPARE(c.exchange(kCmdWrite, calibrationCommand({1.25, 0, -3, 0, 0.75, 4, 0, 0, 2})).status, kOk);
        // The first process has to be gone before its files are read and a second one takes over
        // the same directory.
        s.stop();
    }
    // The state directory holds the chips as files.
    QFile m(dir.path() + "/state/fw_M.bin");
    QVERIFY(m.open(QIODevice::ReadOnly));
    const QByteArray stored = m.readAll();
    // One whole chip, 0x10000 bytes, though only one unit of it was written.
    QCOMPARE(stored.size(), 65536);
    QCOMPARE(QByteArray(stored.constData() + 0xC000, 4096),
             QByteArray(reinterpret_cast<const char *>(unit.data()), 4096));

    OwnServer s(dir.path());
    QVERIFY(s.start({"--type", "2"}));
    RawClient c;
    QVERIFY(c.connect(s.socket().toStdString()));
    QVERIFY(c.read(0xFFFF, 0xA000C000, 640).payload == std::vector<std::uint8_t>(unit.begin(), unit.begin() + 640));
    QVERIFY(c.read(5, 0xA0008000, 300).payload == slaveUnit);
    // PadsimFixture's ctl() talks to its own emulator, so for this one the binary is run by hand.
    QProcess ctl;
    ctl.start(PadsimFixture::padsimBinary(), {"ctl", "--socket", s.socket(), "calibration"});
    QVERIFY(ctl.waitForFinished(10000));
    // Fractions are cut to steps of 1/65535: 0.25 * 65535 = 16383.75 becomes 16383, which reads
    // back as 0.249988556. The model stands on a line of its own.
    QCOMPARE(QString::fromLocal8Bit(ctl.readAllStandardOutput()).trimmed(),
             QStringLiteral("1.249988556 0 -3 0 0.7499961852 4 0 0\n2"));
}

void TestPadsimServer::imageSeedsOnlyAnEmptyMaster()
{
    QTemporaryDir dir(QStringLiteral("/tmp/padsim-XXXXXX"));
    const QString imageFile = dir.path() + "/seed.bin";
    QFile f(imageFile);
    QVERIFY(f.open(QIODevice::WriteOnly));
    const auto seed = pattern(100, 0x40); // shorter than a chip: the rest is erased
    f.write(reinterpret_cast<const char *>(seed.data()), qint64(seed.size()));
    // Closed before the emulator starts, so that the seed is completely on disk.
    f.close();
    {
        OwnServer s(dir.path());
        QVERIFY(s.start({"--image", imageFile}));
        RawClient c;
        QVERIFY(c.connect(s.socket().toStdString()));
        // Four bytes more than the seed, to see where it ends and the erased 0xFF begins.
        const auto r = c.read(0xFFFF, 0xA0000000, 104);
        QVERIFY(std::vector<std::uint8_t>(r.payload.begin(), r.payload.begin() + 100) == seed);
        QCOMPARE(int(r.payload.at(100)), 0xFF);
        QCOMPARE(c.write(0xFFFF, 0, {1, 2, 3}), kOk);
        s.stop();
    }
    // Flash now holds an image: the seed no longer applies.
    OwnServer s(dir.path());
    QVERIFY(s.start({"--image", imageFile}));
    RawClient c;
    QVERIFY(c.connect(s.socket().toStdString()));
    const auto r = c.read(0xFFFF, 0xA0000000, 4);
    // A seed applied again would start with 0x40. The fourth byte, 0x40 + 3 * 13 = 0x67, shows
    // that the three-byte write left its neighbour alone.
    QVERIFY(r.payload == std::vector<std::uint8_t>({1, 2, 3, seed[3]}));
}

void TestPadsimServer::refusesBadStartup_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("storedMaster"); // written to the state first, if any
    // The test looks for this row by its name in order to leave out --state, so the two strings
    // have to stay equal.
    QTest::newRow("no state") << QStringList{"--type", "1"} << QByteArray();
    QTest::newRow("type 4") << QStringList{"--type", "4"} << QByteArray();
    QTest::newRow("bad screen") << QStringList{"--screen", "19x"} << QByteArray();
    QTest::newRow("unknown option") << QStringList{"--turbo", "1"} << QByteArray();
    QTest::newRow("missing image") << QStringList{"--image", "/nonexistent/x.bin"} << QByteArray();
    // 1000 bytes instead of the 65536 of a whole chip.
    QTest::newRow("truncated flash") << QStringList{} << QByteArray(1000, 'x');
}

void TestPadsimServer::refusesBadStartup()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, storedMaster);
    QTemporaryDir dir(QStringLiteral("/tmp/padsim-XXXXXX"));
    QDir(dir.path()).mkpath("state");
    if (!storedMaster.isEmpty()) {
        QFile f(dir.path() + "/state/fw_M.bin");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(storedMaster);
    }
    QStringList all{"serve", "--socket", dir.path() + "/s.sock"};
    if (QString(QTest::currentDataTag()) != "no state")
        all << "--state" << dir.path() + "/state";
    QProcess p;
    p.start(PadsimFixture::padsimBinary(), all + args);
    // A refused start ends by itself. An emulator that accepted the arguments would keep running
    // and fail here.
    QVERIFY(p.waitForFinished(10000));
    QVERIFY(p.exitCode() != 0);
    QVERIFY(!p.readAllStandardError().isEmpty());
    // Refusal also means that no socket is left for a client to find.
    QVERIFY(!QFileInfo::exists(dir.path() + "/s.sock"));
    if (!storedMaster.isEmpty()) { // a bad flash file is reported, never replaced
        QFile f(dir.path() + "/state/fw_M.bin");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), storedMaster);
    }
}

void TestPadsimServer::neverReplacesAFile()
{
    QTemporaryDir dir(QStringLiteral("/tmp/padsim-XXXXXX"));
    const QString path = dir.path() + "/pad.sock";
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("precious");
    f.close();
    QProcess p;
    p.start(PadsimFixture::padsimBinary(), {"serve", "--socket", path, "--state", dir.path() + "/state"});
    QVERIFY(p.waitForFinished(10000));
    QVERIFY(p.exitCode() != 0);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("precious"));
    // The control socket must not stay behind either when the device socket cannot be made.
    QVERIFY(!QFileInfo::exists(path + padproto::kControlSuffix));

    // A socket left behind by an emulator that was killed is replaced.
    QFile::remove(path);
    // bind() creates the socket file and close() leaves it there, which is the state a killed
    // process leaves behind.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // One byte less than the field, so the zero from the initialiser still ends a path that is too
    // long.
    std::strncpy(addr.sun_path, qPrintable(path), sizeof addr.sun_path - 1);
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ::close(fd);
    QVERIFY(QFileInfo::exists(path));
    OwnServer s(dir.path());
    QVERIFY(s.start());
    RawClient c;
    // The stale file is there from the start: wait for the live socket.
    QVERIFY(PadsimFixture::waitFor([&] { return c.connect(path.toStdString()); }));
    QVERIFY(c.exchange(kIdentify).ok);
    s.stop();
    QVERIFY(!QFileInfo::exists(path));
}

void TestPadsimServer::faultsThroughControl()
{
    PadsimFixture sim;
    QVERIFY(sim.start());
    RawClient c;
    QVERIFY(c.connect(sim.socketPath().toStdString()));
    int rc = -1;
    // A counted fault is used up by the calls it hits: the next two reads fail and the third
    // succeeds.
    sim.ctl({"fault", "read-fail", "2"}, &rc);
    QCOMPARE(rc, 0);
    QCOMPARE(sim.ctl({"fault"}), QStringLiteral("read-fail=2"));
    QCOMPARE(c.read(0xFFFF, 0xA0000000, 640).status, kIoError);
    QCOMPARE(c.read(0xFFFF, 0xA0000000, 640).status, kIoError);
    QCOMPARE(c.read(0xFFFF, 0xA0000000, 640).status, kOk);

    sim.ctl({"fault", "short-read", "1"});
    // 640 is a multiple of 4, so an uncut answer would fail this check.
    QCOMPARE(c.read(0xFFFF, 0xA0000000, 640).payload.size() % 4 != 0, true);
    sim.ctl({"fault", "zero-read", "1"});
    const auto z = c.read(0xFFFF, 0xA0000000, 640);
    // Status and data are separate: a read can succeed and still deliver nothing.
    QCOMPARE(z.status, kOk);
    QVERIFY(z.payload.empty());

    sim.ctl({"fault", "info-refuse", "1"});
    QCOMPARE(c.write(0xFFFF, 0xC000, {1}), kRefused);
    sim.ctl({"fault", "block-fail", "1"});
    QCOMPARE(c.write(0xFFFF, 0xC000, pattern(200, 1)), kIoError);
    // Faults set with on stay until they are cleared. That is why the list below names just these
    // three, the counted ones having run out.
    sim.ctl({"fault", "never-ready", "on"});
    QCOMPARE(c.exchange(kWaitReady).status, kBusy);
    sim.ctl({"fault", "unit-zero", "on"});
    sim.ctl({"fault", "block-zero", "on"});
    const auto id = c.exchange(kIdentify);
    // The identify answer has the write unit in four bytes from 6 and the block size in byte 10.
    QCOMPARE(getU32(&id.payload[6]), 0u);
    QCOMPARE(int(id.payload[10]), 0);
    QCOMPARE(sim.ctl({"fault"}), QStringLiteral("never-ready unit-zero block-zero"));
    sim.ctl({"fault", "clear"}, &rc);
    QCOMPARE(rc, 0);
    QCOMPARE(sim.ctl({"fault"}), QStringLiteral("none"));
    // Polled, since readiness need not return at the very moment the fault is cleared.
    QVERIFY(PadsimFixture::waitFor([&] { return c.exchange(kWaitReady).status == kOk; }));
    // The same write that failed above, so the faults have left nothing behind.
    QCOMPARE(c.write(0xFFFF, 0xC000, pattern(200, 1)), kOk);
}

void TestPadsimServer::calibrationThroughControl()
{
    PadsimFixture sim;
    QVERIFY(sim.start());
    QCOMPARE(sim.ctl({"calibration"}), QStringLiteral("none"));
    RawClient c;
    QVERIFY(c.connect(sim.socketPath().toStdString()));

    sim.ctl({"fault", "cali-reject", "on"});
    // The command itself is taken with kOk even when the calibration is rejected. The verdict
    // comes only with the kCmdRead that follows.
    QCOMPARE(c.exchange(kCmdWrite, calibrationCommand({1.1, 0, 0, 0, 1, 0, 0, 0, 2})).status, kOk);
    auto r = c.exchange(kCmdRead);
    QVERIFY(r.ok && r.payload.size() == 64 && r.payload[4] != 0xEF);
    // A rejected calibration is not stored.
    QCOMPARE(sim.ctl({"calibration"}), QStringLiteral("none"));
    sim.ctl({"fault", "cali-reject", "off"});

    QCOMPARE(c.exchange(kCmdWrite, calibrationCommand({1.02, -0.01, -39.99, 0.003, 0.98, 12.5, 0.0001, -0.0001, 2})).status, kOk);
    r = c.exchange(kCmdRead);
    QCOMPARE(r.payload.size(), std::size_t(64));
    QCOMPARE(int(r.payload[4]), 0xEF);
    const QStringList lines = sim.ctl({"calibration"}).split('\n');
    QCOMPARE(lines.size(), 2);
    const QStringList v = lines[0].split(' ');
    QCOMPARE(v.size(), 8);
    const double want[8] = {1.02, -0.01, -39.99, 0.003, 0.98, 12.5, 0.0001, -0.0001};
    // The limits lie just above one step of the encoding: 1/65535 is about 1.53e-5 for the first
    // six values, and 2^-27 about 7.5e-9 for the last two.
    for (int i = 0; i < 8; ++i)
        QVERIFY2(std::fabs(v[i].toDouble() - want[i]) < (i < 6 ? 2e-5 : 1e-8), qPrintable(lines[0]));
    QCOMPARE(lines[1], QStringLiteral("2"));
    QCOMPARE(sim.status("calibration"), QStringLiteral("yes"));
}

void TestPadsimServer::touchReportThroughControl()
{
    PadsimFixture sim;
    PadsimFixture::Options o;
    o.screen = QStringLiteral("1024x768");
    QVERIFY(sim.start(o));
    // Picks the line "key x y" out of the report. The space after the key keeps a longer word with
    // the same beginning from matching, and a missing line gives (-1, -1), far from the values
    // expected here.
    const auto parse = [](const QString &out, const QString &key) {
        for (const QString &line : out.split('\n'))
            if (line.startsWith(key + ' ')) {
                const QStringList p = line.split(' ');
                return QPointF(p.value(1).toDouble(), p.value(2).toDouble());
            }
        return QPointF(-1, -1);
    };
    QString out = sim.ctl({"report", "512", "384"});
    QVERIFY(std::fabs(parse(out, "raw").x() - 512) < 0.5);
    int rc = -1;
    sim.ctl({"panel", "offset", "40", "0"}, &rc); // 40 counts = 10 pixels at 1024 wide
    QCOMPARE(rc, 0);
    QVERIFY(sim.ctl({"panel"}).contains("offset 40 0"));
    out = sim.ctl({"report", "512", "384"});
    QVERIFY2(std::fabs(parse(out, "raw").x() - 522) < 0.5, qPrintable(out));
    // With no calibration stored, both lines show the same point.
    QCOMPARE(parse(out, "calibrated"), parse(out, "raw"));
    // A calibration that takes the offset back out.
    RawClient c;
    QVERIFY(c.connect(sim.socketPath().toStdString()));
    // The third value is added to x in counts, so -40 cancels the panel's offset.
    c.exchange(kCmdWrite, calibrationCommand({1, 0, -40, 0, 1, 0, 0, 0, 2}));
    c.exchange(kCmdRead);
    out = sim.ctl({"report", "512", "384"});
    // The raw point keeps its 10 pixels of offset; only the calibrated one moves back.
    QVERIFY2(std::fabs(parse(out, "raw").x() - 522) < 0.5, qPrintable(out));
    QVERIFY2(std::fabs(parse(out, "calibrated").x() - 512) < 0.5, qPrintable(out));
    QVERIFY2(std::fabs(parse(out, "calibrated").y() - 384) < 0.5, qPrintable(out));
    // The controller's swap flag swaps what it reports.
    QCOMPARE(c.write(0xFFFF, 0xC23C, {1}), kOk);
    // Clears the panel offset, which would otherwise still shift the point.
    sim.ctl({"panel", "reset"});
    out = sim.ctl({"report", "256", "384"});
    // Each axis is scaled to the other's length: y = 384 is half of 768 and becomes x = 512, half
    // of 1024. Without the swap x would be 256.
    QVERIFY2(std::fabs(parse(out, "raw").x() - 384.0 * 1024 / 768) < 1, qPrintable(out));
}

void TestPadsimServer::malformedPackets()
{
    PadsimFixture sim;
    QVERIFY(sim.start());
    RawClient c;
    QVERIFY(c.connect(sim.socketPath().toStdString()));
    // A header with sequence number 7, cut off after ten bytes. The refusal is still a full
    // 64-byte report and repeats that number.
    const std::uint8_t shortPacket[10] = {kRead, 7, 0, 8};
    QVERIFY(c.sendBytes(shortPacket, sizeof shortPacket));
    auto r = c.receive(10000);
    QVERIFY(r && r->size() == 64);
    QCOMPARE(int((*r)[1]), 7);
    QCOMPARE(int((*r)[2]), int(kBadCommand));
    std::vector<std::uint8_t> longPacket(200, 0);
    // A valid command in front, so only the length can be the reason for the refusal.
    longPacket[0] = kIdentify;
    longPacket[1] = 8;
    QVERIFY(c.sendBytes(longPacket.data(), longPacket.size()));
    r = c.receive(10000);
    QVERIFY(r && r->size() == 64);
    QCOMPARE(int((*r)[2]), int(kBadCommand));
    // The right size this time, but no known command.
    Report garbage;
    garbage.fill(0xFF);
    QVERIFY(c.send(garbage));
    r = c.receive(10000);
    QVERIFY(r && (*r)[2] == kBadCommand);
    // The same connection goes on working after three refusals.
    QVERIFY(c.exchange(kIdentify).ok);
    QVERIFY(sim.isRunning());
}

void TestPadsimServer::vanishingClients()
{
    PadsimFixture sim;
    PadsimFixture::Options o;
    // The delay gives the client time to be gone before its answer is due.
    o.extraArgs = QStringList{"--latency-us", "200"};
    QVERIFY(sim.start(o));
    for (int i = 0; i < 20; ++i) {
        RawClient c;
        QVERIFY(c.connect(sim.socketPath().toStdString()));
        const auto cmd = calibrationCommand({});
        // Odd rounds send 60 of the 64 command bytes and mark more to come, which leaves the
        // emulator with an unfinished command. Even rounds ask for 640 bytes and never collect
        // them.
        if (i % 2)
            c.send(makeReport(kCmdWrite, 1, 0, cmd.data(), 60, true)); // half a command
        else
            c.send(makeReport(kRead, 1, 0, std::array<std::uint8_t, 8>{0xFF, 0xFF, 0, 0, 0, 0xA0, 0x80, 0x02}.data(), 8));
        // Gone before the answer.
    }
    RawClient c;
    QVERIFY(c.connect(sim.socketPath().toStdString()));
    QCOMPARE(c.read(0xFFFF, 0xA0000000, 640).payload.size(), std::size_t(640));
    QVERIFY(sim.isRunning());
    // The emulator notices closed connections in its own time, so the count is polled until only c
    // is left.
    QVERIFY(PadsimFixture::waitFor([&] { return sim.status("connections") == "1"; }));
}

void TestPadsimServer::latencyPerReport()
{
    PadsimFixture sim;
    QVERIFY(sim.start());
    int rc = -1;
    sim.ctl({"latency", "3000"}, &rc);
    QCOMPARE(rc, 0);
    QCOMPARE(sim.status("latency-us"), QStringLiteral("3000"));
    RawClient c;
    QVERIFY(c.connect(sim.socketPath().toStdString()));
    QElapsedTimer t;
    t.start();
    const auto r = c.read(0xFFFF, 0xA0000000, 640);
    // One request and eleven answer reports, 3 ms each: never faster.
    QVERIFY(r.ok);
    // 36 ms in nanoseconds. There is only a lower bound, because a busy machine may take longer.
    QVERIFY2(t.nsecsElapsed() >= 12 * 3000000LL, qPrintable(QString::number(t.nsecsElapsed())));
}

void TestPadsimServer::controlErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("unknown") << QStringList{"explode"};
    QTest::newRow("no command") << QStringList{};
    QTest::newRow("fault unknown") << QStringList{"fault", "meltdown", "1"};
    QTest::newRow("fault bad count") << QStringList{"fault", "read-fail", "-1"};
    QTest::newRow("fault bad switch") << QStringList{"fault", "never-ready", "maybe"};
    QTest::newRow("latency text") << QStringList{"latency", "fast"};
    QTest::newRow("report one number") << QStringList{"report", "5"};
    QTest::newRow("report not a number") << QStringList{"report", "5", "y"};
    QTest::newRow("peek absent chip") << QStringList{"peek", "S0", "0", "4"};
    // A chip ends at 0xFFFF, so the second byte would lie one past it.
    QTest::newRow("peek past the end") << QStringList{"peek", "M", "0xFFFF", "2"};
    QTest::newRow("panel bad") << QStringList{"panel", "swap", "sideways"};
}

void TestPadsimServer::controlErrors()
{
    QFETCH(QStringList, args);
    PadsimFixture sim;
    QVERIFY(sim.start());
    QProcess p;
    p.start(PadsimFixture::padsimBinary(), QStringList{"ctl", "--socket", sim.socketPath()} + args);
    QVERIFY(p.waitForFinished(10000));
    QVERIFY(p.exitCode() != 0);
    QVERIFY(!p.readAllStandardError().isEmpty());
    // The message goes to the error stream alone, so a script reading the output cannot take it
    // for a result.
    QVERIFY(p.readAllStandardOutput().isEmpty());
    // No emulator at all.
    p.start(PadsimFixture::padsimBinary(), {"ctl", "--socket", sim.socketPath() + ".none", "status"});
    QVERIFY(p.waitForFinished(10000));
    QVERIFY(p.exitCode() != 0);
}

// Runs on a QCoreApplication, which is enough for QProcess and needs no display.
QTEST_GUILESS_MAIN(TestPadsimServer)
#include "tst_padsim_server.moc"
