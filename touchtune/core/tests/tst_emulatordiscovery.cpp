// Discovery and hot-plug against the controller emulator (PADLINK_EMULATOR).
#include "identity.h"
#include "touchtune_discovery/ControllerFinder.h"
#include "touchtune_discovery/DiscoveryBackend.h"
#include "LoadProbe.h"
#include "touchtune_discovery/EmulatorEnumerator.h"
#include "touchtune_discovery/EmulatorHotplugMonitor.h"
#include "touchtune_discovery/HotplugPolicy.h"
#include "touchtune_discovery/HotplugWatcher.h"
#include "PadsimFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A socket file nobody listens on, as a killed emulator leaves behind.
bool makeDeadSocket(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path and its closing zero must both fit into sun_path, so a length equal to the array's
    // size is already too long.
    if (std::size_t(p.size()) >= sizeof addr.sun_path)
        return false;
    // One byte more than the length copies the terminating zero, which QByteArray keeps behind its
    // data.
    std::memcpy(addr.sun_path, p.constData(), std::size_t(p.size()) + 1);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    if (fd < 0)
        return false;
    // bind() creates the socket file, and closing the descriptor does not remove it. As listen()
    // is never called, the file stays behind with nobody to accept a connection.
    const bool ok = ::bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

} // namespace

// Tests that need a running emulator start their own through PadsimFixture; absentEmulator() works
// with prepared paths instead. Discovery is checked both directly, through EmulatorEnumerator, and
// by way of the environment variable that selects the backend.
class TestEmulatorDiscovery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void findsEachType_data();
    void findsEachType();
    void absentEmulator_data();
    void absentEmulator();
    void unplugAndPlug();
    void resetIsRemovalThenArrival();
    void reloadRules();
};

void TestEmulatorDiscovery::cleanup()
{
    // Runs after each test function and data row, failed ones included. The variable belongs to
    // the process and would otherwise still name this test's socket when the next one asks for its
    // backend.
    qunsetenv(padproto::kEmulatorVariable);
}

void TestEmulatorDiscovery::findsEachType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("product");
    QTest::newRow("type 1") << 1 << 0x0C31;
    QTest::newRow("type 2") << 2 << 0x0C32;
    QTest::newRow("type 3") << 3 << 0x0C33;
}

void TestEmulatorDiscovery::findsEachType()
{
    QFETCH(int, type);
    QFETCH(int, product);
    PadsimFixture sim;
    PadsimFixture::Options o;
    o.type = type;
    QVERIFY2(sim.start(o), qPrintable(sim.log()));
    sim.exportToThisProcess();

    EmulatorEnumerator e(sim.socketPath().toStdString());
    const auto paths = e.paths();
    QVERIFY(paths.has_value());
    QCOMPARE(paths->size(), std::size_t(1));
    const std::vector<HidInterface> collections = e.describe(paths->front());
    QCOMPARE(collections.size(), std::size_t(1));
    QCOMPARE(collections[0].vendorId, quint16(0xF0CA));
    QCOMPARE(collections[0].productId, quint16(product));
    QCOMPARE(collections[0].usagePage, quint16(0xFF00));
    QCOMPARE(collections[0].usage, quint16(0x0001));

    // -1 is no controller type, so a type left unwritten cannot pass for a found one.
    std::atomic<int> t{-1};
    QVERIFY(touchtune::findController(DiscoveryBackend::fromEnvironment(), 0xFF00, 0x0001, t));
    QCOMPARE(t.load(), type);
    // Another collection wanted: the type is written, no match.
    t = -1;
    QVERIFY(!touchtune::findController(DiscoveryBackend::fromEnvironment(), 0x000D, 0x0004, t));
    // The type is stored once the ids are recognised, before the collection is compared. A caller
    // must therefore go by the return value and not by the type alone.
    QCOMPARE(t.load(), type);
}

void TestEmulatorDiscovery::absentEmulator_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("no such path") << QStringLiteral("none");
    QTest::newRow("socket left behind, nobody listening") << QStringLiteral("dead");
    QTest::newRow("a plain file") << QStringLiteral("file");
    QTest::newRow("path too long for a socket") << QStringLiteral("long");
}

void TestEmulatorDiscovery::absentEmulator()
{
    QFETCH(QString, what);
    // A short, fixed parent directory, since the path has to fit into sun_path, 108 bytes on
    // Linux; a long temporary directory from the environment could make the other rows fail for
    // the wrong reason.
    QTemporaryDir dir(QStringLiteral("/tmp/ttdisc-XXXXXX"));
    QVERIFY(dir.isValid());
    QString path = dir.filePath(QStringLiteral("pad.sock"));
    if (what == QLatin1String("dead")) {
        QVERIFY(makeDeadSocket(path));
    } else if (what == QLatin1String("file")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (what == QLatin1String("long")) {
        // 200 characters for the name alone exceed what a socket address can hold, so this path
        // cannot even be tried.
        path = dir.filePath(QString(200, QLatin1Char('x')));
    }
    // findController() below gets its backend from the environment, while the enumerator is given
    // the path directly; both have to name the same place.
    qputenv(padproto::kEmulatorVariable, QFile::encodeName(path));

    EmulatorEnumerator e(path.toStdString(), 500);
    const auto paths = e.paths();
    QVERIFY2(paths.has_value(), "no emulator is an empty list, not a missing one");
    QVERIFY(paths->empty());
    QVERIFY(e.describe(path.toStdString()).empty());
    std::atomic<int> t{2};
    QVERIFY(!touchtune::findController(DiscoveryBackend::fromEnvironment(), 0xFF00, 0x0001, t));
    // Preset to 2 and still 2 afterwards: a search that meets no known device leaves the type as
    // it was, and does not reset it.
    QCOMPARE(t.load(), 2);
}

void TestEmulatorDiscovery::unplugAndPlug()
{
    PadsimFixture sim;
    PadsimFixture::Options o;
    o.type = 2;
    QVERIFY2(sim.start(o), qPrintable(sim.log()));
    sim.exportToThisProcess();

    EmulatorHotplugMonitor monitor(sim.socketPath());
    QVERIFY(monitor.start());
    QSignalSpy arrivals(&monitor, &HotplugMonitor::arrival);
    QSignalSpy removals(&monitor, &HotplugMonitor::removal);

    // Other files coming and going beside the socket are no device change.
    {
        // Created and removed in the socket's own folder. The counts are checked after the unplug:
        // had this file been taken for the device, there would be an arrival or a second removal
        // by then.
        QFile other(QFileInfo(sim.socketPath()).dir().filePath(QStringLiteral("other.sock")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        QVERIFY(other.remove());
    }

    int rc = -1;
    sim.ctl({QStringLiteral("unplug")}, &rc);
    QCOMPARE(rc, 0);
    QTRY_COMPARE_WITH_TIMEOUT(removals.count(), 1, 10000);
    QCOMPARE(arrivals.count(), 0);
    std::atomic<int> t{-1};
    QVERIFY(!touchtune::findController(DiscoveryBackend::fromEnvironment(), 0xFF00, 0x0001, t));
    // Nothing was written, as the unplugged device offers no ids to recognise.
    QCOMPARE(t.load(), -1);

    sim.ctl({QStringLiteral("plug")}, &rc);
    QCOMPARE(rc, 0);
    QTRY_COMPARE_WITH_TIMEOUT(arrivals.count(), 1, 10000);
    QCOMPARE(removals.count(), 1);
    QVERIFY(touchtune::findController(DiscoveryBackend::fromEnvironment(), 0xFF00, 0x0001, t));
    QCOMPARE(t.load(), 2);

    // The emulator ends: its socket goes, a removal.
    sim.stop();
    // The count is cumulative: one removal from the unplug and one from the emulator's end.
    QTRY_COMPARE_WITH_TIMEOUT(removals.count(), 2, 10000);
    QCOMPARE(arrivals.count(), 1);
}

void TestEmulatorDiscovery::resetIsRemovalThenArrival()
{
    PadsimFixture sim;
    QVERIFY2(sim.start(), qPrintable(sim.log()));
    EmulatorHotplugMonitor monitor(sim.socketPath());
    QVERIFY(monitor.start());
    QSignalSpy arrivals(&monitor, &HotplugMonitor::arrival);
    QSignalSpy removals(&monitor, &HotplugMonitor::removal);

    int rc = -1;
    // Sent before the reset, as it sets the delay which that reset is to use.
    sim.ctl({QStringLiteral("reset-delay"), QStringLiteral("300")}, &rc);
    QCOMPARE(rc, 0);
    sim.ctl({QStringLiteral("reset")}, &rc);
    QCOMPARE(rc, 0);
    QTRY_COMPARE_WITH_TIMEOUT(arrivals.count(), 1, 10000);
    // Read once the arrival is in. Exactly one removal means that the reset was neither missed as
    // a removal nor reported twice.
    QCOMPARE(removals.count(), 1);
}

void TestEmulatorDiscovery::reloadRules()
{
    PadsimFixture sim;
    PadsimFixture::Options o;
    o.type = 3;
    QVERIFY2(sim.start(o), qPrintable(sim.log()));
    sim.exportToThisProcess();

    LoadProbe probe;
    DeviceRecord &record = probe.record;
    probe.load(); // start-up
    QCOMPARE(int(record.present), 1);
    QCOMPARE(record.type.load(), 3);
    QCOMPARE(probe.dumps(), 1);

    int events = 0;
    HotplugWatcher watcher(DiscoveryBackend::fromEnvironment(), [&](HotplugEvent event) {
        // Counted before the policy decides, so the test can tell an event that came and caused no
        // load from one that never came.
        ++events;
        HotplugPolicy::handle(event, record.present, [&] { probe.load(); });
    });
    // The exported variable must make the watcher choose the emulator's monitor; the cast gives
    // null for another kind.
    QVERIFY(qobject_cast<EmulatorHotplugMonitor *>(watcher.monitor()));
    QVERIFY(watcher.start());

    int rc = -1;
    sim.ctl({QStringLiteral("unplug")}, &rc);
    QCOMPARE(rc, 0);
    QTRY_COMPARE_WITH_TIMEOUT(events, 1, 10000);
    // The removal came while present was 1, so it caused a load. That load found nothing and left
    // present and type at 0.
    QCOMPARE(probe.loads, 2);
    QCOMPARE(int(record.present), 0);
    QCOMPARE(record.type.load(), 0);

    sim.ctl({QStringLiteral("plug")}, &rc);
    QCOMPARE(rc, 0);
    QTRY_COMPARE_WITH_TIMEOUT(events, 2, 10000);
    QCOMPARE(probe.loads, 3);
    QCOMPARE(int(record.present), 1);
    QCOMPARE(record.type.load(), 3);
    // Three loads but two dumps: the load after the unplug found no controller and started none,
    // and the controller that came back was dumped anew.
    QCOMPARE(probe.dumps(), 2);
}

QTEST_GUILESS_MAIN(TestEmulatorDiscovery)
#include "tst_emulatordiscovery.moc"
