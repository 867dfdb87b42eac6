// tapfit in-process against an emulator per test: start-up, the calibration
// run, EXIT and the write-back, the menu, the failures the user is told of.
#include "BoxCatcher.h"
#include "identity.h"
#include "padlink_ops/CaliCommand.h"
#include "padlink_ops/ControllerSleep.h"
#include "PadsimFixture.h"
#include "SettingsFixture.h"
#include "tapfit_app/form.h"
#include "tapfit_app/TapfitOptions.h"
#include "tapfit_app/TapfitProgram.h"
#include "tapfit_base/parameter.h"
#include "tapfit_base/TouchStore.h"
#include "tapfit_screens/paintBackground.h"

#include <QPushButton>
#include <QTouchDevice>
#include <QtTest>

#include "coordfit/CoordCali.h"
#include "padlink_ops/CalibrationRestore.h"
#include "padstore/CalibrationHistory.h"
#include "padstore/CalibrationJournal.h"
#include "padstore/ControllerLock.h"
#include "tapfit_screens/PointFiles.h"

#include <csignal>

#include <functional>
#include <memory>

class TestProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noControllerOnlyMessage();
    void startupWritesFlagsAndIdentity_data();
    void startupWritesFlagsAndIdentity();
    void targetsWaitForTheControllerBack();
    void fullRunWritesSolverCoefficients();
    void writeBackUndoesTheDeviceMapping();
    void wholeDesktopMappingSaidOnTheOpeningScreen();
    void escShowsMenuAndStartWritesIdentityFirst();
    void writeBackFailures_data();
    void writeBackFailures();
    void failedStartIsShownNotCrashed();
    void strayTouchIsRetakenBeforeAnythingIsSent();
    void coefficientChecksRefuse_data();
    void coefficientChecksRefuse();
    void verification_data();
    void verification();
    void misalignedVerificationNeverKept();
    void escDuringVerificationShowsMenu();
    void failedVerificationOffersTheWayBack_data();
    void failedVerificationOffersTheWayBack();
    void exitWithoutWriteRestores_data();
    void exitWithoutWriteRestores();
    void exitRestoreChecksLikeASend();
    void openingScreenSaysWhenNothingToReturnTo_data();
    void openingScreenSaysWhenNothingToReturnTo();
    void journalKeptWhileNeutral();
    void refusedWriteSaysWhatTheControllerHolds();
    void exchangeFolders();
    void uncreatableFolderTouchesNothing();
    void unplugShownAndSaidAtExit();
    void startupWarnsOfNothing();

private:
    void startEmulator();
    void openForm(bool start);
    void frames(int n);
    void tap(const QPoint &p);
    QVector<double> numbers(const QString &text) const;
    QString calibration() const { return m_sim.ctl({"calibration"}); }
    int commands() const;

    // A whole run: the opening touch, then the nine targets touched where
    // `at` says (the target's position in, the touch out).
    void runTargets(const std::function<QPoint(int n, QPoint target)> &at);
    static QPoint panel(QPoint t) { return QPoint(int(0.96 * t.x() + 0.01 * t.y() + 25), int(0.02 * t.x() + 1.03 * t.y() - 14)); }
    void touchExit();
    // A run on the emulator's panel, written back: the verification is up.
    void calibrateAndWriteBack();
    QVector<double> values(const QString &file) const { return numbers(QString::fromLatin1(m_fx->read(file))); }

    QTouchDevice *m_device = nullptr;
    PadsimFixture m_sim;
    // Resets of this emulator the controller routines have seen it back from.
    qint64 m_resetsBack = 0;
    std::unique_ptr<SettingsFixture> m_fx;
    std::unique_ptr<form> m_form;
};

void TestProgram::initTestCase()
{
    m_device = QTest::createTouchDevice();
    // The emulator is back from a reset in 50 ms. Each of the routines'
    // sleeps ends when a reset not seen before has ended, or after the time
    // asked (the polls after a reset, the pauses between blocks).
    controller::setSleepFunction([this](unsigned ms) {
        PadsimFixture::waitFor([this] {
            const QMap<QString, QString> s = m_sim.status();
            const qint64 resets = s.value("resets").toLongLong();
            if (resets <= m_resetsBack || s.value("resetting") != "no" || s.value("plugged") != "yes")
                return false;
            m_resetsBack = resets;
            return true;
        }, int(ms));
    });
}

void TestProgram::init()
{
    m_fx.reset(new SettingsFixture);
    m_fx->useSettings(SettingsFixture::targetIni(10, 10), 1920, 1080);
    TouchStore::instance()->resetForTest();
    paintBackground::instance()->setCalibrationDone(false);
    // The calibration history of this test only.
    qputenv("XDG_STATE_HOME", m_fx->path("state").toLocal8Bit());
}

void TestProgram::cleanup()
{
    m_form.reset();
    m_sim.stop();
    m_fx.reset();
}

void TestProgram::startEmulator()
{
    PadsimFixture::Options o;
    o.extraArgs << "--reset-delay-ms" << "50";
    QVERIFY2(m_sim.start(o), "padsim did not start");
    m_resetsBack = 0;
    m_sim.exportToThisProcess();
}

void TestProgram::openForm(bool start)
{
    m_form.reset(new form(false));
    m_form->menu().writeBack().setSolverPath(qEnvironmentVariable("PAD_BIN_DIR") + "/calsolve");
    MainWindow &w = m_form->window();
    w.setWindowState(Qt::WindowNoState);
    w.setGeometry(0, 0, 1920, 1080);
    if (start)
        QVERIFY(TapfitProgram::start(*m_form));
}

void TestProgram::frames(int n)
{
    for (int i = 0; i < n; ++i)
        m_form->window().repaint();
}

void TestProgram::tap(const QPoint &p)
{
    QWidget *w = &m_form->window();
    QTest::touchEvent(w, m_device).press(0, p, w);
    frames(3);
    QTest::touchEvent(w, m_device).release(0, p, w);
    frames(4);
}

QVector<double> TestProgram::numbers(const QString &text) const
{
    QVector<double> v;
    for (const QString &t : text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
        v << t.toDouble();
    return v;
}

int TestProgram::commands() const
{
    const QString s = m_sim.ctl({"status"});
    const QRegularExpressionMatch m = QRegularExpression("commands (\\d+)").match(s);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

void TestProgram::noControllerOnlyMessage()
{
    qputenv(padproto::kEmulatorVariable, m_fx->path("nobody.sock").toLocal8Bit());
    BoxCatcher boxes;
    const int status = TapfitProgram::run(*qApp, TapfitOptions());
    QCOMPARE(status, 0);
    QCOMPARE(boxes.texts, QStringList{"No KORVEL device detected!"});
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible() || qobject_cast<QMessageBox *>(w), qPrintable(w->objectName()));
    // Nothing written: the folders the fixture made are still empty.
    QCOMPARE(QDir(m_fx->path("pattern")).entryList(QDir::Files), QStringList());
    QCOMPARE(QDir(m_fx->path("output")).entryList(QDir::Files), QStringList());
    QCOMPARE(QDir(m_fx->path(".")).entryList(QDir::Files), QStringList());
}

void TestProgram::startupWritesFlagsAndIdentity_data()
{
    QTest::addColumn<QString>("coa");
    QTest::addColumn<QByteArray>("flags");
    QTest::newRow("none") << "" << QByteArray("\x00\x00\x00", 3);
    QTest::newRow("swap, invy") << "swap=1\ninvx=0\ninvy=1\n" << QByteArray("\x01\x00\x01", 3);
    QTest::newRow("invx, invy") << "swap=0\ninvx=5\ninvy=1\n" << QByteArray("\x00\x01\x01", 3);
}

void TestProgram::startupWritesFlagsAndIdentity()
{
    QFETCH(QString, coa);
    QFETCH(QByteArray, flags);
    m_fx->useSettings(SettingsFixture::targetIni(10, 10) + "[COAItem]\n" + coa, 1920, 1080);
    startEmulator();
    const QByteArray before = m_sim.peek("M", 0xC000, 4096);
    // A calibration left from before.
    QCOMPARE(Sub_WriteCaliParam(2, 0.5, 0.25, 3, 10, -4, 2, 0.001, 0), 0);

    openForm(true);
    QByteArray expected = before;
    expected[0x23C] = flags[0];
    expected[0x246] = flags[1];
    expected[0x247] = flags[2];
    QCOMPARE(m_sim.peek("M", 0xC000, 4096), expected);
    QCOMPARE(calibration(), QString("1 0 0 0 1 0 0 0\n2"));
    // Straight into the targets; the menu stays hidden.
    QVERIFY(m_form->window().isVisible());
    QCOMPARE(m_form->window().mode(), ScreenMode::Calibration);
    QVERIFY(!m_form->menu().isVisible());
}

// A controller that takes longer than the start-up's wait to come back from
// its reset: the targets appear (and invite the first touch) only once it
// answers again, holds the neutral calibration and delivers touches.
void TestProgram::targetsWaitForTheControllerBack()
{
    startEmulator();
    QCOMPARE(Sub_WriteCaliParam(2, 0.5, 0.25, 3, 10, -4, 2, 0.001, 0), 0);
    int rc = -1;
    m_sim.ctl({"reset-delay", "4000"}, &rc);
    QCOMPARE(rc, 0);

    openForm(true);
    const QMap<QString, QString> s = m_sim.status();
    QCOMPARE(s.value("plugged"), QString("yes"));
    QCOMPARE(s.value("touch"), QString("on"));
    QCOMPARE(calibration(), QString("1 0 0 0 1 0 0 0\n2"));
    QVERIFY(m_form->window().isVisible());
    QCOMPARE(m_form->window().statusLine(), QString());
    QVERIFY(m_form->menu().guard().controllerNeutral());
}

void TestProgram::fullRunWritesSolverCoefficients()
{
    startEmulator();
    openForm(true);
    frames(2);
    tap(QPoint(700, 400));
    const int xs[3] = {192, 960, 1728};
    const int ys[3] = {108, 540, 972};
    // A panel that reports a little off: scaled, shifted, tilted.
    for (int n = 0; n < 9; ++n) {
        const int x = xs[n / 3], y = ys[n % 3];
        tap(QPoint(int(0.96 * x + 0.01 * y + 25), int(0.02 * x + 1.03 * y - 14)));
    }
    frames(2);
    QVERIFY(paintBackground::instance()->calibrationDone());
    QCOMPARE(m_fx->read("pattern/OSscreen_DEF.txt"), QByteArray("1920 1080\n"));

    BoxCatcher boxes;
    QWidget *w = &m_form->window();
    QTest::touchEvent(w, m_device).press(0, QPoint(480, 540), w);
    frames(1);
    QCOMPARE(boxes.texts, QStringList{"Update FW OK !!!"});
    QCOMPARE(boxes.titles, QStringList{"Message Box"});

    const QVector<double> solved = numbers(QString::fromLatin1(m_fx->read("output/result.txt")));
    const QVector<double> stored = numbers(calibration().section('\n', 0, 0));
    QCOMPARE(solved.size(), 8);
    QCOMPARE(stored.size(), 8);
    for (int i = 0; i < 8; ++i) {
        // 16.16 fixed point (fraction times 65535) for six, 2^-27 for R1, R2.
        const double resolution = i < 6 ? 2.0 / 65535 : 2.0 / 134217728;
        QVERIFY2(qAbs(stored[i] - solved[i]) <= resolution,
                 qPrintable(QString("coefficient %1: %2 vs %3").arg(i).arg(stored[i], 0, 'g', 12).arg(solved[i], 0, 'g', 12)));
    }
    QVERIFY(qAbs(solved[0] - 1.0) > 0.01);
    QCOMPARE(calibration().section('\n', 1), QString("2"));

    // The report describes what was sent, for the controller attached.
    const QString report = QString::fromUtf8(m_fx->read("output/report.txt"));
    QVERIFY2(report.contains("USB F0CA:0C3"), qPrintable(report));
    QVERIFY2(report.contains("1920") && report.contains("1080"), qPrintable(report));
    QVERIFY2(report.contains("RMS"), qPrintable(report));

    // The verification comes next; Esc leaves it for the menu, with only
    // its exit button usable.
    QCOMPARE(m_form->window().mode(), ScreenMode::Verification);
    QTest::keyClick(&m_form->window(), Qt::Key_Escape);
    QVERIFY(m_form->menu().isVisible());
    QVERIFY(!m_form->window().isVisible());
    QVERIFY(!m_form->menu().findChild<QPushButton *>("outside")->isEnabled());
    QVERIFY(!m_form->menu().findChild<QPushButton *>("parseOutside")->isEnabled());
    QVERIFY(m_form->menu().findChild<QPushButton *>("Exit")->isEnabled());
    QVERIFY(TouchStore::instance()->points().isEmpty());
}

// X maps the device turned half round onto its monitor. The pairs are
// taken in the monitor's pixels, the fit is made on the device's counts, so
// the calibration the controller holds puts every touch on its place once X
// maps it again; the report measures it on the monitor and says what X did.
void TestProgram::writeBackUndoesTheDeviceMapping()
{
    const QSize size(1920, 1080);
    const Monitor monitor{QStringLiteral("TOUCH"), QRect(QPoint(0, 0), size), QSizeF(), true};
    TouchDevice device;
    device.found = true;
    device.name = QStringLiteral("KORVEL touch");
    device.ctm = Ctm({-1, 0, 1, 0, -1, 1, 0, 0, 1});
    parameter::instance()->initial(TouchMonitor(monitor, size, device, TouchMonitor::Mode::Monitor, {monitor}));
    QVERIFY(!parameter::instance()->touchMonitor().fitSpace().isIdentity());

    // True position -> the panel's counts (0..1) -> where X shows them.
    const auto counts = [&](QPointF t) { return QPointF(1 - t.x() / size.width(), 1 - t.y() / size.height()); };
    const auto panelCounts = [](QPointF c) {
        return QPointF(0.96 * c.x() + 0.01 * c.y() + 0.013, 0.02 * c.x() + 1.03 * c.y() - 0.013);
    };
    const auto shown = [&](QPointF raw) { return QPointF((1 - raw.x()) * size.width(), (1 - raw.y()) * size.height()); };

    startEmulator();
    openForm(true);
    frames(2);
    tap(QPoint(700, 400));
    const int xs[3] = {192, 960, 1728};
    const int ys[3] = {108, 540, 972};
    for (int n = 0; n < 9; ++n)
        tap(shown(panelCounts(counts(QPointF(xs[n / 3], ys[n % 3])))).toPoint());
    frames(2);
    QVERIFY(paintBackground::instance()->calibrationDone());
    BoxCatcher boxes;
    QWidget *w = &m_form->window();
    QTest::touchEvent(w, m_device).press(0, QPoint(480, 540), w);
    frames(1);
    QCOMPARE(boxes.texts, QStringList{"Update FW OK !!!"});
    // The pairs stay in the monitor's pixels.
    QCOMPARE(values("pattern/trainTargetX.txt"), (QVector<double>{192, 192, 192, 960, 960, 960, 1728, 1728, 1728}));

    const QVector<double> c = numbers(QString::fromLatin1(m_fx->read("output/result.txt")));
    QCOMPARE(c.size(), 8);
    double worst = 0;
    for (int y = 60; y < size.height(); y += 160)
        for (int x = 60; x < size.width(); x += 200) {
            const QPointF raw = panelCounts(counts(QPointF(x, y))) * 4095.0;
            const double d = c[6] * raw.x() + c[7] * raw.y() + 1;
            const QPointF sent((c[0] * raw.x() + c[1] * raw.y() + c[2]) / d, (c[3] * raw.x() + c[4] * raw.y() + c[5]) / d);
            const QPointF landed = shown(sent / 4095.0);
            worst = qMax(worst, std::hypot(landed.x() - x, landed.y() - y));
        }
    QVERIFY2(worst < 1.5, qPrintable(QString::number(worst)));

    const QString report = QString::fromUtf8(m_fx->read("output/report.txt"));
    QVERIFY2(report.contains("Mapping:     CTM -1 0 1 0 -1 1 0 0 1 (mapped to this monitor)"), qPrintable(report));
    QVERIFY2(report.contains("Monitor:     TOUCH 1920x1080+0+0"), qPrintable(report));
    const QRegularExpressionMatch rms =
        QRegularExpression("perspective fit \\(8 coefficients, as sent\\): RMS (\\S+) px").match(report);
    QVERIFY2(rms.hasMatch() && rms.captured(1).toDouble() < 1.5, qPrintable(report));
}

// X maps the device across both monitors: the opening screen says so with
// the command that maps it to the touch monitor; mapped there, nothing is said.
void TestProgram::wholeDesktopMappingSaidOnTheOpeningScreen()
{
    const Monitor main{QStringLiteral("MAIN"), QRect(0, 0, 1920, 1080), QSizeF(), true};
    const Monitor touch{QStringLiteral("TOUCH"), QRect(1920, 0, 1280, 800), QSizeF(), false};
    TouchDevice device;
    device.found = true;
    device.name = QStringLiteral("KORVEL touch");
    parameter::instance()->initial(TouchMonitor(touch, QSize(3200, 1080), device, TouchMonitor::Mode::Monitor, {main, touch}));
    startEmulator();
    openForm(true);
    QVERIFY2(m_form->window().noticeLine().contains("xinput map-to-output 'KORVEL touch' 'TOUCH'"),
             qPrintable(m_form->window().noticeLine()));
    m_form.reset();

    device.ctm = Ctm::mapToOutput(touch.geometry, QSize(3200, 1080));
    parameter::instance()->initial(TouchMonitor(touch, QSize(3200, 1080), device, TouchMonitor::Mode::Monitor, {main, touch}));
    openForm(true);
    QCOMPARE(m_form->window().noticeLine(), QString());
}

void TestProgram::escShowsMenuAndStartWritesIdentityFirst()
{
    startEmulator();
    openForm(true);
    frames(2);
    QTest::keyClick(&m_form->window(), Qt::Key_Escape);
    QVERIFY(m_form->menu().isVisible());
    QVERIFY(!m_form->window().isVisible());

    QCOMPARE(Sub_WriteCaliParam(2, 0.5, 0.25, 3, 10, -4, 2, 0.001, 0), 0);
    QVERIFY(calibration().startsWith("2 "));
    QString whenChosen;
    connect(&m_form->menu(), &dialog::functionChoice, this, [&](ScreenMode mode) {
        whenChosen = QString::number(screenModeId(mode)) + ": " + calibration();
    });
    m_form->menu().findChild<QPushButton *>("outside")->click();
    // The identity was in the controller before the targets were asked for.
    QCOMPARE(whenChosen, QString("13: 1 0 0 0 1 0 0 0\n2"));
    QVERIFY(m_form->window().isVisible());
    QVERIFY(!m_form->menu().isVisible());
    QCOMPARE(m_form->window().mode(), ScreenMode::Calibration);
}

void TestProgram::writeBackFailures_data()
{
    QTest::addColumn<QString>("solver");   // calsolve, missing, hang, marker
    QTest::addColumn<QByteArray>("targetX");
    QTest::addColumn<bool>("reject");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("commandsSent");
    QTest::addColumn<bool>("screenFile");
    QTest::addColumn<bool>("reportBlocked"); // a folder where the report goes

    const QByteArray nine("192 192 192 960 960 960 1728 1728 1728 ");
    QTest::newRow("solver missing") << "missing" << nine << false << "Update FW FAIL !!!" << 0 << true << false;
    // No screen definition: the solver prints "fail!" and writes nothing.
    QTest::newRow("solver cannot fit") << "calsolve" << nine << false << "Update FW FAIL !!!" << 0 << false << false;
    QTest::newRow("solver never ends") << "hang" << nine << false << "Update FW FAIL !!!" << 0 << true << false;
    QTest::newRow("controller rejects") << "calsolve" << nine << true << "Update FW FAIL !!!" << 1 << true << false;
    QTest::newRow("too few points") << "marker" << QByteArray("192 192 192 960 960 960 1728 1728 ") << false
                                    << "No Data !!!" << 0 << true << false;
    QTest::newRow("fits") << "calsolve" << nine << false << "Update FW OK !!!" << 1 << true << false;
    // The report is extra: failing to write it changes nothing that is sent.
    QTest::newRow("report cannot be written") << "calsolve" << nine << false << "Update FW OK !!!" << 1 << true << true;
}

void TestProgram::writeBackFailures()
{
    QFETCH(QString, solver);
    QFETCH(QByteArray, targetX);
    QFETCH(bool, reject);
    QFETCH(QString, box);
    QFETCH(int, commandsSent);
    QFETCH(bool, screenFile);
    QFETCH(bool, reportBlocked);

    startEmulator();
    openForm(false);
    // From the menu: the calibration window is hidden and writes no file.
    m_form->window().hide();
    if (reject)
        m_sim.ctl({"fault", "cali-reject", "on"});
    m_fx->write("pattern/trainTargetX.txt", targetX);
    m_fx->write("pattern/trainTargetY.txt", "108 540 972 108 540 972 108 540 972 ");
    m_fx->write("pattern/trainTouchX.txt", "200 195 190 965 960 955 1720 1725 1730 ");
    m_fx->write("pattern/trainTouchY.txt", "100 545 980 110 535 975 105 540 970 ");
    if (screenFile)
        m_fx->write("pattern/OSscreen_DEF.txt", "1920 1080\n");
    // A result from an earlier run must never be sent again.
    m_fx->write("output/result.txt", "3 0 0 0 3 0 0 0\n");
    if (reportBlocked)
        QVERIFY(QDir().mkpath(m_fx->path("output/report.txt")));

    CalibrationWriteBack &wb = m_form->menu().writeBack();
    const QString script = m_fx->path("solver.sh");
    if (solver == "missing") {
        wb.setSolverPath(m_fx->path("no-such-solver"));
    } else if (solver == "hang" || solver == "marker") {
        m_fx->write("solver.sh", solver == "hang" ? "#!/bin/sh\nexec sleep 30\n" : "#!/bin/sh\ntouch started\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        wb.setSolverPath(script);
        wb.setSolverTimeoutMs(500);
    }

    BoxCatcher boxes;
    m_form->menu().findChild<QPushButton *>("parseOutside")->click();
    QCOMPARE(boxes.texts, QStringList{box});
    QCOMPARE(commands(), commandsSent);
    if (box != "Update FW OK !!!")
        QCOMPARE(calibration(), QString("none"));
    else
        QVERIFY(!calibration().startsWith("3 "));
    // A report only ever describes coefficients the controller took.
    QCOMPARE(m_form->menu().lastWriteBack().reportWritten, box == "Update FW OK !!!" && !reportBlocked);
    QCOMPARE(QFileInfo(m_fx->path("output/report.txt")).isFile(), box == "Update FW OK !!!" && !reportBlocked);
    if (solver == "marker")
        QVERIFY(!QFile::exists(m_fx->path("started")));
    if (solver == "hang")
        QCOMPARE(m_form->menu().lastWriteBack().detail, QString("the solver did not finish in time"));
}

// The controller gone between the check and the start-up step.
void TestProgram::failedStartIsShownNotCrashed()
{
    startEmulator();
    openForm(false);
    m_sim.ctl({"unplug"});
    QVERIFY(m_sim.waitForSocket(false));
    BoxCatcher boxes;
    QVERIFY(!TapfitProgram::start(*m_form));
    QCOMPARE(boxes.texts, QStringList{"Can't open KorVel device"});
    QVERIFY(!m_form->window().isVisible());
    QVERIFY(TapfitProgram::kStartFailed != 0);
}

void TestProgram::runTargets(const std::function<QPoint(int, QPoint)> &at)
{
    frames(2);
    tap(QPoint(700, 400));
    const int xs[3] = {192, 960, 1728};
    const int ys[3] = {108, 540, 972};
    for (int n = 0; n < 9; ++n)
        tap(at(n, QPoint(xs[n / 3], ys[n % 3])));
    frames(2);
}

void TestProgram::touchExit()
{
    QWidget *w = &m_form->window();
    QTest::touchEvent(w, m_device).press(0, QPoint(480, 540), w);
    frames(1);
    QTest::touchEvent(w, m_device).release(0, QPoint(480, 540), w);
    frames(2);
}

// A touch 300 px off: its row is red, EXIT sends nothing; taken again
// through its row, the table is clean and the write-back sends the fit of
// the good points.
void TestProgram::strayTouchIsRetakenBeforeAnythingIsSent()
{
    startEmulator();
    openForm(true);
    const int sent = commands();
    runTargets([](int n, QPoint t) { return n == 4 ? panel(t) + QPoint(300, 0) : panel(t); });
    QVERIFY(paintBackground::instance()->calibrationDone());
    QCOMPARE(paintBackground::instance()->outlierText(),
             QString("Point 5 is %1 px off the others: touch its row to take it again")
                 .arg(paintBackground::instance()->outlierText().section(' ', 3, 3)));
    QVERIFY(paintBackground::instance()->outlierText().startsWith("Point 5 is "));

    BoxCatcher boxes;
    // A write-back would have shown its box inside the touch's frame.
    touchExit();
    QCOMPARE(boxes.texts, QStringList());
    QCOMPARE(commands(), sent);
    QVERIFY(m_form->window().isVisible());
    QVERIFY(paintBackground::instance()->exitRefused());

    // Row 5 (i = 4): y from 6.2 W/30 to 7.2 W/30.
    tap(QPoint(800, int(6.7 * 1920 / 30)));
    QVERIFY(!paintBackground::instance()->calibrationDone());
    const QPoint good = panel(QPoint(960, 540));
    tap(good);
    frames(2);
    QVERIFY(paintBackground::instance()->calibrationDone());
    QCOMPARE(paintBackground::instance()->outlierText(), QString());
    // In its place in each file, the others as they were.
    QCOMPARE(values("pattern/trainTargetX.txt"), (QVector<double>{192, 192, 192, 960, 960, 960, 1728, 1728, 1728}));
    QCOMPARE(values("pattern/trainTouchX.txt").at(4), double(good.x()));
    QCOMPARE(values("pattern/trainTouchY.txt").at(4), double(good.y()));
    QCOMPARE(values("pattern/trainTouchX.txt").at(3), double(panel(QPoint(960, 108)).x()));
    QCOMPARE(values("pattern/trainTouchX.txt").size(), 9);

    touchExit();
    QCOMPARE(boxes.texts, QStringList{"Update FW OK !!!"});

    // What a clean run would have sent.
    QVector<double> tx, ty, ux, uy;
    const int xs[3] = {192, 960, 1728};
    const int ys[3] = {108, 540, 972};
    for (int n = 0; n < 9; ++n) {
        const QPoint t(xs[n / 3], ys[n % 3]);
        tx << t.x();
        ty << t.y();
        ux << panel(t).x();
        uy << panel(t).y();
    }
    double screen[2] = {1920, 1080};
    s_InputData in{9, screen, tx.data(), ty.data(), ux.data(), uy.data()};
    s_OutputData clean{};
    QVERIFY(CoordCali(&in, &clean, kModelPerspective));
    const double expected[8] = {clean.Ax, clean.Bx, clean.Dx, clean.Ay, clean.By, clean.Dy, clean.R1, clean.R2};
    const QVector<double> stored = numbers(calibration().section('\n', 0, 0));
    QCOMPARE(stored.size(), 8);
    for (int i = 0; i < 8; ++i) {
        const double resolution = i < 6 ? 2.0 / 65535 : 2.0 / 134217728;
        QVERIFY2(qAbs(stored[i] - expected[i]) <= resolution,
                 qPrintable(QString("coefficient %1: %2 vs %3").arg(i).arg(stored[i]).arg(expected[i])));
    }
}

// A fit that folds the screen or leaves the touch range is never sent.
void TestProgram::coefficientChecksRefuse_data()
{
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QString>("why");
    QTest::newRow("folded") << QByteArray("1 0 0 0 1 0 -0.0003 0") << "folds";
    QTest::newRow("out of range") << QByteArray("1 0 3000 0 1 0 0 0") << "outside the controller's range";
    QTest::newRow("fits") << QByteArray("1.01 0 -20 0 0.99 15 0 0") << "";
}

void TestProgram::coefficientChecksRefuse()
{
    QFETCH(QByteArray, result);
    QFETCH(QString, why);
    startEmulator();
    openForm(false);
    m_form->window().hide();
    m_fx->write("pattern/trainTargetX.txt", "192 192 192 960 960 960 1728 1728 1728 ");
    m_fx->write("pattern/trainTargetY.txt", "108 540 972 108 540 972 108 540 972 ");
    m_fx->write("pattern/trainTouchX.txt", "200 195 190 965 960 955 1720 1725 1730 ");
    m_fx->write("pattern/trainTouchY.txt", "100 545 980 110 535 975 105 540 970 ");
    m_fx->write("pattern/OSscreen_DEF.txt", "1920 1080\n");
    // A solver that writes the given result.
    m_fx->write("solver.sh", "#!/bin/sh\nprintf '%s' '" + result + "' > output/result.txt\n");
    QFile::setPermissions(m_fx->path("solver.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_form->menu().writeBack().setSolverPath(m_fx->path("solver.sh"));

    BoxCatcher boxes;
    m_form->menu().findChild<QPushButton *>("parseOutside")->click();
    if (why.isEmpty()) {
        QCOMPARE(boxes.texts, QStringList{"Update FW OK !!!"});
        QCOMPARE(commands(), 1);
        return;
    }
    QCOMPARE(boxes.texts, QStringList{"Update FW FAIL !!!"});
    QCOMPARE(commands(), 0);
    QCOMPARE(calibration(), QString("none"));
    QVERIFY(m_form->menu().lastWriteBack().refused);
    QVERIFY2(m_form->menu().lastWriteBack().detail.contains(why), qPrintable(m_form->menu().lastWriteBack().detail));
    const QString report = QString::fromUtf8(m_fx->read("output/report.txt"));
    QVERIFY2(report.startsWith("NOT SENT: ") && report.contains(why), qPrintable(report));
}

// After "Update FW OK !!!" five crosses, touched through the controller's
// new calibration; the summary, the report and the history say how it went.
void TestProgram::calibrateAndWriteBack()
{
    startEmulator();
    openForm(true);
    runTargets([](int, QPoint t) { return panel(t); });
    BoxCatcher boxes;
    touchExit();
    QCOMPARE(boxes.texts, QStringList{"Update FW OK !!!"});
}

void TestProgram::verification_data()
{
    QTest::addColumn<int>("offset"); // px between each touch and its cross
    QTest::addColumn<bool>("pass");
    QTest::newRow("good touches") << 0 << true;
    QTest::newRow("20 px off") << 20 << false;
}

void TestProgram::verification()
{
    QFETCH(int, offset);
    QFETCH(bool, pass);
    calibrateAndWriteBack();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(QFileInfo(m_fx->path("output/report.png")).size() > 1000);
    QVERIFY(m_form->window().isVisible());
    QCOMPARE(m_form->window().mode(), ScreenMode::Verification);
    QVERIFY(!m_form->menu().isVisible());

    const QPoint crosses[5] = {{576, 270}, {1344, 270}, {960, 540}, {576, 810}, {1344, 810}};
    for (int k = 0; k < 5; ++k) {
        QCOMPARE(m_form->window().verification().current(), k);
        tap(crosses[k] + QPoint(offset, 0));
    }
    const calreport::Verification &v = m_form->window().verification().result();
    QCOMPARE(v.pass, pass);
    QCOMPARE(v.worstPx, double(offset));
    QCOMPARE(v.limitPx, 4.0);
    const QString report = QString::fromUtf8(m_fx->read("output/report.txt"));
    QVERIFY2(report.contains("Verification") && report.contains(pass ? ": PASS" : ": FAIL"), qPrintable(report));
    QCOMPARE(report.count("Verification ("), 1);
    // The history keeps the calibration with its figures.
    std::string error;
    const std::vector<padstore::CalibrationRecord> kept = padstore::CalibrationHistory::userDefault(&error).list();
    QVERIFY(QFileInfo(m_fx->path("state/padsuite/calibrations")).isDir());
    QCOMPARE(int(kept.size()), 1);
    QCOMPARE(kept.front().worst, double(offset));
    QCOMPARE(kept.front().screenW, 1920);
    // Beside the entry, this run's reports as they stand with the
    // verification: the next run's replace output/, not these.
    for (const char *name : {"report.txt", "report.png"}) {
        const QString beside =
            QString::fromStdString(padstore::CalibrationHistory::reportPath(kept.front().path, name));
        QFile copy(beside);
        QVERIFY2(copy.open(QIODevice::ReadOnly), qPrintable(beside));
        QCOMPARE(copy.readAll(), m_fx->read(QStringLiteral("output/") + name));
    }
    // What the run did beside its points: no point taken again, the
    // threshold read at the start, and no earlier calibration known.
    QVERIFY2(report.contains("Retaken:     none\nThreshold:   ") && report.contains(", noise rejection ")
                 && report.contains("Replaces:    unknown: this computer has no record of a calibration of this controller"),
             qPrintable(report));

    // DONE: the menu, as after a write-back.
    tap(QPoint(480, 540));
    QVERIFY(m_form->menu().isVisible());
    QVERIFY(!m_form->window().isVisible());
    QVERIFY(!m_form->menu().findChild<QPushButton *>("outside")->isEnabled());
}

// A stray touch is asked again; checks touched at another cross's place
// (the same far place twice, so it counts) make a summary that goes neither
// into the report nor into the history.
void TestProgram::misalignedVerificationNeverKept()
{
    calibrateAndWriteBack();
    if (QTest::currentTestFailed())
        return;
    const QPoint crosses[5] = {{576, 270}, {1344, 270}, {960, 540}, {576, 810}, {1344, 810}};
    tap(crosses[0]);
    // 1300 px off: asked again.
    tap(crosses[1] + QPoint(-1300, 300));
    QCOMPARE(m_form->window().verification().current(), 1);
    QCOMPARE(m_form->window().verification().strays(), 1);
    // Cross 3's place, twice: the second counts, for cross 2.
    tap(crosses[2]);
    tap(crosses[2] + QPoint(1, 1));
    QCOMPARE(m_form->window().verification().current(), 2);
    for (int k = 2; k < 5; ++k)
        tap(crosses[k]);
    QVERIFY(m_form->window().verification().done());
    QVERIFY(!m_form->window().verification().result().pass);
    const QString report = QString::fromUtf8(m_fx->read("output/report.txt"));
    QVERIFY2(!report.contains("Verification ("), qPrintable(report));
    std::string error;
    const std::vector<padstore::CalibrationRecord> kept = padstore::CalibrationHistory::userDefault(&error).list();
    QCOMPARE(int(kept.size()), 1);
    QCOMPARE(kept.front().worst, -1.0);
}

void TestProgram::escDuringVerificationShowsMenu()
{
    calibrateAndWriteBack();
    if (QTest::currentTestFailed())
        return;
    tap(QPoint(576, 270));
    QCOMPARE(m_form->window().verification().current(), 1);
    QTest::keyClick(&m_form->window(), Qt::Key_Escape);
    QVERIFY(m_form->menu().isVisible());
    QVERIFY(!m_form->window().isVisible());
}

void TestProgram::failedVerificationOffersTheWayBack_data()
{
    QTest::addColumn<QString>("kept");  // the history before the run, oldest first: good, bad, fail
    QTest::addColumn<int>("offset");    // px between each check's touch and its cross
    QTest::addColumn<double>("expectDx"); // Dx of the calibration put back; 0: no RESTORE
    QTest::addColumn<bool>("busy");       // another program holds the writer lock at RESTORE
    QTest::newRow("earlier PASS, touches 20 px off") << "good:5 pass" << 20 << 5.0 << false;
    QTest::newRow("earlier unverified, touches 150 px off") << "good:-12.5" << 150 << -12.5 << false;
    QTest::newRow("newer one refused by the checks, older taken") << "good:-12.5 pass,bad" << 20 << -12.5 << false;
    QTest::newRow("newer one failed its check, older taken") << "good:5 pass,good:7 fail" << 20 << 5.0 << false;
    QTest::newRow("none kept: no RESTORE") << "" << 20 << 0.0 << false;
    QTest::newRow("another program writing: nothing put back") << "good:5 pass" << 20 << 5.0 << true;
}

// A FAIL says which cross missed and by how much, and RESTORE beside RETRY
// puts back the calibration the controller held before (the newest kept
// one that did not fail and passes the checks); the box says what the
// controller now holds. The FAIL is kept in the history. RESTORE is found
// where the finger is, though the touches come through the failed
// calibration.
void TestProgram::failedVerificationOffersTheWayBack()
{
    QFETCH(QString, kept);
    QFETCH(int, offset);
    QFETCH(double, expectDx);
    QFETCH(bool, busy);
    startEmulator();
    openForm(true);
    std::string error;
    padstore::CalibrationHistory h = padstore::CalibrationHistory::userDefault(&error);
    QVERIFY2(error.empty(), error.c_str());
    for (const QString &entry : kept.split(',', Qt::SkipEmptyParts)) {
        padstore::CalibrationRecord r;
        r.id = m_form->menu().guard().identity();
        r.screenW = 1920;
        r.screenH = 1080;
        const double dx = entry.section(' ', 0, 0).section(':', 1, 1).toDouble();
        const double good[8] = {1.02, 0.01, dx, -0.02, 0.98, 7.25, 1e-06, -2e-06};
        const double bad[8] = {0, 0, 100, 0, 0, 100, 0, 0};
        std::copy(entry.startsWith("bad") ? bad : good, (entry.startsWith("bad") ? bad : good) + 8, r.coef);
        if (entry.endsWith("pass") || entry.endsWith("fail")) {
            r.rms = entry.endsWith("pass") ? 0.3 : 30;
            r.worst = entry.endsWith("pass") ? 0.8 : 60;
            r.verdict = entry.endsWith("pass") ? padstore::Verdict::Pass : padstore::Verdict::Fail;
        }
        std::string why;
        QVERIFY2(h.add(r, &why), why.c_str());
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QTRY_VERIFY(QDateTime::currentMSecsSinceEpoch() > now);
    }
    runTargets([](int, QPoint t) { return panel(t); });
    BoxCatcher boxes;
    touchExit();
    QCOMPARE(boxes.texts, QStringList{"Update FW OK !!!"});
    const QString sent = calibration();

    const QPoint crosses[5] = {{576, 270}, {1344, 270}, {960, 540}, {576, 810}, {1344, 810}};
    for (int k = 0; k < 5; ++k) {
        tap(crosses[k] + QPoint(offset, 0));
        // Far off its cross: asked again, taken when it lands there again.
        if (m_form->window().verification().current() == k)
            tap(crosses[k] + QPoint(offset, 1));
    }
    const VerificationRun &run = m_form->window().verification();
    QVERIFY(run.done());
    QVERIFY(!run.result().pass);
    QCOMPARE(QString::fromStdString(calreport::failureLine(run.result())),
             QString("Cross 1 of 5 at (576, 270): touch %1.0 px off, limit 4.0 px; 5 of 5 crosses beyond it").arg(offset));
    QCOMPARE(run.restoreShown(), expectDx != 0);
    // This run's calibration is kept as a FAIL.
    const std::vector<padstore::CalibrationRecord> all = h.list();
    QCOMPARE(all.front().verdict, padstore::Verdict::Fail);
    QVERIFY2(qAbs(all.front().worst - offset) < 0.01, qPrintable(QString::number(all.front().worst)));

    // Another writer, named in the lock file as the suite's writers name
    // themselves, holds the controller while RESTORE is touched.
    QProcess holder;
    pid_t holdingPid = 0;
    if (busy) {
        std::string why;
        const QString lock = QString::fromStdString(padstore::ControllerLock::lockPath(&why));
        QVERIFY2(!lock.isEmpty(), why.c_str());
        const QString ready = m_fx->path("holding");
        // -o: flock itself holds the lock; the script's last pid is the sleep.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LOCK", lock);
        env.insert("READY", ready);
        holder.setProcessEnvironment(env);
        holder.start("flock", {"-x", "-o", lock, "-c",
                               "printf 'other-writer (pid 1)\\n' > \"$LOCK\"; echo $$ > \"$READY.part\"; "
                               "mv \"$READY.part\" \"$READY\"; exec sleep 60"});
        QVERIFY(PadsimFixture::waitFor([&] { return QFile::exists(ready); }, 10000));
        holdingPid = m_fx->read("holding").trimmed().toInt();
        QVERIFY(holdingPid > 0);
    }
    // RESTORE, where a finger on it arrives through the failed calibration.
    const QPoint restore(1920 * 3 / 4 + 200 + offset, 540);
    tap(restore);
    if (busy) {
        ::kill(holdingPid, SIGKILL);
        QVERIFY(holder.waitForFinished(10000));
        QCOMPARE(boxes.texts.size(), 2);
        QVERIFY2(boxes.texts.at(1).startsWith("Could not restore the calibration of ")
                     && boxes.texts.at(1).endsWith(": other-writer (pid 1) is writing into the controller; try again "
                                                   "when it has ended; the controller keeps the new calibration"),
                 qPrintable(boxes.texts.at(1)));
        QCOMPARE(calibration(), sent);
        return;
    }
    if (expectDx == 0) {
        QCOMPARE(m_form->window().mode(), ScreenMode::Verification);
        QVERIFY(m_form->window().isVisible());
        QCOMPARE(calibration(), sent);
        QCOMPARE(boxes.texts.size(), 1);
        return;
    }
    QCOMPARE(boxes.texts.size(), 2);
    QVERIFY2(boxes.texts.at(1).startsWith("Restored the calibration of ")
                 && boxes.texts.at(1).endsWith(": the controller now holds it"),
             qPrintable(boxes.texts.at(1)));
    const QVector<double> stored = numbers(calibration().section('\n', 0, 0));
    const double expected[8] = {1.02, 0.01, expectDx, -0.02, 0.98, 7.25, 1e-06, -2e-06};
    QCOMPARE(stored.size(), 8);
    for (int i = 0; i < 8; ++i)
        QVERIFY2(qAbs(stored[i] - expected[i]) <= (i < 6 ? 2.0 / 65535 : 2.0 / 134217728), qPrintable(calibration()));
    QVERIFY(m_form->menu().isVisible());
    QVERIFY(!m_form->window().isVisible());
    // Nothing more is sent at the end; the last line names what it holds.
    const std::string last = m_form->menu().guard().finish();
    QVERIFY2(QString::fromStdString(last).startsWith("the controller holds the restored calibration of "), last.c_str());
}

// Ending without a write-back puts back the newest calibration kept for
// this controller and the flags start-up overwrote; with none kept it says
// the controller is left neutral.
void TestProgram::exitWithoutWriteRestores_data()
{
    QTest::addColumn<bool>("kept");
    QTest::newRow("history") << true;
    QTest::newRow("no history") << false;
}

void TestProgram::exitWithoutWriteRestores()
{
    QFETCH(bool, kept);
    m_fx->useSettings(SettingsFixture::targetIni(10, 10) + "[COAItem]\nswap=1\n", 1920, 1080);
    startEmulator();
    const QByteArray flagsBefore = m_sim.peek("M", 0xC23C, 1);
    openForm(true);
    QCOMPARE(m_sim.peek("M", 0xC23C, 1), QByteArray("\x01", 1));
    QCOMPARE(calibration(), QString("1 0 0 0 1 0 0 0\n2"));
    if (kept) {
        std::string error;
        padstore::CalibrationHistory h = padstore::CalibrationHistory::userDefault(&error);
        QVERIFY2(error.empty(), error.c_str());
        for (double dx : {5.0, -12.5}) {
            padstore::CalibrationRecord r;
            r.id = m_form->menu().guard().identity();
            r.screenW = 1920;
            r.screenH = 1080;
            const double c[8] = {1.02, 0.01, dx, -0.02, 0.98, 7.25, 0.000001, -0.0000002};
            std::copy(c, c + 8, r.coef);
            std::string why;
            QVERIFY2(h.add(r, &why), why.c_str());
            // Files are named by the millisecond: the next one in a later one.
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            QTRY_VERIFY(QDateTime::currentMSecsSinceEpoch() > now);
        }
        // Another controller's calibration is never sent here.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QTRY_VERIFY(QDateTime::currentMSecsSinceEpoch() > now);
        padstore::CalibrationRecord other;
        other.id = m_form->menu().guard().identity();
        other.id.firmware += "9";
        other.screenW = 1920;
        other.screenH = 1080;
        other.coef[0] = other.coef[4] = 3;
        std::string why;
        QVERIFY2(h.add(other, &why), why.c_str());
    }
    QTest::keyClick(&m_form->window(), Qt::Key_Escape);
    const std::string line = m_form->menu().guard().finish();
    // The flags go back only with the calibration they belong to.
    QCOMPARE(m_sim.peek("M", 0xC23C, 1), kept ? flagsBefore : QByteArray("\x01", 1));
    if (kept) {
        QVERIFY2(QString::fromStdString(line).startsWith("the controller holds the restored calibration of "),
                 line.c_str());
        // The newest of this controller, within the encoding's resolution.
        const QVector<double> stored = numbers(calibration().section('\n', 0, 0));
        const double newest[8] = {1.02, 0.01, -12.5, -0.02, 0.98, 7.25, 0.000001, -0.0000002};
        QCOMPARE(stored.size(), 8);
        for (int i = 0; i < 8; ++i)
            QVERIFY2(qAbs(stored[i] - newest[i]) <= (i < 6 ? 2.0 / 65535 : 2.0 / 134217728), qPrintable(calibration()));
    } else {
        QVERIFY2(QString::fromStdString(line).contains("holds the neutral calibration"), line.c_str());
        QCOMPARE(calibration(), QString("1 0 0 0 1 0 0 0\n2"));
    }
    // Once only.
    QCOMPARE(m_form->menu().guard().finish(), std::string());
}

namespace {

// A history entry of the attached controller.
bool addHistory(const double c[8], std::string *time)
{
    padstore::CalibrationRecord r;
    if (!identifyAttachedController(r.id))
        return false;
    r.screenW = 1920;
    r.screenH = 1080;
    std::copy(c, c + 8, r.coef);
    std::string why;
    padstore::CalibrationHistory h = padstore::CalibrationHistory::userDefault(&why);
    if (!h.add(r, &why))
        return false;
    if (time)
        *time = r.time;
    // Files are named by the millisecond (and history times by the second):
    // the next one a second later.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QTest::qWait(int(1001 - now % 1000));
    return true;
}

} // namespace

// The exit restore passes the coefficient checks every send passes: an
// entry that maps the touch range onto a line is passed over for the next
// good one.
void TestProgram::exitRestoreChecksLikeASend()
{
    startEmulator();
    const double good[8] = {1.02, 0.01, 5, -0.02, 0.98, 7.25, 0.000001, -0.0000002};
    const double line[8] = {0, 0, 100, 0, 0, 100, 0, 0};
    std::string goodTime, lineTime;
    QVERIFY(addHistory(good, &goodTime));
    QVERIFY(addHistory(line, &lineTime));
    openForm(true);
    QTest::keyClick(&m_form->window(), Qt::Key_Escape);
    const std::string said = m_form->menu().guard().finish();
    QCOMPARE(said, "the controller holds the restored calibration of " + goodTime);
    const QVector<double> stored = numbers(calibration().section('\n', 0, 0));
    QCOMPARE(stored.size(), 8);
    for (int i = 0; i < 8; ++i)
        QVERIFY2(qAbs(stored[i] - good[i]) <= (i < 6 ? 2.0 / 65535 : 2.0 / 134217728), qPrintable(calibration()));
}

void TestProgram::openingScreenSaysWhenNothingToReturnTo_data()
{
    QTest::addColumn<bool>("kept");
    QTest::newRow("an earlier calibration") << true;
    QTest::newRow("first use") << false;
}

void TestProgram::openingScreenSaysWhenNothingToReturnTo()
{
    QFETCH(bool, kept);
    startEmulator();
    const double good[8] = {1.02, 0.01, 5, -0.02, 0.98, 7.25, 0.000001, -0.0000002};
    if (kept)
        QVERIFY(addHistory(good, nullptr));
    openForm(true);
    const QStringList lines = m_form->window().openingLines();
    if (kept) {
        QVERIFY(lines.isEmpty());
    } else {
        QCOMPARE(lines, QStringList{form::noEarlierCalibrationText()});
        QVERIFY(lines.first().contains("uncorrected"));
        // Drawn on the targets screen.
        frames(2);
    }
    QCOMPARE(m_form->menu().guard().hasEarlierCalibration(), kept);
}

// The journal exists from before the start-up's first write until the
// controller holds a calibration again; it names the flags found before.
void TestProgram::journalKeptWhileNeutral()
{
    m_fx->useSettings(SettingsFixture::targetIni(10, 10) + "[COAItem]\nswap=1\ninvy=1\n", 1920, 1080);
    startEmulator();
    const QByteArray swapBefore = m_sim.peek("M", 0xC23C, 1);
    const QByteArray invyBefore = m_sim.peek("M", 0xC247, 1);
    const double good[8] = {1.02, 0.01, 5, -0.02, 0.98, 7.25, 0.000001, -0.0000002};
    std::string goodTime;
    QVERIFY(addHistory(good, &goodTime));
    openForm(true);
    QCOMPARE(m_sim.peek("M", 0xC23C, 1), QByteArray("\x01", 1));

    std::string why;
    padstore::JournalStore store = padstore::JournalStore::userDefault(&why);
    padstore::CalibrationJournal j;
    QVERIFY2(store.read(m_form->menu().guard().identity(), j, &why), why.c_str());
    QCOMPARE(int(j.flags[0]), int(swapBefore.at(0)));
    QCOMPARE(int(j.flags[2]), int(invyBefore.at(0)));
    QVERIFY(j.hasCalibration);
    QCOMPARE(j.calibration.time, goodTime);
    QCOMPARE(j.program, std::string("tapfit"));
    QVERIFY(j.owner.running());

    QTest::keyClick(&m_form->window(), Qt::Key_Escape);
    m_form->menu().guard().finish();
    // Put back, flags included; the journal goes.
    QCOMPARE(m_sim.peek("M", 0xC23C, 1), swapBefore);
    QCOMPARE(m_sim.peek("M", 0xC247, 1), invyBefore);
    QVERIFY(!store.read(m_form->menu().guard().identity(), j, nullptr));
    QCOMPARE(store.list().size(), std::size_t(0));
}

// A write-back the controller refuses: the box says what it now holds.
void TestProgram::refusedWriteSaysWhatTheControllerHolds()
{
    startEmulator();
    openForm(true);
    runTargets([](int, QPoint t) { return panel(t); });
    m_sim.ctl({"fault", "cali-reject", "on"});
    BoxCatcher boxes;
    touchExit();
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts.first().startsWith("Update FW FAIL !!!\n"), qPrintable(boxes.texts.first()));
    QVERIFY2(boxes.texts.first().contains("the controller holds the neutral calibration: touches are not corrected; "
                                          "no earlier calibration of this controller is known"),
             qPrintable(boxes.texts.first()));
    QCOMPARE(calibration(), QString("1 0 0 0 1 0 0 0\n2"));
}

void TestProgram::exchangeFolders()
{
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QString why;
    QVERIFY2(TapfitProgram::makeExchangeFolders(&why), qPrintable(why));
    QVERIFY(QFileInfo("pattern").isDir() && QFileInfo("output").isDir());
    QVERIFY(TapfitProgram::makeExchangeFolders(&why));
    QDir::setCurrent(old);
}

void TestProgram::uncreatableFolderTouchesNothing()
{
    startEmulator();
    QVERIFY(QDir(m_fx->path("output")).removeRecursively());
    m_fx->write("output", "a file where the folder goes");
    BoxCatcher boxes;
    QCOMPARE(TapfitProgram::run(*qApp, TapfitOptions()), int(TapfitProgram::kStartFailed));
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts.first().contains("\"output\"") && boxes.texts.first().contains("something else has that name"),
             qPrintable(boxes.texts.first()));
    QCOMPARE(commands(), 0);
    QCOMPARE(m_sim.counter("commits"), 0);
    QCOMPARE(m_sim.counter("resets"), 0);
    QCOMPARE(calibration(), QString("none"));
}

// The controller gone during a run: one line on the screen until it is
// back, and said again with the failed write-back.
void TestProgram::unplugShownAndSaidAtExit()
{
    startEmulator();
    openForm(true);
    runTargets([](int, QPoint t) { return panel(t); });
    m_sim.ctl({"unplug"});
    QVERIFY(m_sim.waitForSocket(false));
    QTRY_COMPARE_WITH_TIMEOUT(m_form->window().statusLine(), QString("Controller not connected"), 5000);
    BoxCatcher boxes;
    touchExit();
    QCOMPARE(boxes.texts, QStringList{"Update FW FAIL !!!\nController not connected\nthe controller holds the neutral "
                                      "calibration: touches are not corrected; no earlier calibration of this "
                                      "controller is known"});
    m_sim.ctl({"plug"});
    QVERIFY(m_sim.waitForSocket(true));
    QTRY_COMPARE_WITH_TIMEOUT(m_form->window().statusLine(), QString(), 5000);
}

namespace {
QStringList g_messages;
void keepMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Debug lines count only when their category is on.
    if (type != QtDebugMsg || QLoggingCategory(context.category).isDebugEnabled())
        g_messages << text;
}
} // namespace

// Building the windows and preparing the controller: no Qt warning (slots
// without widgets), and the debug lines stay off unless asked for.
void TestProgram::startupWarnsOfNothing()
{
    startEmulator();
    g_messages.clear();
    const QtMessageHandler old = qInstallMessageHandler(keepMessage);
    TapfitProgram::prepare(TapfitOptions{});
    openForm(true);
    frames(2);
    qInstallMessageHandler(old);
    QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join('\n')));
}

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
