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
#include "PadsimFixture.h"
#include "WestonCompositor.h"
#include "XvfbDriver.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>
#include <functional>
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
    bool waitFor(const std::function<bool()> &done, int timeoutMs);
    // Where the panel reports a touch at (x, y) of the output, unrounded.
    QPointF reportedF(int x, int y);
    QPoint reported(int x, int y) { return reportedF(x, y).toPoint(); }
    int countValues(const QString &file) const;
    QString readWork(const QString &file) const;
    // The output as the X screen shows it, once tapfit's window covers it.
    bool waitForCovered(int timeoutMs);
    void shot(const QString &name);

    xvfb::WestonCompositor m_weston;
    QRect m_output;
    QTemporaryDir m_state;
    PadsimFixture m_sim;
    std::unique_ptr<QProcess> m_tapfit;
    QByteArray m_out;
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
    QVERIFY(waitFor([&] { return m_weston.outputGeometry().topLeft() == kOutputAt; }, 10000));
    m_output = m_weston.outputGeometry();
    QCOMPARE(m_output.size(), kOutput);
}

void TestWaylandCalibration::cleanupTestCase()
{
    if (m_tapfit && m_tapfit->state() != QProcess::NotRunning) {
        m_tapfit->kill();
        m_tapfit->waitForFinished();
    }
    m_sim.stop();
    QVERIFY2(m_weston.stop(), "weston did not end on SIGTERM");
}

bool TestWaylandCalibration::waitFor(const std::function<bool()> &done, int timeoutMs)
{
    return xvfb::waitFor([&] {
        if (m_tapfit)
            m_out += m_tapfit->readAll();
        return done();
    }, timeoutMs);
}

QPointF TestWaylandCalibration::reportedF(int x, int y)
{
    const QString out = m_sim.ctl({"report", QString::number(x), QString::number(y)});
    const QRegularExpressionMatch m = QRegularExpression("calibrated (\\S+) (\\S+)").match(out);
    if (!m.hasMatch())
        return QPointF(-1000, -1000);
    return QPointF(m.captured(1).toDouble(), m.captured(2).toDouble());
}

QString TestWaylandCalibration::readWork(const QString &file) const
{
    QFile f(QDir(m_sim.workDir()).filePath(file));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

int TestWaylandCalibration::countValues(const QString &file) const
{
    return readWork(file).split(' ', Qt::SkipEmptyParts).size();
}

bool TestWaylandCalibration::waitForCovered(int timeoutMs)
{
    // One light colour at the output's edges, where the shell draws its
    // dark panel and grey wallpaper around any other window. (Not the
    // bottom right corner, where the pointer may be.)
    const int W = kOutput.width(), H = kOutput.height();
    return waitFor([&] {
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

void TestWaylandCalibration::shot(const QString &name)
{
    xvfb::screenshot(qEnvironmentVariable("TAPFIT_SHOTS"), name);
}

void TestWaylandCalibration::calibrateThroughWayland()
{
    PadsimFixture::Options o;
    o.screen = QStringLiteral("%1x%2").arg(kOutput.width()).arg(kOutput.height());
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
    QProcessEnvironment env = m_weston.clientEnvironment(m_sim.environment());
    env.insert("XDG_STATE_HOME", m_state.path());
    m_tapfit->setProcessEnvironment(env);
    m_tapfit->setWorkingDirectory(work.path());
    m_tapfit->setProcessChannelMode(QProcess::MergedChannels);
    m_tapfit->start(qEnvironmentVariable("PAD_BIN_DIR") + "/tapfit", {"--mouse-touch"});
    QVERIFY(m_tapfit->waitForStarted());

    // Up once the controller is prepared; a plugin that cannot reach the
    // compositor ends tapfit first.
    waitFor([this] { return m_out.contains("update sucess!") || m_tapfit->state() == QProcess::NotRunning; }, 20000);
    if (m_tapfit->state() == QProcess::NotRunning && m_out.contains("platform plugin"))
        QSKIP(qPrintable("Qt's Wayland plugin cannot start: " + QString::fromLocal8Bit(m_out)));
    QVERIFY2(m_out.contains("update sucess!"), m_out.constData());
    // A Wayland client: no X window of its own.
    QVERIFY(xdotool({"search", "--pid", QString::number(m_tapfit->processId())}).isEmpty());
    // The screen Qt gives it is the output, full size.
    QVERIFY2(waitFor([&] { return readWork("pattern/OSscreen_DEF.txt") == "1280 800\n"; }, 5000),
             qPrintable(readWork("pattern/OSscreen_DEF.txt")));
    QVERIFY2(waitForCovered(20000), m_out.constData());
    shot("wayland-targets");

    // Nine targets at a tenth of the output from its edges, each clicked
    // where the panel reports a finger on it.
    const int W = kOutput.width(), H = kOutput.height();
    const QPoint origin = m_output.topLeft();
    xvfb::clickAt(origin + QPoint(W / 3, H / 3));
    QVERIFY2(waitFor([&] { return QFileInfo::exists(work.filePath("pattern/trainTargetX.txt")); }, 5000),
             m_out.constData());
    const int xs[3] = {W / 10, W / 2, W - W / 10};
    const int ys[3] = {H / 10, H / 2, H - H / 10};
    for (int n = 0; n < 9; ++n) {
        xvfb::clickAt(origin + reported(xs[n / 3], ys[n % 3]));
        QVERIFY2(waitFor([&] { return countValues("pattern/trainTargetX.txt") == n + 1; }, 5000),
                 qPrintable(QString("target %1 not taken").arg(n + 1)));
    }
    // Drawn where they belong, and each touch arrived where the panel put it.
    QCOMPARE(readWork("pattern/trainTargetX.txt"),
             QString("%1 %1 %1 %2 %2 %2 %3 %3 %3 ").arg(xs[0]).arg(xs[1]).arg(xs[2]));
    QVERIFY(waitFor([&] { return countValues("pattern/trainTouchX.txt") == 9; }, 5000));
    QCOMPARE(readWork("pattern/trainTouchX.txt").split(' ', Qt::SkipEmptyParts).value(4).toInt(),
             reported(W / 2, H / 2).x());
    shot("wayland-result-table");

    // EXIT at (W/4, H/2), touched where the panel reports a finger on it,
    // again until the calibration window has gone (the write-back has
    // begun); then its answer, the second "update sucess!". A touch more
    // would land on the desktop and take the keyboard from the box the
    // write-back opens.
    QCOMPARE(m_sim.ctl({"calibration"}), QString("1 0 0 0 1 0 0 0\n2"));
    const QPoint exit = origin + reported(W / 4, H / 2);
    QVERIFY(waitForCovered(5000));
    const auto begun = [&] { return !waitForCovered(0); };
    QVERIFY2(waitFor([&] {
        if (begun())
            return true;
        xvfb::clickAt(exit);
        return waitFor(begun, 3000);
    }, 30000), m_out.constData());
    QVERIFY2(waitFor([&] { return m_out.count("update sucess!") >= 2; }, 30000), m_out.constData());
    QVERIFY(m_sim.ctl({"calibration"}) != QString("1 0 0 0 1 0 0 0\n2"));
    shot("wayland-menu-box");

    // Every touch of a grid over the output now arrives within 1 px.
    double worst = 0;
    for (int y = H / 20; y < H; y += H / 7)
        for (int x = W / 20; x < W; x += W / 9) {
            const QPointF p = reportedF(x, y);
            worst = qMax(worst, std::hypot(p.x() - x, p.y() - y));
        }
    qInfo("worst distance on the Wayland output after calibration: %.2f px", worst);
    QVERIFY2(worst <= 1.0, qPrintable(QString::number(worst)));

    // SIGTERM, with the box still open, leaves as BYE does and keeps what
    // was written. (Weston does not always give the box the keyboard.)
    const QString kept = m_sim.ctl({"calibration"});
    m_tapfit->terminate();
    QVERIFY2(m_tapfit->waitForFinished(20000), m_out.constData());
    m_out += m_tapfit->readAll();
    QVERIFY2(m_out.contains("leaving as with BYE"), m_out.constData());
    QCOMPARE(m_sim.ctl({"calibration"}), kept);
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
