// Control commands and serve arguments, without sockets or processes.
#include "padsim_core/ControlHandler.h"
#include "padsim_core/ServeOptions.h"

#include <QtTest>

using namespace padsim;

namespace {

// Runs text commands through a ControlHandler that sits on a real ControllerCore and a fake device
// link, and runs argument strings through parseServeOptions. Table rows supply the text. words()
// splits it the way a command line would be split, and the test functions compare the result with
// the row. Commands act either on the core (faults, panel, memory) or on the link (plug, latency,
// reset), so some checks read the reply and others read FakeLink's fields. A row's setup commands
// go through the same handler as the command under test, because their effect has to persist until
// it runs.
struct FakeLink : IDeviceLink
{
    bool isPlugged = true;
    bool canPlug = true;
    int reenumerations = 0;
    std::uint32_t latency = 0, delay = 300;
    bool plugged() const override { return isPlugged; }
    bool resetting() const override { return false; }
    // This is an assignment, not a comparison. It stores canPlug as the new state and returns it,
    // so a refused plug also leaves the link unplugged.
    bool plug() override { return isPlugged = canPlug; }
    void unplug() override { isPlugged = false; }
    // Counts calls without touching isPlugged, so a test can tell a reset from an unplug and plug.
    void reenumerate() override { ++reenumerations; }
    std::uint32_t latencyUs() const override { return latency; }
    void setLatencyUs(std::uint32_t us) override { latency = us; }
    std::uint32_t resetDelayMs() const override { return delay; }
    void setResetDelayMs(std::uint32_t ms) override { delay = ms; }
    int connections() const override { return 0; }
};

// Splits at spaces and drops empty parts, so an empty line gives an empty vector. There is no
// quoting, so an argument in these tables cannot contain a space.
std::vector<std::string> words(const QString &line)
{
    std::vector<std::string> v;
    for (const QString &w : line.split(' ', Qt::SkipEmptyParts))
        v.push_back(w.toStdString());
    return v;
}

} // namespace

// QtTest runs the private slots in declaration order, and runs a slot that has a _data partner
// once per row of its table.
class TestControlHandler : public QObject
{
    Q_OBJECT

private slots:
    void commands_data();
    void commands();
    void plugState();
    void serveOptions_data();
    void serveOptions();
};

void TestControlHandler::commands_data()
{
    QTest::addColumn<QStringList>("setup"); // run first, each must succeed
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("output"); // expected output on success, empty: not checked
    QTest::newRow("no faults") << QStringList{} << "fault" << true << "none";
    // A count of 0 for block-fail still has to be listed. Zero is an armed value there, and the
    // idle value is -1.
    QTest::newRow("counted faults")
        << QStringList{"fault read-fail 3", "fault short-read 2", "fault zero-read 1", "fault info-refuse 4",
                       "fault block-fail 0"}
        << "fault" << true << "read-fail=3 short-read=2 zero-read=1 info-refuse=4 block-fail=0";
    // Both "on" and "1" set a switch. unit-zero is set and then cleared, so it must be missing
    // from the list.
    QTest::newRow("switches") << QStringList{"fault never-ready on", "fault cali-reject 1", "fault unit-zero on",
                                             "fault block-zero on", "fault unit-zero off"}
                              << "fault" << true << "never-ready cali-reject block-zero";
    QTest::newRow("clear") << QStringList{"fault read-fail 3", "fault never-ready on", "fault clear"} << "fault"
                           << true << "none";
    QTest::newRow("hex count") << QStringList{"fault read-fail 0x10"} << "fault" << true << "read-fail=16";
    QTest::newRow("negative count") << QStringList{} << "fault read-fail -1" << false << "";
    QTest::newRow("count with junk") << QStringList{} << "fault read-fail 3x" << false << "";
    // Twenty nines exceed the largest unsigned 64-bit value, about 1.8e19, so the parser has to
    // report overflow and not wrap or clamp.
    QTest::newRow("huge count") << QStringList{} << "fault read-fail 99999999999999999999" << false << "";
    QTest::newRow("switch junk") << QStringList{} << "fault cali-reject yes" << false << "";
    QTest::newRow("fault missing value") << QStringList{} << "fault read-fail" << false << "";
    QTest::newRow("no calibration") << QStringList{} << "calibration" << true << "none";
    QTest::newRow("calibration extra word") << QStringList{} << "calibration now" << false << "";
    // The position passes through whole counts, so 960 does not come back exactly: 2048 / 4095 *
    // 1920 = 960.23 and 2048 / 4095 * 1080 = 540.13. With no calibration stored, both position
    // lines agree.
    QTest::newRow("ideal panel") << QStringList{} << "report 960 540" << true
                                 << "raw 960.23 540.13\ncalibrated 960.23 540.13\ncounts 2048 2048 2048 2048";
    QTest::newRow("fractional position") << QStringList{} << "report 0.5 1079.9" << true << "";
    // Standard number parsing accepts "nan", so it takes a separate check to refuse it.
    QTest::newRow("report nan") << QStringList{} << "report nan 3" << false << "";
    QTest::newRow("panel settings")
        << QStringList{"panel scale 0.9 1.1", "panel offset -20 35.5", "panel perspective 1e-5 -2e-5",
                       "panel swap on", "panel invert-y on", "panel noise 3 42"}
        << "panel" << true
        << "scale 0.9 1.1\noffset -20 35.5\nperspective 1e-05 -2e-05\nswap on\ninvert-x off\ninvert-y on\n"
           "noise 3 42\nscreen 1920x1080";
    QTest::newRow("panel reset") << QStringList{"panel swap on", "panel reset"} << "panel" << true
                                 << "scale 1 1\noffset 0 0\nperspective 0 0\nswap off\ninvert-x off\n"
                                    "invert-y off\nnoise 0 1\nscreen 1920x1080";
    QTest::newRow("panel negative noise") << QStringList{} << "panel noise -1" << false << "";
    QTest::newRow("panel unknown") << QStringList{} << "panel tilt 3 4" << false << "";
    QTest::newRow("peek") << QStringList{} << "peek M 0xC000 3" << true << "50 42 01";
    // 0xFFFF names the master, as M does. Seventeen bytes are one more than a line of 16 holds,
    // and commands() checks for two lines.
    QTest::newRow("peek lines") << QStringList{} << "peek 0xFFFF 0xCF60 17" << true << "";
    QTest::newRow("peek slave") << QStringList{} << "peek S0 0xC400 2" << true << "2a 14";
    // Chip number 5 is the first slave, so this must show the same bytes as S0 in the row above.
    QTest::newRow("peek slave by index") << QStringList{} << "peek 5 0xC400 2" << true << "2a 14";
    QTest::newRow("peek absent slave") << QStringList{} << "peek S1 0 1" << false << "";
    // The range 0 to 16384 lies well inside the image, so this refusal comes from the length limit
    // alone.
    QTest::newRow("peek too long") << QStringList{} << "peek M 0 16385" << false << "";
    // Refused outright, unlike a read report to the core, which delivers the bytes up to the end.
    QTest::newRow("peek past the end") << QStringList{} << "peek M 65535 2" << false << "";
    QTest::newRow("peek nothing") << QStringList{} << "peek M 100 0" << true << "";
    QTest::newRow("latency") << QStringList{"latency 1000"} << "status" << true << "";
    QTest::newRow("latency too big") << QStringList{} << "latency 10000001" << false << "";
    QTest::newRow("busy") << QStringList{"busy 7"} << "status" << true << "";
    QTest::newRow("empty") << QStringList{} << "" << false << "";
    QTest::newRow("unknown") << QStringList{} << "selfdestruct" << false << "";
    QTest::newRow("help") << QStringList{} << "help" << true << "";
}

void TestControlHandler::commands()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, command);
    QFETCH(bool, ok);
    QFETCH(QString, output);
    CoreConfig config;
    // Type 2 has a master and one slave, which is why S0 exists and S1 does not in the peek rows.
    config.type = 2;
    ControllerCore core(config);
    FakeLink link;
    ControlHandler handler(core, link);
    for (const QString &s : setup)
        QVERIFY2(handler.execute(words(s)).ok, qPrintable(s));
    const ControlResult r = handler.execute(words(command));
    QCOMPARE(r.ok, ok);
    if (!ok)
        QVERIFY(!r.text.empty()); // a reason for the user
    else if (!output.isEmpty())
        QCOMPARE(QString::fromStdString(r.text), output);
    if (command == "peek 0xFFFF 0xCF60 17")
        QCOMPARE(QString::fromStdString(r.text).split('\n').size(), 2);
    // The extra checks here depend on the row's tag. Renaming the row skips them without a
    // failure.
    if (QString(QTest::currentDataTag()) == "latency")
        QCOMPARE(link.latency, 1000u);
    if (QString(QTest::currentDataTag()) == "busy")
        QVERIFY(QString::fromStdString(r.text).contains("\nbusy-ms 7\n"));
}

void TestControlHandler::plugState()
{
    ControllerCore core(CoreConfig{});
    FakeLink link;
    ControlHandler handler(core, link);
    QVERIFY(handler.execute({"unplug"}).ok);
    QVERIFY(!link.isPlugged);
    QVERIFY(!handler.execute({"reset"}).ok); // nothing on the bus to reset
    QVERIFY(QString::fromStdString(handler.execute({"status"}).text).startsWith("plugged no\n"));
    link.canPlug = false;
    QVERIFY(!handler.execute({"plug"}).ok);
    link.canPlug = true;
    QVERIFY(handler.execute({"plug"}).ok);
    QVERIFY(handler.execute({"reset"}).ok);
    // One call in total shows that the reset refused while unplugged did not reach the link.
    QCOMPARE(link.reenumerations, 1);
}

void TestControlHandler::serveOptions_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<bool>("ok");
    QTest::newRow("minimal") << "--socket /tmp/s --state /tmp/d" << true;
    // 57 is the largest block that fits: a 60-byte payload less two bytes of block number and one
    // of length. The row with 58 tests the other side.
    QTest::newRow("everything") << "--socket /tmp/s --state /tmp/d --type 3 --image i.bin --screen 1024x768 "
                                   "--latency-us 1000 --reset-delay-ms 50 --busy-ms 0 --unit 2048 --block 57"
                                << true;
    QTest::newRow("no socket") << "--state /tmp/d" << false;
    QTest::newRow("no state") << "--socket /tmp/s" << false;
    QTest::newRow("type 0") << "--socket /tmp/s --state /tmp/d --type 0" << false;
    QTest::newRow("type 4") << "--socket /tmp/s --state /tmp/d --type 4" << false;
    QTest::newRow("screen without height") << "--socket /tmp/s --state /tmp/d --screen 1024x" << false;
    QTest::newRow("screen zero") << "--socket /tmp/s --state /tmp/d --screen 0x768" << false;
    QTest::newRow("block too big for a report") << "--socket /tmp/s --state /tmp/d --block 58" << false;
    QTest::newRow("unit zero") << "--socket /tmp/s --state /tmp/d --unit 0" << false;
    QTest::newRow("value missing") << "--socket /tmp/s --state /tmp/d --type" << false;
    QTest::newRow("stray word") << "--socket /tmp/s --state /tmp/d extra" << false;
    QTest::newRow("unknown option") << "--socket /tmp/s --state /tmp/d --fast yes" << false;
    // The path is 105 characters long, 5 for "/tmp/" and 100 of x.
    QTest::newRow("socket path too long") << "--socket /tmp/" + QString(100, 'x') + " --state /tmp/d" << false;
}

void TestControlHandler::serveOptions()
{
    QFETCH(QString, args);
    QFETCH(bool, ok);
    std::string error;
    const auto o = parseServeOptions(words(args), error);
    QCOMPARE(bool(o), ok);
    // The error text must be empty exactly when parsing succeeds.
    QCOMPARE(error.empty(), ok);
    // QCOMPARE returns from the function on a mismatch, so o holds a value when it is dereferenced
    // below.
    if (QString(QTest::currentDataTag()) == "everything") {
        QCOMPARE(o->type, 3);
        QCOMPARE(o->screenW, 1024);
        QCOMPARE(o->screenH, 768);
        QCOMPARE(o->latencyUs, 1000u);
        QCOMPARE(o->blockSize, 57u);
    }
    // These are the defaults that apply when an option is left out.
    if (QString(QTest::currentDataTag()) == "minimal") {
        QCOMPARE(o->type, 1);
        QCOMPARE(o->screenW, 1920);
        QCOMPARE(o->resetDelayMs, 300u);
    }
}

QTEST_APPLESS_MAIN(TestControlHandler)
#include "tst_controlhandler.moc"
