// Start-up's choice of the touch monitor on a made-up desktop: what is
// chosen, when the chooser is asked, and what is said when X maps the touch
// device across the whole desktop.
#include "tapfit_app/MonitorSetup.h"

#include <QtTest>

namespace {

// Hands back exactly what a test put in its public fields, so a test can change a field after
// construction and before passing the object to MonitorSetup::run.
class FakeDesktop : public IDisplayQuery
{
public:
    MonitorList list;
    QSize size;
    TouchDevice device;
    MonitorList monitors() const override { return list; }
    QSize desktopSize() const override { return size; }
    TouchDevice touchDevice() const override { return device; }
};

// Side by side with tops aligned: 1920 + 1280 gives the desktop's width of 3200, and the taller
// monitor its height of 1080. The device keeps its defaults until a test sets it.
FakeDesktop twoMonitors()
{
    FakeDesktop d;
    d.list = {{QStringLiteral("MAIN"), QRect(0, 0, 1920, 1080), QSizeF(508, 286), true},
              {QStringLiteral("TOUCH"), QRect(1920, 0, 1280, 800), QSizeF(338, 211), false}};
    d.size = QSize(3200, 1080);
    return d;
}

} // namespace

// The tests share no state: each builds its own desktop, so they can run singly or in any order.
class TestMonitorSetup : public QObject
{
    Q_OBJECT

private slots:
    void oneMonitorSaysNothing();
    void namedMonitor();
    void unknownMonitorListsThem();
    void chooserAskedAndDeclined();
    void wholeDesktopSaidWithTheCommand();
    void mappedMonitorChosenSilently();
};

void TestMonitorSetup::oneMonitorSaysNothing()
{
    FakeDesktop d;
    d.list = {{QStringLiteral("screen"), QRect(0, 0, 1920, 1080), QSizeF(), true}};
    d.size = QSize(1920, 1080);
    bool asked = false;
    // Returns a valid index, so a needless question would not show in the status; only the flag
    // reveals it.
    const MonitorSetup s = MonitorSetup::run(d, QString(), false, [&](const MonitorList &) {
        asked = true;
        return 0;
    });
    QCOMPARE(int(s.status), int(MonitorSetup::Status::Ok));
    QVERIFY(!asked);
    QVERIFY(s.lines.isEmpty());
    QVERIFY(s.monitor.fitSpace().isIdentity());
    QCOMPARE(s.monitor.width(), 1920.0);
}

void TestMonitorSetup::namedMonitor()
{
    const FakeDesktop d = twoMonitors();
    // No chooser is given: the name alone has to settle the choice.
    const MonitorSetup s = MonitorSetup::run(d, QStringLiteral("TOUCH"), false, nullptr);
    QCOMPARE(int(s.status), int(MonitorSetup::Status::Ok));
    QCOMPARE(s.monitor.monitor().geometry, QRect(1920, 0, 1280, 800));
    QVERIFY(s.monitor.fitSpace().isIdentity());
    // value(0) yields an empty string if nothing was said, so the comparison fails instead of
    // indexing past the end.
    QCOMPARE(s.lines.value(0), QString("monitor: TOUCH 1280x800+1920+0 (named by --screen or Display/screen)"));
}

void TestMonitorSetup::unknownMonitorListsThem()
{
    const FakeDesktop d = twoMonitors();
    const MonitorSetup s = MonitorSetup::run(d, QStringLiteral("HDMI-2"), false, nullptr);
    QCOMPARE(int(s.status), int(MonitorSetup::Status::Failed));
    // The listed numbers count from 0 and are accepted in place of a name, as "1" is further down.
    QVERIFY2(s.error.contains("HDMI-2") && s.error.contains("0: MAIN 1920x1080+0+0")
                 && s.error.contains("1: TOUCH 1280x800+1920+0"),
             qPrintable(s.error));
    // Begins with digits but is neither a listed name nor a whole number.
    QCOMPARE(int(MonitorSetup::run(d, QStringLiteral("12x"), false, nullptr).status), int(MonitorSetup::Status::Failed));
}

void TestMonitorSetup::chooserAskedAndDeclined()
{
    const FakeDesktop d = twoMonitors();
    MonitorList shown;
    const MonitorSetup s = MonitorSetup::run(d, QString(), false, [&](const MonitorList &m) {
        shown = m;
        // An index into the list just shown: 1 is TOUCH.
        return 1;
    });
    QCOMPARE(shown.size(), 2);
    QCOMPARE(int(s.status), int(MonitorSetup::Status::Ok));
    QCOMPARE(s.monitor.monitor().name, QString("TOUCH"));
    // A negative index means declined, which is reported as Cancelled, not as Failed.
    const MonitorSetup declined = MonitorSetup::run(d, QString(), false, [](const MonitorList &) { return -1; });
    QCOMPARE(int(declined.status), int(MonitorSetup::Status::Cancelled));
}

void TestMonitorSetup::wholeDesktopSaidWithTheCommand()
{
    FakeDesktop d = twoMonitors();
    // The matrix stays at its default, which counts as mapped to the whole desktop.
    d.device.found = true;
    d.device.name = QStringLiteral("KORVEL touch");
    const MonitorSetup s = MonitorSetup::run(d, QStringLiteral("1"), false, nullptr);
    QCOMPARE(int(s.status), int(MonitorSetup::Status::Ok));
    const QString said = s.lines.join('\n');
    QVERIFY2(said.contains("mapped across the whole desktop, not to TOUCH"), qPrintable(said));
    QVERIFY2(said.contains("xinput map-to-output 'KORVEL touch' 'TOUCH'"), qPrintable(said));
    // TOUCH as fractions of the desktop: width 1280/3200 = 0.4, left edge 1920/3200 = 0.6, height
    // 800/1080 = 0.740741, top 0.
    QVERIFY2(said.contains("Option \"TransformationMatrix\" \"0.4 0 0.6 0 0.740741 0 0 0 1\""), qPrintable(said));
    QCOMPARE(s.monitor.mapping(), TouchMonitor::Mapping::WholeDesktop);
    // The fit is for the device mapped to TOUCH: a touch X puts at the
    // desktop's left edge came from the panel's left edge.
    QCOMPARE(s.monitor.fitSpace().touch(QPointF(-1920, 0)), QPointF(0, 0));
    // In this mode the target corner stays put; with the desktop mapping below it moves.
    QCOMPARE(s.monitor.fitSpace().target(QPointF(0, 0)), QPointF(0, 0));

    // --mapping desktop: the target is where the whole-desktop mapping puts
    // the monitor's corner, and the caveat is said.
    const MonitorSetup desk = MonitorSetup::run(d, QStringLiteral("1"), true, nullptr);
    const QPointF t = desk.monitor.fitSpace().target(QPointF(0, 0));
    // TOUCH starts at 0.6 of the desktop's width, and 0.6 of its own 1280 px is 768. The tolerance
    // absorbs floating-point rounding.
    QVERIFY(qAbs(t.x() - 1920.0 / 3200 * 1280) < 1e-6 && qAbs(t.y()) < 1e-6);
    QVERIFY2(desk.lines.join('\n').contains("breaks when the monitors are re-arranged"), qPrintable(desk.lines.join('\n')));
}

void TestMonitorSetup::mappedMonitorChosenSilently()
{
    FakeDesktop d = twoMonitors();
    d.device.found = true;
    d.device.name = QStringLiteral("KORVEL touch");
    // Uses the desktop size set by twoMonitors(); the matrix is relative to it, so the two must
    // agree.
    d.device.ctm = Ctm::mapToOutput(QRect(1920, 0, 1280, 800), d.size);
    // Neither name nor chooser: the device's mapping is all that can single out TOUCH.
    const MonitorSetup s = MonitorSetup::run(d, QString(), false, nullptr);
    QCOMPARE(int(s.status), int(MonitorSetup::Status::Ok));
    QCOMPARE(int(s.choice.how), int(MonitorChoice::How::Mapped));
    QCOMPARE(s.monitor.monitor().name, QString("TOUCH"));
    QVERIFY(s.monitor.warning().isEmpty());
    QVERIFY(s.monitor.fitSpace().isIdentity());
    // Other lines may still be said; only the mapping command must be absent.
    QVERIFY(!s.lines.join('\n').contains("xinput"));
}

// Creates no application object, so tests added here cannot use widgets.
QTEST_APPLESS_MAIN(TestMonitorSetup)
#include "tst_monitorsetup.moc"
