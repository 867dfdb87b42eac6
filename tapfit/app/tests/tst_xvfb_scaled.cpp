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
#include "PadsimFixture.h"
#include "XvfbDriver.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

using xvfb::xdotool;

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
    bool waitFor(const std::function<bool()> &done, int timeoutMs);
    // Where the panel reports a touch at the true screen pixel (x, y),
    // through the calibration it holds.
    QPointF reportedF(double x, double y);
    QPoint reported(int x, int y);
    QString readWork(const QString &file) const;
    QStringList values(const QString &file) const { return readWork(file).split(' ', Qt::SkipEmptyParts); }
    // The menu's window, on the screen.
    void menuOnTheScreen();
    void shot(const QString &name) { xvfb::screenshot(qEnvironmentVariable("TAPFIT_SHOTS"), name); }

    QTemporaryDir m_runtime;
    QTemporaryDir m_state;
    PadsimFixture m_sim;
    std::unique_ptr<QProcess> m_tapfit;
    QByteArray m_out;
};

void TestXvfbScaled::initTestCase()
{
    if (!xvfb::gServer)
        QSKIP("Xvfb or xdotool not installed");
}

void TestXvfbScaled::cleanupTestCase()
{
    if (m_tapfit && m_tapfit->state() != QProcess::NotRunning) {
        m_tapfit->kill();
        m_tapfit->waitForFinished();
    }
    m_sim.stop();
}

bool TestXvfbScaled::waitFor(const std::function<bool()> &done, int timeoutMs)
{
    return xvfb::waitFor([&] {
        if (m_tapfit)
            m_out += m_tapfit->readAll();
        return done();
    }, timeoutMs);
}

QPointF TestXvfbScaled::reportedF(double x, double y)
{
    const QString out = m_sim.ctl({"report", QString::number(x), QString::number(y)});
    const QRegularExpressionMatch m = QRegularExpression("calibrated (\\S+) (\\S+)").match(out);
    if (!m.hasMatch())
        return QPointF(-1000, -1000);
    return QPointF(m.captured(1).toDouble(), m.captured(2).toDouble());
}

QPoint TestXvfbScaled::reported(int x, int y)
{
    return reportedF(x, y).toPoint();
}

QString TestXvfbScaled::readWork(const QString &file) const
{
    QFile f(QDir(m_sim.workDir()).filePath(file));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

void TestXvfbScaled::menuOnTheScreen()
{
    QString menu;
    QRect at;
    // Just mapped, it may not have been placed yet.
    QVERIFY2(waitFor([&] {
        menu = xvfb::windows(m_tapfit->processId(), "Position Calibration").value(0);
        at = menu.isEmpty() ? QRect() : xvfb::windowGeometry(menu);
        return at.isValid() && kScreen.contains(at);
    }, 10000), qPrintable(QString("menu %1 at %2,%3 %4x%5").arg(menu).arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height())));
}

void TestXvfbScaled::calibrateAtTwiceTheScale()
{
    PadsimFixture::Options o;
    o.screen = "1920x1080";
    QVERIFY2(m_sim.start(o), "padsim did not start");
    for (const QStringList &c : {QStringList{"panel", "scale", "0.93", "1.03"}, QStringList{"panel", "offset", "40", "-25"},
                                 QStringList{"panel", "perspective", "0.00002", "0.00001"}}) {
        int rc = -1;
        const QString out = m_sim.ctl(c, &rc);
        QVERIFY2(rc == 0, qPrintable(out));
    }
    QDir work(m_sim.workDir());
    QVERIFY(work.mkpath("pattern") && work.mkpath("output"));

    m_tapfit.reset(new QProcess);
    QProcessEnvironment env = xvfb::environment(m_sim.environment());
    env.insert("XDG_RUNTIME_DIR", m_runtime.path());
    env.insert("XDG_STATE_HOME", m_state.path());
    env.insert("QT_SCALE_FACTOR", "2");
    m_tapfit->setProcessEnvironment(env);
    m_tapfit->setWorkingDirectory(work.path());
    m_tapfit->setProcessChannelMode(QProcess::MergedChannels);
    m_tapfit->start(qEnvironmentVariable("PAD_BIN_DIR") + "/tapfit", {"--mouse-touch"});
    QVERIFY(m_tapfit->waitForStarted());

    QVERIFY2(waitFor([this] { return m_out.contains("update sucess!"); }, 20000), m_out.constData());
    QString wid;
    QVERIFY2(waitFor([&] {
        wid = xdotool({"search", "--onlyvisible", "--pid", QString::number(m_tapfit->processId())}).section('\n', 0, 0);
        return !wid.isEmpty() && xvfb::windowGeometry(wid) == kScreen;
    }, 10000), m_out.constData());
    // The screen's own size, not the 960 x 540 Qt paints.
    QVERIFY2(waitFor([&] { return readWork("pattern/OSscreen_DEF.txt") == "1920 1080\n"; }, 5000),
             qPrintable(readWork("pattern/OSscreen_DEF.txt")));
    QVERIFY(xvfb::waitForPainted(kScreen));
    shot("scaled-targets");

    xvfb::clickAt(QPoint(640, 360));
    QVERIFY(waitFor([&] { return QFileInfo::exists(work.filePath("pattern/trainTargetX.txt")); }, 5000));
    const int xs[3] = {192, 960, 1728};
    const int ys[3] = {108, 540, 972};
    QStringList clickedX, clickedY;
    for (int n = 0; n < 9; ++n) {
        const QPoint p = reported(xs[n / 3], ys[n % 3]);
        xvfb::clickAt(p);
        clickedX << QString::number(p.x());
        clickedY << QString::number(p.y());
        QVERIFY2(waitFor([&] { return values("pattern/trainTargetX.txt").size() == n + 1; }, 5000),
                 qPrintable(QString("target %1 not taken").arg(n + 1)));
    }
    // Targets in the screen's pixels, and each touch the very pixel
    // clicked: none rounded to a logical pixel's two.
    QCOMPARE(readWork("pattern/trainTargetX.txt"), QString("192 192 192 960 960 960 1728 1728 1728 "));
    QCOMPARE(readWork("pattern/trainTargetY.txt"), QString("108 540 972 108 540 972 108 540 972 "));
    QCOMPARE(values("pattern/trainTouchX.txt"), clickedX);
    QCOMPARE(values("pattern/trainTouchY.txt"), clickedY);
    shot("scaled-result-table");

    // EXIT, a finger on the drawn button, held until the write-back has
    // begun (the menu, its box or the solver's figures show): the screen
    // takes a touch on the frame that sees it. Released away from it so the
    // box the write-back opens cannot take the release; touched again only
    // when no frame saw it.
    const QPoint exit = reported(480, 540), away(1900, 1060);
    const auto begun = [&] {
        return !xvfb::windows("Position Calibration").isEmpty() || !xvfb::windows("Message Box").isEmpty()
            || m_out.contains("Ax =");
    };
    QElapsedTimer timer;
    timer.start();
    while (!begun() && timer.elapsed() < 60000) {
        xdotool({"mousemove", QString::number(exit.x()), QString::number(exit.y()), "mousedown", "1"});
        waitFor(begun, 10000);
        xdotool({"mousemove", QString::number(away.x()), QString::number(away.y()), "mouseup", "1"});
    }
    QString box;
    QVERIFY2(waitFor([&] {
        box = xvfb::windows("Message Box").value(0);
        return !box.isEmpty();
    }, 30000), m_out.constData());
    // The write-back's lines can reach the pipe after its box is up.
    QVERIFY2(waitFor([&] { return m_out.count("update sucess!\n") >= 2; }, 10000), m_out.constData());
    menuOnTheScreen();
    shot("scaled-menu-box");
    // Return until the box has gone, never once it has gone.
    QVERIFY(waitFor([&] {
        if (!xvfb::windows("Message Box").contains(box))
            return true;
        xdotool({"windowfocus", "--sync", box});
        xdotool({"key", "--window", box, "Return"});
        return waitFor([&] { return !xvfb::windows("Message Box").contains(box); }, 5000);
    }, 20000));

    // Every touch of a grid lands within 1 px of where it belongs.
    double worst = 0;
    for (int y = 54; y < 1080; y += 154)
        for (int x = 96; x < 1920; x += 213) {
            const QPointF p = reportedF(x, y);
            worst = qMax(worst, std::hypot(p.x() - x, p.y() - y));
        }
    qInfo("worst distance at 200 %% after calibration: %.2f px", worst);
    QVERIFY2(worst <= 1.0, qPrintable(QString::number(worst)));

    // The verification's crosses, at the screen's pixels, then DONE.
    const QPoint crosses[5] = {{576, 270}, {1344, 270}, {960, 540}, {576, 810}, {1344, 810}};
    for (int k = 0; k < 5; ++k) {
        xvfb::clickAt(reported(crosses[k].x(), crosses[k].y()));
        const QByteArray taken = QString("verification check %1 of 5 taken").arg(k + 1).toLatin1();
        QVERIFY2(waitFor([&] { return m_out.contains(taken); }, 5000), m_out.constData());
    }
    QVERIFY2(waitFor([&] { return m_out.contains("verification: PASS, RMS "); }, 5000), m_out.constData());
    shot("scaled-verify-summary");
    xvfb::clickAt(reported(480, 540));
    menuOnTheScreen();
    shot("scaled-menu");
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
