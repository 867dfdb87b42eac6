// The real tapfit under Xvfb (1920x1080, no window manager), driven with
// xdotool through --mouse-touch, on an emulated panel that reports touches
// tens of pixels off. Every click goes where the panel reports a finger on
// what the screen shows, targets and buttons alike: RETRY starts again, one
// target touched far off is shown red and taken again through its row;
// after EXIT and the verification the panel reports every touch within 2 px
// of where it belongs, and the report says PASS.
//
// Skips when Xvfb or xdotool are not installed. With TAPFIT_SHOTS set to a
// folder, screenshots of the targets, the result table and the menu are
// saved there.
#include "PadsimFixture.h"
#include "XvfbDriver.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QtTest>

#include <functional>
#include <memory>

using xvfb::xdotool;

class TestXvfbCalibration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void calibrateDistortedPanel_data();
    void calibrateDistortedPanel();

private:
    // xvfb::waitFor, collecting tapfit's output meanwhile.
    bool waitFor(const std::function<bool()> &done, int timeoutMs);
    QPoint reported(int x, int y, bool calibrated = true);
    void click(const QPoint &p) { xvfb::clickAt(p); }
    void shot(const QString &name) { xvfb::screenshot(qEnvironmentVariable("TAPFIT_SHOTS"), name); }
    int countValues(const QString &file) const;

    QTemporaryDir m_runtime;
    QTemporaryDir m_state;
    PadsimFixture m_sim;
    std::unique_ptr<QProcess> m_tapfit;
    QByteArray m_tapfitOut;
};

void TestXvfbCalibration::initTestCase()
{
    if (!xvfb::gServer)
        QSKIP("Xvfb or xdotool not installed");
}

void TestXvfbCalibration::cleanupTestCase()
{
    if (m_tapfit && m_tapfit->state() != QProcess::NotRunning) {
        m_tapfit->kill();
        m_tapfit->waitForFinished();
    }
    m_sim.stop();
}

bool TestXvfbCalibration::waitFor(const std::function<bool()> &done, int timeoutMs)
{
    return xvfb::waitFor([&] {
        if (m_tapfit)
            m_tapfitOut += m_tapfit->readAll();
        return done();
    }, timeoutMs);
}

QPoint TestXvfbCalibration::reported(int x, int y, bool calibrated)
{
    const QString out = m_sim.ctl({"report", QString::number(x), QString::number(y)});
    const QRegularExpression re(calibrated ? "calibrated (\\S+) (\\S+)" : "raw (\\S+) (\\S+)");
    const QRegularExpressionMatch m = re.match(out);
    if (!m.hasMatch())
        return QPoint(-1000, -1000);
    return QPoint(qRound(m.captured(1).toDouble()), qRound(m.captured(2).toDouble()));
}

int TestXvfbCalibration::countValues(const QString &file) const
{
    QFile f(QDir(m_sim.workDir()).filePath(file));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return QString::fromLatin1(f.readAll()).split(' ', Qt::SkipEmptyParts).size();
}

void TestXvfbCalibration::calibrateDistortedPanel_data()
{
    QTest::addColumn<QStringList>("scale");
    QTest::addColumn<QStringList>("offset");
    QTest::addColumn<QStringList>("perspective");
    QTest::addColumn<int>("exitShiftX"); // where a finger on EXIT's centre arrives, roughly
    // The demo's panel: a finger on EXIT's centre arrives about 70 px right.
    QTest::newRow("demo panel") << QStringList{"0.9", "1.04"} << QStringList{"300", "-120"}
                                << QStringList{"0.00002", "0.00001"} << 70;
    QTest::newRow("85 px left") << QStringList{"0.95", "1.02"} << QStringList{"-130", "-41"} << QStringList{"0", "0"}
                                << -85;
}

void TestXvfbCalibration::calibrateDistortedPanel()
{
    QFETCH(QStringList, scale);
    QFETCH(QStringList, offset);
    QFETCH(QStringList, perspective);
    QFETCH(int, exitShiftX);
    if (m_tapfit && m_tapfit->state() != QProcess::NotRunning) {
        m_tapfit->kill();
        m_tapfit->waitForFinished();
    }
    m_tapfitOut.clear();
    m_sim.stop();
    PadsimFixture::Options o;
    o.screen = "1920x1080";
    QVERIFY2(m_sim.start(o), "padsim did not start");
    for (const QStringList &c : {QStringList{"panel", "scale"} + scale, QStringList{"panel", "offset"} + offset,
                                 QStringList{"panel", "perspective"} + perspective}) {
        int rc = -1;
        const QString out = m_sim.ctl(c, &rc);
        QVERIFY2(rc == 0, qPrintable(out));
    }
    // Where the panel reports a finger on EXIT.
    const QPoint exit = reported(480, 540);
    QVERIFY2(qAbs(exit.x() - 480 - exitShiftX) < 8, qPrintable(QString::number(exit.x())));
    QDir work(m_sim.workDir());
    QVERIFY(work.mkpath("pattern") && work.mkpath("output"));

    m_tapfit.reset(new QProcess);
    QProcessEnvironment env = xvfb::environment(m_sim.environment());
    env.insert("XDG_RUNTIME_DIR", m_runtime.path());
    env.insert("XDG_STATE_HOME", m_state.path());
    m_tapfit->setProcessEnvironment(env);
    m_tapfit->setWorkingDirectory(work.path());
    m_tapfit->setProcessChannelMode(QProcess::MergedChannels);
    m_tapfit->start(qEnvironmentVariable("PAD_BIN_DIR") + "/tapfit", {"--mouse-touch"});
    QVERIFY(m_tapfit->waitForStarted());

    // Up once the controller is prepared and the window covers the screen.
    QVERIFY2(waitFor([this] { return m_tapfitOut.contains("update sucess!"); }, 20000), m_tapfitOut.constData());
    QString wid;
    QVERIFY(waitFor([&] {
        wid = xdotool({"search", "--onlyvisible", "--pid", QString::number(m_tapfit->processId())}).section('\n', 0, 0);
        return !wid.isEmpty() && xvfb::windowGeometry(wid).size() == QSize(1920, 1080);
    }, 10000));
    QCOMPARE(m_sim.ctl({"calibration"}), QString("1 0 0 0 1 0 0 0\n2"));
    // No Qt warning and no debug line at start-up unless asked for.
    QVERIFY2(!m_tapfitOut.contains("QMetaObject") && !m_tapfitOut.contains("raw is")
                 && !m_tapfitOut.contains("screenW"),
             m_tapfitOut.constData());

    // Before calibration the panel is tens of pixels off.
    const QPoint off = reported(960, 540);
    QVERIFY2((off - QPoint(960, 540)).manhattanLength() > 20, qPrintable(QString("%1,%2").arg(off.x()).arg(off.y())));

    click(QPoint(700, 400));
    QVERIFY(waitFor([&] { return countValues("pattern/trainTargetX.txt") == 0; }, 5000));
    shot("tapfit-targets");

    const int xs[3] = {192, 960, 1728};
    const int ys[3] = {108, 540, 972};
    // A first run, then RETRY where a finger on it arrives: its touch opens
    // a new run on emptied point files.
    for (int n = 0; n < 9; ++n) {
        click(reported(xs[n / 3], ys[n % 3]));
        QVERIFY2(waitFor([&] { return countValues("pattern/trainTargetX.txt") == n + 1; }, 5000),
                 qPrintable(QString("target %1 not taken").arg(n + 1)));
    }
    // Touched again only when no frame has taken it for a long while: a
    // second touch once the new run is up would be its first target's.
    bool restarted = false;
    for (int attempt = 0; attempt < 3 && !restarted; ++attempt) {
        click(reported(1440, 540));
        restarted = waitFor([&] { return countValues("pattern/trainTargetX.txt") == 0; }, 15000);
    }
    QVERIFY2(restarted, "RETRY did not start again");
    for (int n = 0; n < 9; ++n) {
        // Target 5 touched far off its place.
        click(reported(xs[n / 3], ys[n % 3]) + (n == 4 ? QPoint(300, 250) : QPoint()));
        QVERIFY2(waitFor([&] { return countValues("pattern/trainTargetX.txt") == n + 1; }, 5000),
                 qPrintable(QString("target %1 not taken").arg(n + 1)));
    }
    // The stray touch's row turns red and EXIT sends nothing.
    const int stray = reported(960, 540).x() + 300;
    QVERIFY(waitFor([&] { return countValues("pattern/trainTouchX.txt") == 9; }, 5000));
    QVERIFY2(waitFor([&] {
        click(exit);
        return m_tapfitOut.contains("EXIT refused: Point 5 is ");
    }, 10000), m_tapfitOut.constData());
    QVERIFY(xvfb::windows("Message Box").isEmpty());
    QCOMPARE(m_sim.ctl({"calibration"}), QString("1 0 0 0 1 0 0 0\n2"));
    shot("tapfit-result-table-red");

    // Its row lights target 5 again; a good touch replaces the pair in place.
    const auto touchX5 = [&] {
        QFile f(QDir(m_sim.workDir()).filePath("pattern/trainTouchX.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).split(' ', Qt::SkipEmptyParts).value(4).toInt()
                                           : -1;
    };
    QCOMPARE(touchX5(), stray);
    // On the text of its row, where the panel reports a finger there.
    click(reported(800, int(6.7 * 1920 / 30)));
    QVERIFY2(waitFor([&] { return m_tapfitOut.contains("point 5: touch its target again"); }, 5000), m_tapfitOut.constData());
    shot("tapfit-retake");
    click(reported(960, 540));
    QVERIFY2(waitFor([&] { return touchX5() == reported(960, 540).x(); }, 5000), "target 5 not taken again");
    QCOMPARE(countValues("pattern/trainTargetX.txt"), 9);
    shot("tapfit-result-table");

    // EXIT, a finger on the drawn button. The button takes touches once the
    // frame after the last target has ended the run, which a slow build may
    // not have painted yet: touch it again until the menu shows (the
    // write-back has begun), as a user would; then wait for its answer. A
    // touch more could land on the answer's box.
    QString box;
    QElapsedTimer exitTimer;
    exitTimer.start();
    bool answered = false;
    while (!answered && exitTimer.elapsed() < 60000) {
        if (xvfb::windows("Position Calibration").isEmpty() && !m_tapfitOut.contains("Ax ="))
            click(exit);
        answered = waitFor([&] {
            box = xvfb::windows("Message Box").value(0);
            return !box.isEmpty();
        }, 15000);
    }
    QVERIFY2(answered, m_tapfitOut.constData());
    QVERIFY2(m_tapfitOut.contains("update sucess!\n"), m_tapfitOut.constData());
    shot("tapfit-menu-box");
    // Return until the box has gone (a key sent before it has the focus is
    // lost), never once it has gone.
    QVERIFY(waitFor([&] {
        if (!xvfb::windows("Message Box").contains(box))
            return true;
        xdotool({"windowfocus", "--sync", box});
        xdotool({"key", "--window", box, "Return"});
        return waitFor([&] { return !xvfb::windows("Message Box").contains(box); }, 5000);
    }, 20000));

    // The verification: each cross touched where the calibrated panel now
    // reports a touch on it.
    const QPoint crosses[5] = {{576, 270}, {1344, 270}, {960, 540}, {576, 810}, {1344, 810}};
    for (int k = 0; k < 5; ++k) {
        if (k == 0)
            shot("tapfit-verify-cross");
        click(reported(crosses[k].x(), crosses[k].y()));
        const QByteArray taken = QString("verification check %1 of 5 taken").arg(k + 1).toLatin1();
        QVERIFY2(waitFor([&] { return m_tapfitOut.contains(taken); }, 5000), m_tapfitOut.constData());
    }
    QVERIFY2(waitFor([&] { return m_tapfitOut.contains("verification: "); }, 5000), m_tapfitOut.constData());
    QVERIFY2(m_tapfitOut.contains("verification: PASS, RMS "), m_tapfitOut.constData());
    shot("tapfit-verify-summary");
    // DONE, where EXIT was: the menu.
    click(reported(480, 540));
    QVERIFY(waitFor([&] { return !xvfb::windows("Position Calibration").isEmpty(); }, 5000));
    shot("tapfit-menu");

    // The report's verdict, its worst within 2 px, and the picture.
    QFile reportFile(QDir(m_sim.workDir()).filePath("output/report.txt"));
    QVERIFY(reportFile.open(QIODevice::ReadOnly));
    const QString report = QString::fromUtf8(reportFile.readAll());
    const QRegularExpressionMatch verdict = QRegularExpression("RMS (\\S+) px, worst (\\S+) px: (PASS|FAIL)").match(report);
    QVERIFY2(verdict.hasMatch(), qPrintable(report));
    QCOMPARE(verdict.captured(3), QString("PASS"));
    QVERIFY2(verdict.captured(2).toDouble() <= 2.0, qPrintable(report));
    QVERIFY(QFileInfo(QDir(m_sim.workDir()).filePath("output/report.png")).size() > 1000);
    if (!qEnvironmentVariableIsEmpty("TAPFIT_SHOTS")) {
        const QString copy = qEnvironmentVariable("TAPFIT_SHOTS") + "/tapfit-report.png";
        QFile::remove(copy);
        QFile::copy(QDir(m_sim.workDir()).filePath("output/report.png"), copy);
    }

    // Every touch of a grid over the screen lands within 2 px, where the
    // sensor reaches (a panel shifted left reports the left edge as 0).
    double worst = 0;
    for (int y = 60; y <= 1020; y += 160) {
        for (int x = 60; x <= 1860; x += 200) {
            const QString out = m_sim.ctl({"report", QString::number(x), QString::number(y)});
            const QRegularExpressionMatch m = QRegularExpression("calibrated (\\S+) (\\S+)").match(out);
            QVERIFY(m.hasMatch());
            const QRegularExpressionMatch raw = QRegularExpression("counts (\\S+) (\\S+)").match(out);
            QVERIFY(raw.hasMatch());
            const double rx = raw.captured(1).toDouble(), ry = raw.captured(2).toDouble();
            if (rx <= 0 || ry <= 0 || rx >= 4095 || ry >= 4095)
                continue;
            const double dx = m.captured(1).toDouble() - x, dy = m.captured(2).toDouble() - y;
            worst = qMax(worst, std::sqrt(dx * dx + dy * dy));
            QVERIFY2(std::sqrt(dx * dx + dy * dy) <= 2.0, qPrintable(QString("%1,%2 -> %3").arg(x).arg(y).arg(out)));
        }
    }
    qInfo("worst distance after calibration: %.2f px", worst);

    // Closing the menu ends tapfit.
    const QString menu = xvfb::windows("Position Calibration").value(0);
    QVERIFY(!menu.isEmpty());
    const QRect geo = xvfb::windowGeometry(menu);
    QVERIFY(geo.isValid());
    // The exit button's centre inside the menu.
    click(geo.topLeft() + QPoint(80 + 20 + 235, 20 + 450 + 50));
    QVERIFY2(m_tapfit->waitForFinished(10000), "tapfit did not end with its menu");
    QCOMPARE(m_tapfit->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_tapfit->exitCode(), 0);
}

int main(int argc, char **argv)
{
    // The test is a client of its own 1920x1080 server, for the screenshots.
    const std::unique_ptr<xvfb::XServer> server = xvfb::startPrivateServer(QSize(1920, 1080));
    QGuiApplication app(argc, argv);
    TestXvfbCalibration test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_xvfb_calibration.moc"
