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
#include "TapfitRun.h"
#include "XvfbDriver.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

class TestXvfbCalibration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void calibrateDistortedPanel_data();
    void calibrateDistortedPanel();

private:
    void click(const QPoint &p) { xvfb::clickAt(p); }

    TapfitRun m_run;
};

void TestXvfbCalibration::initTestCase()
{
    if (!xvfb::gServer)
        QSKIP("Xvfb or xdotool not installed");
}

void TestXvfbCalibration::cleanupTestCase()
{
    m_run.stop();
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
    QVERIFY2(m_run.startSim("1920x1080", {QStringList{"panel", "scale"} + scale, QStringList{"panel", "offset"} + offset,
                                          QStringList{"panel", "perspective"} + perspective}),
             qPrintable(m_run.error()));
    // Where the panel reports a finger on EXIT.
    const QPoint exit = m_run.reported(480, 540);
    QVERIFY2(qAbs(exit.x() - 480 - exitShiftX) < 8, qPrintable(QString::number(exit.x())));
    QVERIFY(m_run.startTapfit(m_run.xEnvironment()));

    // Up once the controller is prepared and the window covers the screen.
    QVERIFY2(m_run.waitForOutput("update sucess!", 20000), m_run.out().constData());
    QString wid;
    QVERIFY(m_run.waitFor([&] {
        wid = m_run.windows().value(0);
        return !wid.isEmpty() && xvfb::windowGeometry(wid).size() == QSize(1920, 1080);
    }, 10000));
    QCOMPARE(m_run.sim().ctl({"calibration"}), QString("1 0 0 0 1 0 0 0\n2"));
    // No Qt warning and no debug line at start-up unless asked for.
    QVERIFY2(!m_run.out().contains("QMetaObject") && !m_run.out().contains("raw is")
                 && !m_run.out().contains("screenW"),
             m_run.out().constData());

    // Before calibration the panel is tens of pixels off.
    const QPoint off = m_run.reported(960, 540);
    QVERIFY2((off - QPoint(960, 540)).manhattanLength() > 20, qPrintable(QString("%1,%2").arg(off.x()).arg(off.y())));

    click(QPoint(700, 400));
    QVERIFY(m_run.waitFor([&] { return m_run.countValues("pattern/trainTargetX.txt") == 0; }, 5000));
    m_run.shot("tapfit-targets");

    const int xs[3] = {192, 960, 1728};
    const int ys[3] = {108, 540, 972};
    // A first run, then RETRY where a finger on it arrives: its touch opens
    // a new run on emptied point files.
    for (int n = 0; n < 9; ++n) {
        click(m_run.reported(xs[n / 3], ys[n % 3]));
        QVERIFY2(m_run.waitFor([&] { return m_run.countValues("pattern/trainTargetX.txt") == n + 1; }, 5000),
                 qPrintable(QString("target %1 not taken").arg(n + 1)));
    }
    // Touched again only when no frame has taken it for a long while: a
    // second touch once the new run is up would be its first target's.
    bool restarted = false;
    for (int attempt = 0; attempt < 3 && !restarted; ++attempt) {
        click(m_run.reported(1440, 540));
        restarted = m_run.waitFor([&] { return m_run.countValues("pattern/trainTargetX.txt") == 0; }, 15000);
    }
    QVERIFY2(restarted, "RETRY did not start again");
    for (int n = 0; n < 9; ++n) {
        // Target 5 touched far off its place.
        click(m_run.reported(xs[n / 3], ys[n % 3]) + (n == 4 ? QPoint(300, 250) : QPoint()));
        QVERIFY2(m_run.waitFor([&] { return m_run.countValues("pattern/trainTargetX.txt") == n + 1; }, 5000),
                 qPrintable(QString("target %1 not taken").arg(n + 1)));
    }
    // The stray touch's row turns red and EXIT sends nothing.
    const int stray = m_run.reported(960, 540).x() + 300;
    QVERIFY(m_run.waitFor([&] { return m_run.countValues("pattern/trainTouchX.txt") == 9; }, 5000));
    QVERIFY2(m_run.waitFor([&] {
        click(exit);
        return m_run.out().contains("EXIT refused: Point 5 is ");
    }, 10000), m_run.out().constData());
    QVERIFY(xvfb::windows("Message Box").isEmpty());
    QCOMPARE(m_run.sim().ctl({"calibration"}), QString("1 0 0 0 1 0 0 0\n2"));
    m_run.shot("tapfit-result-table-red");

    // Its row lights target 5 again; a good touch replaces the pair in place.
    const auto touchX5 = [&] {
        QFile f(m_run.workPath("pattern/trainTouchX.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).split(' ', Qt::SkipEmptyParts).value(4).toInt()
                                           : -1;
    };
    QCOMPARE(touchX5(), stray);
    // On the text of its row, where the panel reports a finger there.
    click(m_run.reported(800, int(6.7 * 1920 / 30)));
    QVERIFY2(m_run.waitForOutput("point 5: touch its target again", 5000), m_run.out().constData());
    m_run.shot("tapfit-retake");
    click(m_run.reported(960, 540));
    QVERIFY2(m_run.waitFor([&] { return touchX5() == m_run.reported(960, 540).x(); }, 5000), "target 5 not taken again");
    QCOMPARE(m_run.countValues("pattern/trainTargetX.txt"), 9);
    m_run.shot("tapfit-result-table");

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
        if (xvfb::windows("Position Calibration").isEmpty() && !m_run.out().contains("Ax ="))
            click(exit);
        box = m_run.waitForBox(15000);
        answered = !box.isEmpty();
    }
    QVERIFY2(answered, m_run.out().constData());
    QVERIFY2(m_run.out().contains("update sucess!\n"), m_run.out().constData());
    m_run.shot("tapfit-menu-box");
    // Return only while the box is up.
    QVERIFY(m_run.answerBox(box));

    // The verification: each cross touched where the calibrated panel now
    // reports a touch on it.
    const QPoint crosses[5] = {{576, 270}, {1344, 270}, {960, 540}, {576, 810}, {1344, 810}};
    for (int k = 0; k < 5; ++k) {
        if (k == 0)
            m_run.shot("tapfit-verify-cross");
        click(m_run.reported(crosses[k].x(), crosses[k].y()));
        const QByteArray taken = QString("verification check %1 of 5 taken").arg(k + 1).toLatin1();
        QVERIFY2(m_run.waitForOutput(taken, 5000), m_run.out().constData());
    }
    QVERIFY2(m_run.waitForOutput("verification: ", 5000), m_run.out().constData());
    QVERIFY2(m_run.out().contains("verification: PASS, RMS "), m_run.out().constData());
    m_run.shot("tapfit-verify-summary");
    // DONE, where EXIT was: the menu.
    click(m_run.reported(480, 540));
    QVERIFY(m_run.waitFor([&] { return !xvfb::windows("Position Calibration").isEmpty(); }, 5000));
    m_run.shot("tapfit-menu");

    // The report's verdict, its worst within 2 px, and the picture.
    QFile reportFile(m_run.workPath("output/report.txt"));
    QVERIFY(reportFile.open(QIODevice::ReadOnly));
    const QString report = QString::fromUtf8(reportFile.readAll());
    const QRegularExpressionMatch verdict = QRegularExpression("RMS (\\S+) px, worst (\\S+) px: (PASS|FAIL)").match(report);
    QVERIFY2(verdict.hasMatch(), qPrintable(report));
    QCOMPARE(verdict.captured(3), QString("PASS"));
    QVERIFY2(verdict.captured(2).toDouble() <= 2.0, qPrintable(report));
    QVERIFY(QFileInfo(m_run.workPath("output/report.png")).size() > 1000);
    if (!qEnvironmentVariableIsEmpty("TAPFIT_SHOTS")) {
        const QString copy = qEnvironmentVariable("TAPFIT_SHOTS") + "/tapfit-report.png";
        QFile::remove(copy);
        QFile::copy(m_run.workPath("output/report.png"), copy);
    }

    // Every touch of a grid over the screen lands within 2 px, where the
    // sensor reaches (a panel shifted left reports the left edge as 0).
    double worst = 0;
    for (int y = 60; y <= 1020; y += 160) {
        for (int x = 60; x <= 1860; x += 200) {
            const QString out = m_run.sim().ctl({"report", QString::number(x), QString::number(y)});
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
    QVERIFY2(m_run.tapfit().waitForFinished(10000), "tapfit did not end with its menu");
    QCOMPARE(m_run.tapfit().exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_run.tapfit().exitCode(), 0);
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
