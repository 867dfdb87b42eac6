// The real tapfit as a native Wayland client (Qt's Wayland plugin), as on
// a GNOME desktop: weston with its X11 backend runs inside the private Xvfb
// and shows its one 1280x800 output in an X window, moved away from the
// screen's corner. xdotool's pointer on that window reaches tapfit one to
// one through --mouse-touch; where tapfit's pixel (x, y) is on the X screen
// comes from the compositor's output window, as the full-screen window
// covers the output. The emulated panel reports touches on the output in
// its own pixels, so a touch reported at (x, y) is a click at origin +
// (x, y). Nine targets, EXIT, the write-back checked over a grid, then
// SIGTERM.
//
// Skips when Xvfb, xdotool, weston or Qt's Wayland plugin are not there or
// cannot start. With TAPFIT_SHOTS set to a folder, screenshots are saved
// there.
#include "TapfitRun.h"
#include "WestonCompositor.h"
#include "XvfbDriver.h"

#include <QGuiApplication>
#include <QtTest>

#include <cmath>
#include <memory>

using xvfb::xdotool;

namespace {

const QSize kOutput(1280, 800);
// Away from the X screen's corner: a place assumed at 0,0 misses.
const QPoint kOutputAt(160, 120);

} // namespace

class TestWaylandCalibration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void calibrateThroughWayland();

private:
    // The output as the X screen shows it, once tapfit's window covers it.
    bool waitForCovered(int timeoutMs);

    xvfb::WestonCompositor m_weston;
    QRect m_output;
    TapfitRun m_run;
};

void TestWaylandCalibration::initTestCase()
{
    if (!xvfb::gServer)
        QSKIP("Xvfb or xdotool not installed");
    if (!xvfb::WestonCompositor::installed())
        QSKIP("weston not installed");
    if (!xvfb::WestonCompositor::qtPluginInstalled())
        QSKIP("Qt's Wayland platform plugin (qtwayland5) not installed");
    if (!m_weston.start(kOutput))
        QSKIP(qPrintable("weston cannot start under Xvfb: " + m_weston.error()));
    xdotool({"windowmove", "--sync", m_weston.outputWindow(), QString::number(kOutputAt.x()),
             QString::number(kOutputAt.y())});
    QVERIFY(m_run.waitFor([&] { return m_weston.outputGeometry().topLeft() == kOutputAt; }, 10000));
    m_output = m_weston.outputGeometry();
    QCOMPARE(m_output.size(), kOutput);
}

void TestWaylandCalibration::cleanupTestCase()
{
    m_run.stop();
    QVERIFY2(m_weston.stop(), "weston did not end on SIGTERM");
}

bool TestWaylandCalibration::waitForCovered(int timeoutMs)
{
    // One light colour at the output's edges, where the shell draws its
    // dark panel and grey wallpaper around any other window. (Not the
    // bottom right corner, where the pointer may be.)
    const int W = kOutput.width(), H = kOutput.height();
    return m_run.waitFor([&] {
        const QImage image = xvfb::grab(m_output);
        const QRgb first = image.pixel(2, 2);
        if (qRed(first) < 200 || qGreen(first) < 200 || qBlue(first) < 200)
            return false;
        for (const QPoint &p : {QPoint(W / 2, 10), QPoint(W - 3, 2), QPoint(2, H - 3), QPoint(W / 2, H - 3)})
            if (image.pixel(p) != first)
                return false;
        return true;
    }, timeoutMs);
}

void TestWaylandCalibration::calibrateThroughWayland()
{
    QVERIFY2(m_run.startSim(QStringLiteral("%1x%2").arg(kOutput.width()).arg(kOutput.height()),
                            {{"panel", "scale", "0.93", "1.03"}, {"panel", "offset", "40", "-25"},
                             {"panel", "perspective", "0.00002", "0.00001"}}),
             qPrintable(m_run.error()));
    // The compositor's client: its socket and runtime folder.
    QVERIFY(m_run.startTapfit(m_weston.clientEnvironment(m_run.sim().environment())));

    // Up once the controller is prepared; a plugin that cannot reach the
    // compositor ends tapfit first.
    m_run.waitFor([this] {
        return m_run.out().contains("update sucess!") || m_run.tapfit().state() == QProcess::NotRunning;
    }, 20000);
    if (m_run.tapfit().state() == QProcess::NotRunning && m_run.out().contains("platform plugin"))
        QSKIP(qPrintable("Qt's Wayland plugin cannot start: " + QString::fromLocal8Bit(m_run.out())));
    QVERIFY2(m_run.out().contains("update sucess!"), m_run.out().constData());
    // A Wayland client: no X window of its own.
    QVERIFY(xdotool({"search", "--pid", QString::number(m_run.tapfit().processId())}).isEmpty());
    // The screen Qt gives it is the output, full size.
    QVERIFY2(m_run.waitFor([&] { return m_run.readWork("pattern/OSscreen_DEF.txt") == "1280 800\n"; }, 5000),
             qPrintable(m_run.readWork("pattern/OSscreen_DEF.txt")));
    QVERIFY2(waitForCovered(20000), m_run.out().constData());
    m_run.shot("wayland-targets");

    // Nine targets at a tenth of the output from its edges, each clicked
    // where the panel reports a finger on it.
    const int W = kOutput.width(), H = kOutput.height();
    const QPoint origin = m_output.topLeft();
    const QString missed = m_run.touchTargets(kOutput, origin);
    QVERIFY2(missed.isEmpty(), qPrintable(missed));
    // Drawn where they belong, and each touch arrived where the panel put it.
    QCOMPARE(m_run.readWork("pattern/trainTargetX.txt"),
             QString("%1 %1 %1 %2 %2 %2 %3 %3 %3 ").arg(W / 10).arg(W / 2).arg(W - W / 10));
    QVERIFY(m_run.waitFor([&] { return m_run.countValues("pattern/trainTouchX.txt") == 9; }, 5000));
    QCOMPARE(m_run.values("pattern/trainTouchX.txt").value(4).toInt(), m_run.reported(W / 2, H / 2).x());
    m_run.shot("wayland-result-table");

    // EXIT at (W/4, H/2), touched where the panel reports a finger on it,
    // again until the calibration window has gone (the write-back has
    // begun); then its answer, the second "update sucess!". A touch more
    // would land on the desktop and take the keyboard from the box the
    // write-back opens.
    QCOMPARE(m_run.sim().ctl({"calibration"}), QString("1 0 0 0 1 0 0 0\n2"));
    const QPoint exit = origin + m_run.reported(W / 4, H / 2);
    QVERIFY(waitForCovered(5000));
    const auto begun = [&] { return !waitForCovered(0); };
    QVERIFY2(m_run.waitFor([&] {
        if (begun())
            return true;
        xvfb::clickAt(exit);
        return m_run.waitFor(begun, 3000);
    }, 30000), m_run.out().constData());
    QVERIFY2(m_run.waitForOutput("update sucess!", 30000, 2), m_run.out().constData());
    QVERIFY(m_run.sim().ctl({"calibration"}) != QString("1 0 0 0 1 0 0 0\n2"));
    m_run.shot("wayland-menu-box");

    // Every touch of a grid over the output now arrives within 1 px.
    double worst = 0;
    for (int y = H / 20; y < H; y += H / 7)
        for (int x = W / 20; x < W; x += W / 9) {
            const QPointF p = m_run.reportedF(x, y);
            worst = qMax(worst, std::hypot(p.x() - x, p.y() - y));
        }
    qInfo("worst distance on the Wayland output after calibration: %.2f px", worst);
    QVERIFY2(worst <= 1.0, qPrintable(QString::number(worst)));

    // SIGTERM, with the box still open, leaves as BYE does and keeps what
    // was written. (Weston does not always give the box the keyboard.)
    const QString kept = m_run.sim().ctl({"calibration"});
    m_run.tapfit().terminate();
    QVERIFY2(m_run.tapfit().waitForFinished(20000), m_run.out().constData());
    m_run.collect();
    QVERIFY2(m_run.out().contains("leaving as with BYE"), m_run.out().constData());
    QCOMPARE(m_run.sim().ctl({"calibration"}), kept);
}

int main(int argc, char **argv)
{
    // The test is a client of its own server, for the screenshots; the
    // compositor's output window sits inside it.
    const std::unique_ptr<xvfb::XServer> server = xvfb::startPrivateServer(QSize(1600, 1000));
    QGuiApplication app(argc, argv);
    TestWaylandCalibration test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_wayland_calibration.moc"
