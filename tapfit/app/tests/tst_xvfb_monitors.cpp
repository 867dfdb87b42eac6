// The real tapfit on desktops of more than one monitor and on a portrait
// kiosk, under Xvfb with xdotool through --mouse-touch. The side-by-side
// pair is one wide Xvfb screen split with xrandr --setmonitor into MAIN
// 1920x1080 at 0,0 and TOUCH 1280x800 at 1920,0, which Qt sees as two
// screens under QT_XCB_NO_XRANDR=1. The emulated panel reports touches on
// the touch monitor in that monitor's own pixels, as X does with the device
// mapped to it: a touch the panel reports at (x, y) is a click at
// (1920 + x, y).
//
// Skips when Xvfb, xdotool or xrandr are not installed. With TAPFIT_SHOTS
// set to a folder, screenshots are saved there.
#include "TapfitRun.h"
#include "XvfbDriver.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

namespace {

const QRect kMain(0, 0, 1920, 1080);
const QRect kTouch(1920, 0, 1280, 800);

bool haveXrandr()
{
    return !QStandardPaths::findExecutable("xrandr").isEmpty();
}

// Splits the private server's screen into the two monitors.
bool splitIntoMonitors()
{
    for (const QStringList &args : {QStringList{"--setmonitor", "MAIN", "1920/508x1080/286+0+0", "screen"},
                                    QStringList{"--setmonitor", "TOUCH", "1280/338x800/211+1920+0", "none"}}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", xvfb::gServer->display());
        p.setProcessEnvironment(env);
        p.start("xrandr", args);
        if (!p.waitForFinished(20000) || p.exitCode() != 0)
            return false;
    }
    return true;
}

} // namespace

class TestXvfbMonitors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void touchMonitorChosen_data();
    void touchMonitorChosen();
    void chooserAsks();
    void portraitKiosk();

private:
    bool startTapfit(const QStringList &args);
    QString tapfitWindow(const QSize &size);
    // The nine targets of the monitor at `origin`; then EXIT and the
    // write-back's box.
    void calibrate(const QSize &size, const QPoint &origin);
    // The worst distance over a grid of the monitor, through the calibration.
    double worstOverGrid(const QSize &size);
    void shot(const QString &name);

    // The wide server this process is a client of.
    xvfb::XServer *m_wide = nullptr;
    TapfitRun m_run;
};

void TestXvfbMonitors::initTestCase()
{
    if (!xvfb::gServer || !haveXrandr())
        QSKIP("Xvfb, xdotool or xrandr not installed");
    QVERIFY2(splitIntoMonitors(), "xrandr --setmonitor failed");
    m_wide = xvfb::gServer;
}

void TestXvfbMonitors::shot(const QString &name)
{
    const QString folder = qEnvironmentVariable("TAPFIT_SHOTS");
    if (folder.isEmpty())
        return;
    if (xvfb::gServer == m_wide) {
        TapfitRun::shot(name);
        return;
    }
    // Another server: imagemagick's import on its display.
    QProcess import;
    import.start("import", {"-display", xvfb::gServer->display(), "-window", "root", QDir(folder).filePath(name + ".png")});
    import.waitForFinished(20000);
}

void TestXvfbMonitors::cleanup()
{
    m_run.stop();
}

bool TestXvfbMonitors::startTapfit(const QStringList &args)
{
    QProcessEnvironment env = m_run.xEnvironment();
    // Qt then sees Xinerama's heads: one screen per monitor.
    env.insert("QT_XCB_NO_XRANDR", "1");
    return m_run.startTapfit(env, args);
}

QString TestXvfbMonitors::tapfitWindow(const QSize &size)
{
    QString wid;
    m_run.waitFor([&] {
        for (const QString &w : m_run.windows()) {
            if (xvfb::windowGeometry(w).size() == size) {
                wid = w;
                return true;
            }
        }
        return false;
    }, 20000);
    return wid;
}

void TestXvfbMonitors::calibrate(const QSize &size, const QPoint &origin)
{
    const int W = size.width(), H = size.height();
    const QString missed = m_run.touchTargets(size, origin);
    QVERIFY2(missed.isEmpty(), qPrintable(missed));
    // The targets were drawn in the monitor's own pixels.
    QCOMPARE(m_run.readWork("pattern/trainTargetX.txt"),
             QString("%1 %1 %1 %2 %2 %2 %3 %3 %3 ").arg(W / 10).arg(W / 2).arg(W - W / 10));
    shot(QStringLiteral("monitors-result-%1x%2").arg(W).arg(H));
    // EXIT at (W/4, H/2) of the monitor, held until the write-back has
    // begun and released at the far corner. Buttons take touches through
    // the fit: pressed where the panel reports a touch on EXIT.
    m_run.holdExit(origin + m_run.reported(W / 4, H / 2), origin + QPoint(W - 5, H - 5));
    const QString box = m_run.waitForBox(30000);
    if (box.isEmpty())
        shot("monitors-no-box");
    QVERIFY2(!box.isEmpty(), m_run.out().constData());
    // The write-back's lines can reach the pipe after its box is up.
    QVERIFY2(m_run.waitForOutput("update sucess!\n", 10000, 2), m_run.out().constData());
    // Where the menu and its box opened: on the touch monitor. (Just
    // mapped, it may not have been placed yet; the mouse's release, which
    // --mouse-touch turns into the touch's end, can also have closed it.)
    QRect boxAt;
    m_run.waitFor([&] {
        boxAt = xvfb::windowGeometry(box);
        return !boxAt.isValid() || QRect(origin, size).contains(boxAt.center());
    }, 5000);
    if (boxAt.isValid())
        QVERIFY2(QRect(origin, size).contains(boxAt.center()), qPrintable(QString("box at %1,%2").arg(boxAt.x()).arg(boxAt.y())));
    QVERIFY(m_run.answerBox(box));
}

double TestXvfbMonitors::worstOverGrid(const QSize &size)
{
    double worst = 0;
    for (int y = size.height() / 20; y < size.height(); y += size.height() / 7)
        for (int x = size.width() / 20; x < size.width(); x += size.width() / 9) {
            const QPoint p = m_run.reported(x, y);
            worst = qMax(worst, std::hypot(p.x() - x, p.y() - y));
        }
    return worst;
}

void TestXvfbMonitors::touchMonitorChosen_data()
{
    QTest::addColumn<QString>("screen");
    QTest::newRow("by name") << "TOUCH";
    QTest::newRow("by geometry") << "1280x800+1920+0";
}

void TestXvfbMonitors::touchMonitorChosen()
{
    QFETCH(QString, screen);
    QVERIFY(m_run.startSim("1280x800", {{"panel", "scale", "0.93", "1.03"}, {"panel", "offset", "40", "-25"},
                                  {"panel", "perspective", "0.00002", "0.00001"}}));
    const QImage mainBefore = xvfb::grab(kMain);
    QVERIFY(startTapfit({"--screen", screen}));
    QVERIFY2(m_run.waitForOutput("update sucess!", 20000), m_run.out().constData());
    const QString wid = tapfitWindow(kTouch.size());
    QVERIFY2(!wid.isEmpty(), m_run.out().constData());
    QCOMPARE(xvfb::windowGeometry(wid), kTouch);
    QVERIFY(m_run.waitFor([&] { return m_run.readWork("pattern/OSscreen_DEF.txt") == "1280 800\n"; }, 5000));
    QVERIFY2(m_run.out().contains("monitor: TOUCH 1280x800+1920+0 (named by --screen"), m_run.out().constData());
    QVERIFY2(xvfb::waitForPainted(kTouch), "nothing drawn on TOUCH");
    shot("monitors-touch-targets");

    calibrate(kTouch.size(), kTouch.topLeft());
    const double worst = worstOverGrid(kTouch.size());
    qInfo("worst distance on TOUCH after calibration: %.2f px", worst);
    QVERIFY2(worst <= 2.0, qPrintable(QString::number(worst)));
    // Nothing was drawn on MAIN.
    QVERIFY(xvfb::grab(kMain) == mainBefore);

    // What was calibrated is on record.
    const QString report = m_run.readWork("output/report.txt");
    QVERIFY2(report.contains("Monitor:     TOUCH 1280x800+1920+0"), qPrintable(report));
    QVERIFY2(report.contains("Mapping:     X lists no input of the controller"), qPrintable(report));
    QVERIFY2(report.contains("Orientation: swap 0 invx 0 invy 0"), qPrintable(report));
}

void TestXvfbMonitors::chooserAsks()
{
    QVERIFY(m_run.startSim("1280x800", {}));
    QVERIFY(startTapfit({}));
    QStringList panes;
    QVERIFY2(m_run.waitFor([&] {
        panes = xvfb::windows(m_run.tapfit().processId(), "Choose the touch monitor");
        return panes.size() == 2;
    }, 20000), m_run.out().constData());
    QList<QRect> where;
    for (const QString &p : panes)
        where << xvfb::windowGeometry(p);
    QVERIFY(where.contains(kMain) && where.contains(kTouch));
    QVERIFY(xvfb::waitForPainted(kTouch));
    shot("monitors-chooser");
    // Key 2 on either pane: the second monitor, TOUCH.
    xvfb::pressKey(panes.first(), "2");
    QVERIFY2(m_run.waitForOutput("update sucess!", 20000), m_run.out().constData());
    const QString wid = tapfitWindow(kTouch.size());
    QVERIFY2(!wid.isEmpty(), m_run.out().constData());
    QCOMPARE(xvfb::windowGeometry(wid), kTouch);
    QVERIFY(xvfb::windows(m_run.tapfit().processId(), "Choose the touch monitor").isEmpty());
    QVERIFY2(m_run.out().contains("monitor: TOUCH 1280x800+1920+0 (chosen on the screen)"), m_run.out().constData());
    QVERIFY(m_run.waitFor([&] { return m_run.readWork("pattern/OSscreen_DEF.txt") == "1280 800\n"; }, 5000));
}

// A 1080x1920 kiosk, its panel mounted turned: axes swapped and Y inverted.
void TestXvfbMonitors::portraitKiosk()
{
    xvfb::XServer kiosk;
    QVERIFY(kiosk.start(QSize(1080, 1920)));
    xvfb::XServer *wide = xvfb::gServer;
    xvfb::gServer = &kiosk;
    const auto restore = qScopeGuard([wide] { xvfb::gServer = wide; });

    QVERIFY(m_run.startSim("1080x1920", {{"panel", "swap", "on"}, {"panel", "invert-y", "on"}, {"panel", "scale", "0.95", "1.02"},
                                   {"panel", "offset", "30", "-20"}}));
    // Untouched, the panel is far off: its axes are turned.
    QVERIFY(worstOverGrid(QSize(1080, 1920)) > 200);
    QVERIFY(startTapfit({}));
    QVERIFY2(m_run.waitForOutput("update sucess!", 20000), m_run.out().constData());
    const QString wid = tapfitWindow(QSize(1080, 1920));
    QVERIFY2(!wid.isEmpty(), m_run.out().constData());
    QVERIFY(m_run.waitFor([&] { return m_run.readWork("pattern/OSscreen_DEF.txt") == "1080 1920\n"; }, 5000));
    // One monitor: nothing said about monitors.
    QVERIFY2(!m_run.out().contains("monitor:"), m_run.out().constData());
    calibrate(QSize(1080, 1920), QPoint(0, 0));
    const double worst = worstOverGrid(QSize(1080, 1920));
    qInfo("worst distance on the portrait kiosk after calibration: %.2f px", worst);
    shot("monitors-portrait-menu");
    QVERIFY2(worst <= 2.0, qPrintable(QString::number(worst)));
}

int main(int argc, char **argv)
{
    // One wide screen; the test is its client, for the screenshots.
    const std::unique_ptr<xvfb::XServer> server = xvfb::startPrivateServer(QSize(3200, 1080));
    QGuiApplication app(argc, argv);
    TestXvfbMonitors test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_xvfb_monitors.moc"
