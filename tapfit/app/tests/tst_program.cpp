// tapfit in-process against an emulator per test: start-up, the calibration
// run, EXIT and the write-back, the menu, the failures the user is told of.
#include "BoxCatcher.h"
#include "CaliCommand.h"
#include "ControllerSleep.h"
#include "PadsimFixture.h"
#include "SettingsFixture.h"
#include "TapfitProgram.h"
#include "TouchStore.h"
#include "form.h"
#include "paintBackground.h"
#include "parameter.h"

#include <QPushButton>
#include <QTouchDevice>
#include <QtTest>

#include <memory>
#include <thread>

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
    void fullRunWritesSolverCoefficients();
    void escShowsMenuAndStartWritesIdentityFirst();
    void writeBackFailures_data();
    void writeBackFailures();
    void failedStartIsShownNotCrashed();

private:
    void startEmulator();
    void openForm(bool start);
    void frames(int n);
    void tap(const QPoint &p);
    QVector<double> numbers(const QString &text) const;
    QString calibration() const { return m_sim.ctl({"calibration"}); }
    int commands() const;

    QTouchDevice *m_device = nullptr;
    PadsimFixture m_sim;
    std::unique_ptr<SettingsFixture> m_fx;
    std::unique_ptr<form> m_form;
};

void TestProgram::initTestCase()
{
    m_device = QTest::createTouchDevice();
    // The start-up step waits 3 s for the reset; the emulator is back in 50 ms.
    controller::setSleepFunction([](unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(qMin(ms, 300u))); });
}

void TestProgram::init()
{
    m_fx.reset(new SettingsFixture);
    m_fx->useSettings(SettingsFixture::targetIni(10, 10), 1920, 1080);
    TouchStore::instance()->resetForTest();
    paintBackground::instance()->setCalibrationDone(false);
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
    qputenv("PADLINK_EMULATOR", m_fx->path("nobody.sock").toLocal8Bit());
    BoxCatcher boxes;
    const int status = TapfitProgram::run(*qApp);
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
    QCOMPARE(m_form->window().mode(), 13);
    QVERIFY(!m_form->menu().isVisible());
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

    // The menu is up with only its exit button usable.
    QVERIFY(m_form->menu().isVisible());
    QVERIFY(!m_form->window().isVisible());
    QVERIFY(!m_form->menu().findChild<QPushButton *>("outside")->isEnabled());
    QVERIFY(!m_form->menu().findChild<QPushButton *>("parseOutside")->isEnabled());
    QVERIFY(m_form->menu().findChild<QPushButton *>("Exit")->isEnabled());
    QVERIFY(TouchStore::instance()->points().isEmpty());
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
    connect(&m_form->menu(), &dialog::functionChoice, this, [&](int id) {
        whenChosen = QString::number(id) + ": " + calibration();
    });
    m_form->menu().findChild<QPushButton *>("outside")->click();
    // The identity was in the controller before the targets were asked for.
    QCOMPARE(whenChosen, QString("13: 1 0 0 0 1 0 0 0\n2"));
    QVERIFY(m_form->window().isVisible());
    QVERIFY(!m_form->menu().isVisible());
    QCOMPARE(m_form->window().mode(), 13);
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

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
