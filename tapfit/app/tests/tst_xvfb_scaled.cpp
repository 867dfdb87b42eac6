// The real tapfit on a 1920x1080 screen at 200 % (QT_SCALE_FACTOR=2 under
// Xvfb), driven with xdotool through --mouse-touch on a distorted emulated
// panel. Qt paints the screen as 960 x 540, but the calibration is made in
// the screen's own pixels: the screen definition says 1920 1080, each touch
// is written as the pixel clicked (odd ones too), and after EXIT the panel
// reports every touch of a grid within 1 px. The function menu that the
// write-back shows lies on the screen. Every click goes where the panel
// reports a finger on what is drawn, in the screen's pixels.
//
// Skips when Xvfb or xdotool are not installed. With TAPFIT_SHOTS set to a
// folder, screenshots are saved there.
#include "TapfitRun.h"
#include "XvfbDriver.h"

#include <QGuiApplication>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

const QRect kScreen(0, 0, 1920, 1080);

} // namespace

class TestXvfbScaled : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void calibrateAtTwiceTheScale();

private:
    // The menu's window, on the screen.
    void menuOnTheScreen();

    TapfitRun m_run;
};

void TestXvfbScaled::initTestCase()
{
    if (!xvfb::gServer)
        QSKIP("Xvfb or xdotool not installed");
}

void TestXvfbScaled::cleanupTestCase()
{
    m_run.stop();
}

void TestXvfbScaled::menuOnTheScreen()
{
    QString menu;
    QRect at;
    // Just mapped, it may not have been placed yet.
    QVERIFY2(m_run.waitFor([&] {
        menu = xvfb::windows(m_run.tapfit().processId(), "Position Calibration").value(0);
        at = menu.isEmpty() ? QRect() : xvfb::windowGeometry(menu);
        return at.isValid() && kScreen.contains(at);
    }, 10000), qPrintable(QString("menu %1 at %2,%3 %4x%5").arg(menu).arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height())));
}

void TestXvfbScaled::calibrateAtTwiceTheScale()
{
    QVERIFY2(m_run.startSim("1920x1080", {{"panel", "scale", "0.93", "1.03"}, {"panel", "offset", "40", "-25"},
                                          {"panel", "perspective", "0.00002", "0.00001"}}),
             qPrintable(m_run.error()));
    QProcessEnvironment env = m_run.xEnvironment();
    env.insert("QT_SCALE_FACTOR", "2");
    QVERIFY(m_run.startTapfit(env));

    QVERIFY2(m_run.waitForOutput("update sucess!", 20000), m_run.out().constData());
    QString wid;
    QVERIFY2(m_run.waitFor([&] {
        wid = m_run.windows().value(0);
        return !wid.isEmpty() && xvfb::windowGeometry(wid) == kScreen;
    }, 10000), m_run.out().constData());
    // The screen's own size, not the 960 x 540 Qt paints.
    QVERIFY2(m_run.waitFor([&] { return m_run.readWork("pattern/OSscreen_DEF.txt") == "1920 1080\n"; }, 5000),
             qPrintable(m_run.readWork("pattern/OSscreen_DEF.txt")));
    QVERIFY(xvfb::waitForPainted(kScreen));
    m_run.shot("scaled-targets");

    QList<QPoint> clicked;
    const QString missed = m_run.touchTargets(kScreen.size(), kScreen.topLeft(), &clicked);
    QVERIFY2(missed.isEmpty(), qPrintable(missed));
    QStringList clickedX, clickedY;
    for (const QPoint &p : clicked) {
        clickedX << QString::number(p.x());
        clickedY << QString::number(p.y());
    }
    // Targets in the screen's pixels, and each touch the very pixel
    // clicked: none rounded to a logical pixel's two.
    QCOMPARE(m_run.readWork("pattern/trainTargetX.txt"), QString("192 192 192 960 960 960 1728 1728 1728 "));
    QCOMPARE(m_run.readWork("pattern/trainTargetY.txt"), QString("108 540 972 108 540 972 108 540 972 "));
    QCOMPARE(m_run.values("pattern/trainTouchX.txt"), clickedX);
    QCOMPARE(m_run.values("pattern/trainTouchY.txt"), clickedY);
    m_run.shot("scaled-result-table");

    // EXIT, a finger on the drawn button, held until the write-back has
    // begun and released at the bottom right corner.
    m_run.holdExit(m_run.reported(480, 540), QPoint(1900, 1060));
    const QString box = m_run.waitForBox(30000);
    QVERIFY2(!box.isEmpty(), m_run.out().constData());
    // The write-back's lines can reach the pipe after its box is up.
    QVERIFY2(m_run.waitForOutput("update sucess!\n", 10000, 2), m_run.out().constData());
    menuOnTheScreen();
    m_run.shot("scaled-menu-box");
    // Return until the box has gone, never once it has gone.
    QVERIFY(m_run.answerBox(box));

    // Every touch of a grid lands within 1 px of where it belongs.
    double worst = 0;
    for (int y = 54; y < 1080; y += 154)
        for (int x = 96; x < 1920; x += 213) {
            const QPointF p = m_run.reportedF(x, y);
            worst = qMax(worst, std::hypot(p.x() - x, p.y() - y));
        }
    qInfo("worst distance at 200 %% after calibration: %.2f px", worst);
    QVERIFY2(worst <= 1.0, qPrintable(QString::number(worst)));

    // The verification's crosses, at the screen's pixels, then DONE.
    const QPoint crosses[5] = {{576, 270}, {1344, 270}, {960, 540}, {576, 810}, {1344, 810}};
    for (int k = 0; k < 5; ++k) {
        xvfb::clickAt(m_run.reported(crosses[k].x(), crosses[k].y()));
        const QByteArray taken = QString("verification check %1 of 5 taken").arg(k + 1).toLatin1();
        QVERIFY2(m_run.waitForOutput(taken, 5000), m_run.out().constData());
    }
    QVERIFY2(m_run.waitForOutput("verification: PASS, RMS ", 5000), m_run.out().constData());
    m_run.shot("scaled-verify-summary");
    xvfb::clickAt(m_run.reported(480, 540));
    menuOnTheScreen();
    m_run.shot("scaled-menu");
}

int main(int argc, char **argv)
{
    // The test is a client of its own 1920x1080 server, unscaled.
    const std::unique_ptr<xvfb::XServer> server = xvfb::startPrivateServer(QSize(1920, 1080));
    QGuiApplication app(argc, argv);
    TestXvfbScaled test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_xvfb_scaled.moc"
