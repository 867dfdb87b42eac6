// Which monitor a calibration runs on: --screen by name, index or geometry,
// then the monitor the touch device is mapped to, then the only one, else
// the user is asked.
#include "tapfit_display/MonitorChoice.h"
#include "tapfit_display/ScreenSelector.h"

#include <QtTest>

// Registers both types with QVariant, which carries the cells of the test tables; addColumn and
// QFETCH below would not compile for them otherwise. The macros have to stand at global scope.
Q_DECLARE_METATYPE(MonitorList)
Q_DECLARE_METATYPE(TouchDevice)

namespace {

// Bounding size of the two monitors below: 1920 + 1280 = 3200 wide and as high as the taller one,
// 1080. mappedTo relates its rectangle to this size, so a changed monitor needs a changed desktop.
const QSize kDesktop(3200, 1080);

// The order matters: rows in choose_data expect index 0 for MAIN and 1 for TOUCH, and choose()
// looks for TOUCH's index and geometry in the error text.
MonitorList twoMonitors()
{
    return {{QStringLiteral("MAIN"), QRect(0, 0, 1920, 1080), QSizeF(508, 286), true},
            {QStringLiteral("TOUCH"), QRect(1920, 0, 1280, 800), QSizeF(338, 211), false}};
}

// Builds a found device whose matrix sends its touches to r within the desktop, so the mapping
// rows need no real hardware.
TouchDevice mappedTo(const QRect &r)
{
    TouchDevice d;
    d.found = true;
    d.name = QStringLiteral("KORVEL touch");
    d.ctm = Ctm::mapToOutput(r, kDesktop);
    return d;
}

} // namespace

class TestMonitorChoice : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void choose_data();
    void choose();
};

// Rows that are refused expect kind None and empty text, so a failed parse may not leave half a
// selector behind.
void TestMonitorChoice::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("back");
    QTest::newRow("empty") << "" << true << int(ScreenSelector::Kind::None) << "";
    QTest::newRow("name") << "TOUCH" << true << int(ScreenSelector::Kind::Name) << "TOUCH";
    QTest::newRow("name with digits") << "HDMI-1" << true << int(ScreenSelector::Kind::Name) << "HDMI-1";
    QTest::newRow("index") << "1" << true << int(ScreenSelector::Kind::Index) << "1";
    QTest::newRow("geometry") << "1280x800+1920+0" << true << int(ScreenSelector::Kind::Geometry) << "1280x800+1920+0";
    QTest::newRow("negative offset") << "1280x800-1280+0" << true << int(ScreenSelector::Kind::Geometry) << "1280x800-1280+0";
    // Text that starts like a geometry but lacks the offset has to be refused, not taken for a
    // monitor name.
    QTest::newRow("size only") << "1280x800" << false << int(ScreenSelector::Kind::None) << "";
    QTest::newRow("zero size") << "0x800+0+0" << false << int(ScreenSelector::Kind::None) << "";
    QTest::newRow("huge") << "99999999x1+0+0" << false << int(ScreenSelector::Kind::None) << "";
}

void TestMonitorChoice::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, kind);
    QFETCH(QString, back);
    ScreenSelector selector;
    QString error;
    QCOMPARE(ScreenSelector::parse(text, &selector, &error), ok);
    QCOMPARE(int(selector.kind), kind);
    QCOMPARE(selector.text(), back);
    // The error has to be set exactly when parsing fails; a refusal without a reason fails the
    // test, as does a message beside a success.
    QCOMPARE(error.isEmpty(), ok);
}

void TestMonitorChoice::choose_data()
{
    QTest::addColumn<QString>("selector");
    QTest::addColumn<MonitorList>("monitors");
    QTest::addColumn<TouchDevice>("device");
    QTest::addColumn<int>("how");
    QTest::addColumn<int>("index");

    const MonitorList two = twoMonitors();
    const MonitorList one = {two[0]};
    QTest::newRow("by name") << "TOUCH" << two << TouchDevice() << int(MonitorChoice::How::Named) << 1;
    QTest::newRow("by index") << "0" << two << TouchDevice() << int(MonitorChoice::How::Named) << 0;
    QTest::newRow("by geometry") << "1280x800+1920+0" << two << TouchDevice() << int(MonitorChoice::How::Named) << 1;
    // The device is mapped to monitor 1, yet naming MAIN has to give 0: an explicit request
    // outranks the mapping.
    QTest::newRow("named beats mapping") << "MAIN" << two << mappedTo(two[1].geometry) << int(MonitorChoice::How::Named) << 0;
    QTest::newRow("unknown name") << "HDMI-9" << two << TouchDevice() << int(MonitorChoice::How::Failed) << -1;
    QTest::newRow("index past the end") << "2" << two << TouchDevice() << int(MonitorChoice::How::Failed) << -1;
    QTest::newRow("mapped") << "" << two << mappedTo(two[1].geometry) << int(MonitorChoice::How::Mapped) << 1;
    QTest::newRow("only monitor") << "" << one << TouchDevice() << int(MonitorChoice::How::Only) << 0;
    // A matrix covering the whole 3200x1080 desktop singles out neither monitor, so the expected
    // answer is to ask.
    QTest::newRow("whole desktop: ask") << "" << two << mappedTo(QRect(QPoint(0, 0), kDesktop)) << int(MonitorChoice::How::Ask)
                                        << -1;
    QTest::newRow("no device: ask") << "" << two << TouchDevice() << int(MonitorChoice::How::Ask) << -1;
    QTest::newRow("no monitor") << "" << MonitorList() << TouchDevice() << int(MonitorChoice::How::Failed) << -1;
}

void TestMonitorChoice::choose()
{
    QFETCH(QString, selector);
    QFETCH(MonitorList, monitors);
    QFETCH(TouchDevice, device);
    QFETCH(int, how);
    QFETCH(int, index);
    ScreenSelector s;
    QString error;
    QVERIFY(ScreenSelector::parse(selector, &s, &error));
    const MonitorChoice c = MonitorChoice::choose(s, monitors, kDesktop, device);
    QCOMPARE(int(c.how), how);
    QCOMPARE(c.index, index);
    // The failing rows with monitors all use the two-monitor list, so the message has to offer
    // TOUCH with its index and geometry. The row without monitors has nothing to list and is left
    // out.
    if (c.how == MonitorChoice::How::Failed && !monitors.isEmpty())
        QVERIFY2(c.error.contains("1: TOUCH 1280x800+1920+0"), qPrintable(c.error));
}


QTEST_APPLESS_MAIN(TestMonitorChoice)
#include "tst_monitorchoice.moc"
