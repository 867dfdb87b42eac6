// The calibration window, driven by touch events: whole runs, RETRY, EXIT,
// the orientation check lines and the files they leave; frames painted only
// when something can have changed, with the same screens and files as a
// frame every tick.
#include "SettingsFixture.h"
#include "tapfit_app/MainWindow.h"
#include "tapfit_base/parameter.h"
#include "tapfit_base/TestMgr.h"
#include "tapfit_base/TouchStore.h"
#include "tapfit_screens/ButtonLayout.h"
#include "tapfit_screens/OrientationLog.h"
#include "tapfit_screens/paintBackground.h"
#include "tapfit_screens/PaintTest.h"

#include <QCryptographicHash>
#include <QScreen>
#include <QSignalSpy>
#include <QWindow>
#include <QTouchDevice>
#include <QScopeGuard>
#include <QtTest>
#include <functional>
#include <memory>

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fullRunWritesNinePairs_data();
    void fullRunWritesNinePairs();
    void retryStartsOver();
    void retryIsOrdinaryDuringRun();
    void releaseAtSameSpotCountsOnce();
    void heldTouchWritesNothing();
    void reenteringModeRemovesPointFiles();
    void exitButton_data();
    void exitButton();
    void twoFingersOnExit();
    void orientationChecks_data();
    void orientationChecks();
    void checkModesSwitchFiles();
    void unsetTargetShowsWhy();
    void plantedSymlinksLeaveTargetsAlone_data();
    void plantedSymlinksLeaveTargetsAlone();
    void unusableSettingsShowWhy_data();
    void unusableSettingsShowWhy();
    void readBackHoldsFiftyValues_data();
    void readBackHoldsFiftyValues();
    void readBackStopsAtNonNumber();
    void tableFollowsEditedFiles();
    void rowColours();
    void escClearsPointsAndMouseIsIgnored();
    void mouseActsAsTouchAtItsDevicePixel();
    void traceFollowsEachFinger();
    void missingPatternFolderLosesPairsQuietly();
    void lazyFramesMatchEveryTick();
    void deferredBackdropMatchesPlainPasses_data();
    void deferredBackdropMatchesPlainPasses();
    void screenDefinitionWrittenWhenNeeded();
    void fillsItsScreen();

private:
    void open(ScreenMode mode, bool desktopSize = false);
    void frames(int n);
    void press(const QPoint &p, int id = 0);
    void release(const QPoint &p, int id = 0);
    void tap(const QPoint &p);
    void fullRun(const QPoint &offset = QPoint(3, -2));
    paintBackground *element(int i) const;
    QWidget *widget() const { return m_window.get(); }
    QStringList lines(const QString &file) const;

    QTouchDevice *m_device = nullptr;
    std::unique_ptr<SettingsFixture> m_fx;
    std::unique_ptr<MainWindow> m_window;
    double m_W = 1920;
    double m_H = 1080;
};

void TestMainWindow::initTestCase()
{
    m_device = QTest::createTouchDevice();
}

void TestMainWindow::init()
{
    m_fx.reset(new SettingsFixture);
    m_fx->useSettings(SettingsFixture::targetIni(10, 10), 1920, 1080);
    TouchStore::instance()->resetForTest();
    paintBackground::instance()->setCalibrationDone(false);
}

void TestMainWindow::cleanup()
{
    m_window.reset();
    OrientationLog::select(ScreenMode::Unset);
    m_fx.reset();
}

void TestMainWindow::open(ScreenMode mode, bool desktopSize)
{
    if (desktopSize)
        parameter::instance()->initial();
    m_W = parameter::instance()->screenW();
    m_H = parameter::instance()->screenH();
    // Clock off: the test steps the frames.
    m_window.reset(new MainWindow(nullptr, false));
    m_window->setMode(mode);
    if (!desktopSize) {
        m_window->setWindowState(Qt::WindowNoState);
        m_window->setGeometry(0, 0, int(m_W), int(m_H));
        m_window->show();
    }
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(m_window->size(), QSize(int(m_W), int(m_H)));
}

// Repaints as the 10 ms timer would.
void TestMainWindow::frames(int n)
{
    for (int i = 0; i < n; ++i)
        m_window->repaint();
}

void TestMainWindow::press(const QPoint &p, int id)
{
    QTest::touchEvent(m_window.get(), m_device).press(id, p, widget());
}

void TestMainWindow::release(const QPoint &p, int id)
{
    QTest::touchEvent(m_window.get(), m_device).release(id, p, widget());
}

void TestMainWindow::tap(const QPoint &p)
{
    press(p);
    frames(2);
    release(p);
    frames(4);
}

// The opening touch, then each of the nine targets with a small offset.
void TestMainWindow::fullRun(const QPoint &offset)
{
    tap(QPoint(int(m_W * 0.3), int(m_H * 0.35)));
    const int x0 = int(m_W / 10), y0 = int(m_H / 10);
    const int xs[3] = {x0, int(m_W / 2), int(m_W) - x0};
    const int ys[3] = {y0, int(m_H / 2), int(m_H) - y0};
    for (int n = 0; n < 9; ++n)
        tap(QPoint(xs[n / 3], ys[n % 3]) + offset);
}

paintBackground *TestMainWindow::element(int i) const
{
    auto *test = dynamic_cast<PaintTest *>(m_window->holder().held());
    return test ? dynamic_cast<paintBackground *>(test->elements().value(i)) : nullptr;
}

QStringList TestMainWindow::lines(const QString &file) const
{
    return QString::fromLatin1(m_fx->read(file)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestMainWindow::fullRunWritesNinePairs_data()
{
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<QByteArray>("targetX");
    QTest::addColumn<QByteArray>("targetY");
    QTest::addColumn<QByteArray>("touchX");
    QTest::addColumn<QByteArray>("touchY");
    QTest::addColumn<QByteArray>("screen");
    QTest::newRow("1920x1080") << false << QByteArray("192 192 192 960 960 960 1728 1728 1728 ")
                               << QByteArray("108 540 972 108 540 972 108 540 972 ")
                               << QByteArray("195 195 195 963 963 963 1731 1731 1731 ")
                               << QByteArray("106 538 970 106 538 970 106 538 970 ")
                               << QByteArray("1920 1080\n");
    // The offscreen desktop.
    QTest::newRow("800x600") << true << QByteArray("80 80 80 400 400 400 720 720 720 ")
                             << QByteArray("60 300 540 60 300 540 60 300 540 ")
                             << QByteArray("83 83 83 403 403 403 723 723 723 ")
                             << QByteArray("58 298 538 58 298 538 58 298 538 ")
                             << QByteArray("800 600\n");
}

void TestMainWindow::fullRunWritesNinePairs()
{
    QFETCH(bool, desktop);
    QFETCH(QByteArray, targetX);
    QFETCH(QByteArray, targetY);
    QFETCH(QByteArray, touchX);
    QFETCH(QByteArray, touchY);
    QFETCH(QByteArray, screen);

    open(ScreenMode::Calibration, desktop);
    frames(1);
    QCOMPARE(m_fx->read("pattern/OSscreen_DEF.txt"), screen);
    QCOMPARE(element(2)->run().remaining(), 10);

    fullRun();
    frames(2);
    QCOMPARE(m_fx->read("pattern/trainTargetX.txt"), targetX);
    QCOMPARE(m_fx->read("pattern/trainTargetY.txt"), targetY);
    QCOMPARE(m_fx->read("pattern/trainTouchX.txt"), touchX);
    QCOMPARE(m_fx->read("pattern/trainTouchY.txt"), touchY);
    QVERIFY(paintBackground::instance()->calibrationDone());

    // The result table: nine rows read back from the files.
    const paintBackground *t = element(2);
    QCOMPARE(t->run().remaining(), 0);
    QCOMPARE(t->run().state(), SamplingRun::State::Finished);
    QCOMPARE(t->table().rows, 9);
    const int x0 = int(m_W / 10);
    QCOMPARE(t->table().values[0][0], double(x0));
    QCOMPARE(t->table().values[2][8], double(int(m_W) - x0 + 3));

    // The elements with the off-screen default centre stop at target 1.
    for (int i : {0, 1, 3}) {
        QCOMPARE(element(i)->run().remaining(), 9);
        QCOMPARE(element(i)->run().currentTarget(), 1);
    }
}

void TestMainWindow::retryStartsOver()
{
    open(ScreenMode::Calibration);
    fullRun();
    frames(2);
    QVERIFY(paintBackground::instance()->calibrationDone());

    const QPoint retry(int(3 * m_W / 4), int(m_H / 2));
    press(retry);
    frames(2);
    QVERIFY(!paintBackground::instance()->calibrationDone());
    QCOMPARE(element(2)->run().remaining(), 10);
    // Fresh point files for the new run.
    QCOMPARE(m_fx->read("pattern/trainTargetX.txt"), QByteArray());
    QCOMPARE(m_fx->read("pattern/trainTouchY.txt"), QByteArray());
    release(retry);
    frames(4);
    // The RETRY touch was the new run's opening touch.
    QCOMPARE(element(2)->run().remaining(), 9);
    QCOMPARE(element(2)->run().currentTarget(), 1);

    fullRun(QPoint(-5, 7));
    frames(2);
    QVERIFY(paintBackground::instance()->calibrationDone());
    // fullRun's own opening tap was taken by target 1; eight targets follow.
    QCOMPARE(m_fx->read("pattern/trainTargetX.txt"), QByteArray("192 192 192 960 960 960 1728 1728 1728 "));
    QCOMPARE(m_fx->read("pattern/trainTouchX.txt"), QByteArray("576 187 187 187 955 955 955 1723 1723 "));
    QCOMPARE(m_fx->read("pattern/trainTouchY.txt"), QByteArray("378 115 547 979 115 547 979 115 547 "));
    QCOMPARE(element(2)->table().rows, 9);
}

void TestMainWindow::retryIsOrdinaryDuringRun()
{
    open(ScreenMode::Calibration);
    tap(QPoint(300, 300));
    tap(QPoint(1440, 540));
    QCOMPARE(element(2)->run().remaining(), 8);
    QCOMPARE(m_fx->read("pattern/trainTouchX.txt"), QByteArray("1440 "));
    QVERIFY(!paintBackground::instance()->calibrationDone());
}

void TestMainWindow::releaseAtSameSpotCountsOnce()
{
    open(ScreenMode::Calibration);
    tap(QPoint(300, 300));
    tap(QPoint(300, 300));
    QCOMPARE(element(2)->run().remaining(), 9);
    tap(QPoint(200, 110));
    tap(QPoint(200, 110));
    tap(QPoint(200, 110));
    QCOMPARE(element(2)->run().remaining(), 8);
    QCOMPARE(element(2)->run().currentTarget(), 2);
    QCOMPARE(m_fx->read("pattern/trainTargetX.txt"), QByteArray("192 "));
    QCOMPARE(m_fx->read("pattern/trainTouchY.txt"), QByteArray("110 "));
}

void TestMainWindow::heldTouchWritesNothing()
{
    open(ScreenMode::Calibration);
    tap(QPoint(300, 300));
    press(QPoint(200, 110));
    frames(3);
    for (int i = 0; i < 5; ++i) {
        QTest::touchEvent(m_window.get(), m_device).move(0, QPoint(210 + i, 120), widget());
        frames(3);
    }
    QCOMPARE(m_fx->read("pattern/trainTargetX.txt"), QByteArray());
    QCOMPARE(element(2)->run().remaining(), 9);
    // The release position is the one written.
    release(QPoint(222, 130));
    frames(4);
    QCOMPARE(m_fx->read("pattern/trainTouchX.txt"), QByteArray("222 "));
    QCOMPARE(m_fx->read("pattern/trainTouchY.txt"), QByteArray("130 "));
}

void TestMainWindow::reenteringModeRemovesPointFiles()
{
    open(ScreenMode::Calibration);
    fullRun();
    frames(2);
    QVERIFY(QFile::exists(m_fx->path("pattern/trainTargetX.txt")));
    // Leaving with Esc keeps them.
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QCOMPARE(m_fx->read("pattern/trainTargetY.txt"), QByteArray("108 540 972 108 540 972 108 540 972 "));
    m_window->setMode(ScreenMode::Calibration);
    for (const char *name : PointFiles::kNames)
        QVERIFY(!QFile::exists(m_fx->path(QString::fromLatin1(name))));
    // Done stays set until RETRY: the buttons show at once.
    QVERIFY(paintBackground::instance()->calibrationDone());
}

void TestMainWindow::exitButton_data()
{
    QTest::addColumn<QPoint>("touch");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<int>("emits");
    // Where the finger is. The run's touches arrived (3, -2) off their
    // targets, and so does this one: the fit of the run's pairs puts it
    // back before EXIT sees it (the square's own edges are strict, below).
    QTest::newRow("centre") << QPoint(480, 540) << true << 1;
    QTest::newRow("inside corner") << QPoint(529, 589) << true << 1;
    QTest::newRow("inside left") << QPoint(431, 491) << true << 1;
    QTest::newRow("x = W/4+51") << QPoint(531, 540) << true << 0;
    QTest::newRow("x = W/4-51") << QPoint(429, 540) << true << 0;
    QTest::newRow("y = H/2-51") << QPoint(480, 489) << true << 0;
    QTest::newRow("y = H/2+51") << QPoint(480, 591) << true << 0;
    QTest::newRow("run going on") << QPoint(480, 540) << false << 0;
}

void TestMainWindow::exitButton()
{
    QFETCH(QPoint, touch);
    QFETCH(bool, finished);
    QFETCH(int, emits);

    open(ScreenMode::Calibration);
    if (finished) {
        fullRun();
        frames(2);
    } else {
        tap(QPoint(300, 300));
    }
    QSignalSpy spy(m_window.get(), &MainWindow::autoUpdate);
    // As the real window does, leave the screen at once.
    connect(m_window.get(), &MainWindow::autoUpdate, m_window.get(), &QWidget::hide);
    press(finished ? touch + QPoint(3, -2) : touch);
    frames(3);
    QCOMPARE(spy.count(), emits);
    // The square's edges themselves are outside.
    const ButtonLayout::Centre exit = ButtonLayout::exitCentre(m_W, m_H);
    QVERIFY(!ButtonLayout::hit(exit, 530, 540) && !ButtonLayout::hit(exit, 430, 540));
    QVERIFY(!ButtonLayout::hit(exit, 480, 490) && !ButtonLayout::hit(exit, 480, 590));
    if (emits)
        QVERIFY(TouchStore::instance()->points().isEmpty());
}

void TestMainWindow::twoFingersOnExit()
{
    open(ScreenMode::Calibration);
    fullRun();
    frames(2);
    QSignalSpy spy(m_window.get(), &MainWindow::autoUpdate);
    connect(m_window.get(), &MainWindow::autoUpdate, m_window.get(), &QWidget::hide);
    QTest::touchEvent(m_window.get(), m_device).press(0, QPoint(470, 530), widget()).press(1, QPoint(490, 550), widget());
    frames(3);
    QCOMPARE(spy.count(), 2);
}

void TestMainWindow::orientationChecks_data()
{
    QTest::addColumn<ScreenMode>("mode");
    QTest::addColumn<QVector<QPoint>>("touches");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("line");
    QTest::newRow("swap centre") << ScreenMode::SwapCheck << QVector<QPoint>{{960, 540}} << "COA.txt" << "swap=1";
    QTest::newRow("swap left ref") << ScreenMode::SwapCheck << QVector<QPoint>{{48, 540}} << "COA.txt" << "swap=0";
    QTest::newRow("swap W/3") << ScreenMode::SwapCheck << QVector<QPoint>{{640, 540}} << "COA.txt" << "swap=0";
    QTest::newRow("swap W/3+1") << ScreenMode::SwapCheck << QVector<QPoint>{{641, 540}} << "COA.txt" << "swap=1";
    QTest::newRow("invx W-1") << ScreenMode::InvxCheck << QVector<QPoint>{{1919, 540}} << "INVX.txt" << "invx=1";
    QTest::newRow("invx left") << ScreenMode::InvxCheck << QVector<QPoint>{{600, 300}} << "INVX.txt" << "invx=0";
    QTest::newRow("invy top") << ScreenMode::InvyCheck << QVector<QPoint>{{960, 180}} << "INVY.txt" << "invy=1";
    QTest::newRow("invy middle") << ScreenMode::InvyCheck << QVector<QPoint>{{960, 540}} << "INVY.txt" << "invy=0";
    QTest::newRow("invy W/6") << ScreenMode::InvyCheck << QVector<QPoint>{{320, 180}} << "INVY.txt" << "invy=0";
    QTest::newRow("two fingers") << ScreenMode::SwapCheck << QVector<QPoint>{{48, 540}, {1000, 100}} << "COA.txt" << "swap=1";
}

void TestMainWindow::orientationChecks()
{
    QFETCH(ScreenMode, mode);
    QFETCH(QVector<QPoint>, touches);
    QFETCH(QString, file);
    QFETCH(QString, line);

    open(mode);
    frames(3);
    // Nothing before the first touch event.
    QCOMPARE(m_fx->read(file), QByteArray());

    QTest::QTouchEventSequence seq = QTest::touchEvent(m_window.get(), m_device);
    for (int i = 0; i < touches.size(); ++i)
        seq.press(i, touches.at(i), widget());
    seq.commit();
    frames(3);
    QTest::QTouchEventSequence up = QTest::touchEvent(m_window.get(), m_device);
    for (int i = 0; i < touches.size(); ++i)
        up.release(i, touches.at(i), widget());
    up.commit();
    frames(3);

    // One line per repaint, each telling where the last touch was.
    const QStringList got = lines(file);
    QVERIFY(got.size() >= 6);
    for (const QString &l : got)
        QCOMPARE(l, line);
    QVERIFY(m_fx->read(file).endsWith('\n'));

    // After the points are emptied the check says 0.
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    frames(2);
    QCOMPARE(lines(file).last(), line.left(5) + QLatin1Char('0'));
}

void TestMainWindow::checkModesSwitchFiles()
{
    open(ScreenMode::SwapCheck);
    press(QPoint(960, 540));
    frames(3);
    const int coaLines = lines("COA.txt").size();
    QVERIFY(coaLines >= 3);
    m_window->setMode(ScreenMode::InvxCheck);
    frames(4);
    QCOMPARE(lines("COA.txt").size(), coaLines);
    QVERIFY(lines("INVX.txt").size() >= 4);
    for (const QString &l : lines("INVX.txt"))
        QCOMPARE(l, QStringLiteral("invx=0"));
    // Re-entering a check mode starts its file again.
    m_window->setMode(ScreenMode::SwapCheck);
    frames(1);
    QCOMPARE(lines("COA.txt").size(), 1);
    // Other modes write no file.
    m_window->setMode(screenModeFromId(42));
    frames(2);
    QVERIFY(!OrientationLog::instance()->isOpen());
    QCOMPARE(lines("COA.txt").size(), 1);
}

// A symlink planted at a name tapfit writes: what it points to is never
// written; the screen definition is put in its place.
void TestMainWindow::plantedSymlinksLeaveTargetsAlone_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<ScreenMode>("mode");
    QTest::addColumn<bool>("replaced"); // a real file takes the link's place
    QTest::newRow("screen definition") << "pattern/OSscreen_DEF.txt" << ScreenMode::Calibration << true;
    // Every new screen removes the point files: the link goes, not its target.
    QTest::newRow("point file") << "pattern/trainTouchX.txt" << ScreenMode::Calibration << true;
    QTest::newRow("swap check") << "COA.txt" << ScreenMode::SwapCheck << false;
    QTest::newRow("X check") << "INVX.txt" << ScreenMode::InvxCheck << false;
    QTest::newRow("Y check") << "INVY.txt" << ScreenMode::InvyCheck << false;
}

void TestMainWindow::plantedSymlinksLeaveTargetsAlone()
{
    QFETCH(QString, name);
    QFETCH(ScreenMode, mode);
    QFETCH(bool, replaced);
    const QByteArray precious("someone else's file\n");
    m_fx->write("precious.txt", precious);
    QVERIFY(QFile::link(m_fx->path("precious.txt"), m_fx->path(name)));
    open(mode);
    frames(1);
    if (mode == ScreenMode::Calibration)
        fullRun();
    else {
        press(QPoint(960, 540));
        frames(3);
    }
    QCOMPARE(m_fx->read("precious.txt"), precious);
    QCOMPARE(QFileInfo(m_fx->path(name)).isSymLink(), !replaced);
    if (name.endsWith("OSscreen_DEF.txt"))
        QCOMPARE(m_fx->read(name), QByteArray("1920 1080\n"));
}

// Values that would put the targets off the screen or on one line, and a
// flag value beyond an integer: the screen says why; no flag is taken.
void TestMainWindow::unusableSettingsShowWhy_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<bool>("target");
    QTest::addColumn<QString>("said");
    QTest::newRow("TARGET_X=-10") << "[TargetItem]\nTARGET_X=-10\nTARGET_Y=10\n" << false << "TARGET_X=-10";
    QTest::newRow("TARGET_X=2") << "[TargetItem]\nTARGET_X=2\nTARGET_Y=10\n" << false << "TARGET_X=2";
    QTest::newRow("invx=99999999999") << "[TargetItem]\nTARGET_X=10\nTARGET_Y=10\n[COAItem]\ninvx=99999999999\n"
                                      << true << "invx not written, the controller keeps its own";
}

void TestMainWindow::unusableSettingsShowWhy()
{
    QFETCH(QString, ini);
    QFETCH(bool, target);
    QFETCH(QString, said);
    m_fx->useSettings(ini, 1920, 1080);
    QVERIFY(!parameter::instance()->invx());
    open(ScreenMode::Calibration);
    frames(1);
    QVERIFY2(element(2)->notice().contains(said), qPrintable(element(2)->notice()));
    QCOMPARE(element(2)->targetX() >= 0, target);
    fullRun();
    frames(2);
    // Without a target no pair is ever taken.
    QCOMPARE(m_fx->read("pattern/trainTargetX.txt") != QByteArray(), target);
}

void TestMainWindow::unsetTargetShowsWhy()
{
    m_fx->useSettings(QString(), 1920, 1080);
    open(ScreenMode::Calibration);
    QVERIFY(element(2)->notice().contains(QLatin1String("PJT_Setting.ini")));
    QVERIFY(element(2)->notice().contains(QLatin1String("TARGET_X")));
    fullRun();
    frames(3);
    // No target: no pair, no finished run.
    QCOMPARE(m_fx->read("pattern/trainTargetX.txt"), QByteArray());
    QCOMPARE(element(2)->run().remaining(), 9);
    QVERIFY(!paintBackground::instance()->calibrationDone());
}

void TestMainWindow::readBackHoldsFiftyValues_data()
{
    QTest::addColumn<int>("values");
    QTest::addColumn<bool>("trailingSpace");
    QTest::addColumn<int>("rows");
    QTest::newRow("60 values") << 60 << true << 50;
    QTest::newRow("50 values") << 50 << true << 50;
    QTest::newRow("49 values") << 49 << true << 49;
    QTest::newRow("3 values, no trailing space") << 3 << false << 3;
}

void TestMainWindow::readBackHoldsFiftyValues()
{
    QFETCH(int, values);
    QFETCH(bool, trailingSpace);
    QFETCH(int, rows);

    open(ScreenMode::Calibration);
    fullRun();
    frames(2);
    QByteArray text;
    for (int i = 0; i < values; ++i)
        text += QByteArray::number(1000 + i) + (i + 1 < values || trailingSpace ? " " : "");
    for (const char *name : PointFiles::kNames)
        m_fx->write(QString::fromLatin1(name), text);
    frames(2);
    const PointFiles::Table &t = element(2)->table();
    QCOMPARE(t.rows, rows);
    for (int f = 0; f < PointFiles::kFiles; ++f) {
        QCOMPARE(t.values[f][0], 1000.0);
        QCOMPARE(t.values[f][rows - 1], 1000.0 + rows - 1);
    }
    // Reading touches no file.
    QCOMPARE(m_fx->read("pattern/trainTargetY.txt"), text);
}

// A token that is not a number ends the list (and does not hang the repaint).
void TestMainWindow::readBackStopsAtNonNumber()
{
    open(ScreenMode::Calibration);
    fullRun();
    frames(2);
    m_fx->write(QStringLiteral("pattern/trainTargetX.txt"), "10 20 x 30 ");
    m_fx->write(QStringLiteral("pattern/trainTargetY.txt"), "1\t2.5\n3e2 ");
    frames(2);
    const PointFiles::Table &t = element(2)->table();
    QCOMPARE(t.rows, 2);
    QCOMPARE(t.values[0][1], 20.0);
    QCOMPARE(t.values[1][1], 2.5);
    QCOMPARE(t.values[1][2], 300.0);
}

// The table is not read again while the files stay as they are, yet shows
// every edit: one that keeps the size, one right after the other, a file
// taken away (its list stays) and put back.
// A pair near the ring's edge is drawn amber, one beyond it red, the rest
// in the table's own colour.
void TestMainWindow::rowColours()
{
    open(ScreenMode::Calibration);
    tap(QPoint(int(m_W * 0.3), int(m_H * 0.35)));
    const int xs[3] = {192, 960, 1728};
    const int ys[3] = {108, 540, 972};
    // Target 2 24 px off (amber), target 8 60 px off (red).
    for (int n = 0; n < 9; ++n)
        tap(QPoint(xs[n / 3], ys[n % 3]) + (n == 1 ? QPoint(0, 24) : n == 7 ? QPoint(60, 0) : QPoint()));
    frames(3);
    const QImage shot = m_window->windowHandle()->screen()->grabWindow(m_window->winId()).toImage();
    // Row i's text: x from 4W/12, baseline (i + 3) W/30.
    const auto count = [&](int row, const std::function<bool(QColor)> &is) {
        int n = 0;
        for (int y = int((row + 2.3) * m_W / 30); y < int((row + 3.1) * m_W / 30); ++y)
            for (int x = int(4 * m_W / 12); x < int(3 * m_W / 4 - 60); ++x)
                n += is(shot.pixelColor(x, y));
        return n;
    };
    const auto amber = [](QColor c) { return c.red() > 150 && c.green() > 70 && c.green() < 170 && c.blue() < 60; };
    const auto red = [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
    QVERIFY(count(1, amber) > 50);
    QCOMPARE(count(1, red), 0);
    QVERIFY(count(7, red) > 50);
    QCOMPARE(count(7, amber), 0);
    QCOMPARE(count(4, amber) + count(4, red), 0);
}

void TestMainWindow::tableFollowsEditedFiles()
{
    open(ScreenMode::Calibration);
    fullRun();
    frames(2);
    const PointFiles::Table &t = element(2)->table();
    QCOMPARE(t.rows, 9);
    const double firstTouch = t.values[2][0];
    m_fx->write(QStringLiteral("pattern/trainTouchX.txt"), "111 222 ");
    frames(1);
    QCOMPARE(t.values[2][0], 111.0);
    m_fx->write(QStringLiteral("pattern/trainTouchX.txt"), "333 444 ");
    frames(1);
    QCOMPARE(t.values[2][0], 333.0);
    QCOMPARE(t.values[2][1], 444.0);
    QVERIFY(QFile::remove(m_fx->path(QStringLiteral("pattern/trainTouchX.txt"))));
    frames(1);
    QCOMPARE(t.values[2][0], 333.0);
    m_fx->write(QStringLiteral("pattern/trainTouchX.txt"), "555 ");
    frames(1);
    QCOMPARE(t.values[2][0], 555.0);
    QCOMPARE(t.values[2][1], 444.0);
    QVERIFY(firstTouch != 555.0);
    QCOMPARE(t.rows, 9);
}

void TestMainWindow::escClearsPointsAndMouseIsIgnored()
{
    open(ScreenMode::Calibration);
    QSignalSpy back(m_window.get(), &MainWindow::backMenu);
    QTest::mouseClick(m_window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    frames(2);
    QCOMPARE(TouchStore::instance()->lastEventType(), 0);
    QCOMPARE(element(2)->run().remaining(), 10);

    press(QPoint(300, 300));
    frames(1);
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QCOMPARE(back.count(), 1);
    QVERIFY(TouchStore::instance()->points().isEmpty());
    QCOMPARE(TouchStore::instance()->lastEventType(), int(QEvent::TouchBegin));
}

// --mouse-touch: the left button is one finger at the mouse's own place.
// On a screen at 200 % a mouse between two logical pixels is written as the
// device pixel it is on.
void TestMainWindow::mouseActsAsTouchAtItsDevicePixel()
{
    QCoreApplication::setAttribute(Qt::AA_SynthesizeTouchForUnhandledMouseEvents, true);
    const auto restore = qScopeGuard(
        [] { QCoreApplication::setAttribute(Qt::AA_SynthesizeTouchForUnhandledMouseEvents, false); });
    parameter::instance()->setScreenSize(960, 540, 2);
    m_window.reset(new MainWindow(nullptr, false));
    m_window->setMode(ScreenMode::Calibration);
    m_window->setWindowState(Qt::WindowNoState);
    m_window->setGeometry(0, 0, 960, 540);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // As Qt's widgets deliver it: the widget's position rounded, the
    // window's as the screen gave it.
    const auto mouse = [&](QEvent::Type type, const QPointF &at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(at.toPoint()), at, at, button, held, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &e);
        frames(2);
    };
    mouse(QEvent::MouseButtonPress, QPointF(288, 189), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPointF(288, 189), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(element(2)->run().remaining(), 9);
    // A move with no button held and the right button are no touch.
    mouse(QEvent::MouseMove, QPointF(100, 100), Qt::NoButton, Qt::NoButton);
    mouse(QEvent::MouseButtonPress, QPointF(100, 100), Qt::RightButton, Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, QPointF(100, 100), Qt::RightButton, Qt::NoButton);
    QCOMPARE(element(2)->run().remaining(), 9);
    QCOMPARE(TouchStore::instance()->lastEventType(), int(QEvent::TouchEnd));
    // Pressed, dragged and released: taken where it was released.
    mouse(QEvent::MouseButtonPress, QPointF(50, 50), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, QPointF(97.5, 53.25), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(TouchStore::instance()->lastEventType(), int(QEvent::TouchUpdate));
    mouse(QEvent::MouseButtonRelease, QPointF(97.5, 53.25), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(element(2)->run().remaining(), 8);
    QCOMPARE(m_fx->read("pattern/trainTouchX.txt"), QByteArray("195 "));
    QCOMPARE(m_fx->read("pattern/trainTouchY.txt"), QByteArray("106 "));
    QCOMPARE(m_fx->read("pattern/trainTargetX.txt"), QByteArray("192 "));
    QCOMPARE(m_fx->read("pattern/OSscreen_DEF.txt"), QByteArray("1920 1080\n"));
}

// The trace is painted over the screen: a dot per finger, and a moved
// finger as a stroke from where it was drawn last.
void TestMainWindow::traceFollowsEachFinger()
{
    open(ScreenMode::Unset);
    auto ink = [](const QImage &img, const QRect &area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += img.pixelColor(x, y) != QColor(Qt::white);
        return n;
    };
    QTest::touchEvent(m_window.get(), m_device).press(0, QPoint(400, 300), widget()).press(1, QPoint(1200, 700), widget());
    QImage img = m_window->grab().toImage();
    QVERIFY(ink(img, QRect(394, 294, 12, 12)) > 40);
    QVERIFY(ink(img, QRect(1194, 694, 12, 12)) > 40);
    QCOMPARE(ink(img, img.rect()), ink(img, QRect(390, 290, 20, 20)) + ink(img, QRect(1190, 690, 20, 20)));

    // The first repaint after the move shows the stroke; hold repaints
    // until then.
    m_window->setUpdatesEnabled(false);
    QTest::touchEvent(m_window.get(), m_device).move(0, QPoint(480, 320), widget()).stationary(1);
    m_window->setUpdatesEnabled(true);
    m_window->repaint();
    img = m_window->windowHandle()->screen()->grabWindow(m_window->winId()).toImage();
    // A stroke of dots from the old dot towards the new one; the resting
    // finger draws nothing.
    QVERIFY(ink(img, QRect(420, 300, 20, 15)) > 40);
    QCOMPARE(ink(img, QRect(1190, 690, 20, 20)), 0);
}

// Nothing creates pattern/: without it the run goes on and its pairs are lost.
void TestMainWindow::missingPatternFolderLosesPairsQuietly()
{
    QVERIFY(QDir(m_fx->path("pattern")).removeRecursively());
    open(ScreenMode::Calibration);
    fullRun();
    frames(2);
    QVERIFY(paintBackground::instance()->calibrationDone());
    QCOMPARE(element(2)->table().rows, 0);
    QVERIFY(!QFile::exists(m_fx->path("pattern/OSscreen_DEF.txt")));
    QVERIFY(!QFile::exists(m_fx->path("pattern")));
}

namespace {

// What a way of repainting leaves after each step: the last frame shown and
// the files.
struct Trace
{
    QVector<QImage> frames;
    QVector<QByteArray> files;
    int paints = 0;
    int idlePaints = 0;
    int screenFileWrites = 0;
};

QByteArray allFiles(const SettingsFixture &fx)
{
    QByteArray all;
    for (const char *name : PointFiles::kNames)
        all += fx.read(QString::fromLatin1(name)) + '|';
    return all + fx.read(QStringLiteral("pattern/OSscreen_DEF.txt"));
}

} // namespace

// The same touches, once with a frame on every clock tick and once with a
// frame only when something can have changed: the same frames on the
// screen and the same files after every step.
void TestMainWindow::lazyFramesMatchEveryTick()
{
    auto drive = [this](bool everyTick) {
        Trace t;
        // The old folder goes first: it puts back the directory it found.
        m_window.reset();
        m_fx.reset();
        m_fx.reset(new SettingsFixture);
        m_fx->useSettings(SettingsFixture::targetIni(10, 10), 1920, 1080);
        TouchStore::instance()->resetForTest();
        paintBackground::instance()->setCalibrationDone(false);
        open(ScreenMode::Calibration);
        m_window->setRepaintAlways(everyTick);
        const int startPaints = m_window->paintCount();
        auto ticks = [&](int n) {
            for (int i = 0; i < n; ++i) {
                if (m_window->wantsFrame())
                    m_window->repaint();
            }
        };
        auto step = [&](const std::function<void()> &input) {
            input();
            ticks(12);
            t.frames << m_window->windowHandle()->screen()->grabWindow(m_window->winId()).toImage();
            t.files << allFiles(*m_fx);
        };
        auto tapAt = [&](QPoint p) {
            step([&] { press(p); });
            step([&] { release(p); });
        };
        ticks(3);
        // The opening touch held and moved, then released.
        step([&] { press(QPoint(500, 400)); });
        step([&] { QTest::touchEvent(m_window.get(), m_device).move(0, QPoint(530, 420), widget()); });
        step([&] { release(QPoint(530, 420)); });
        const int xs[3] = {192, 960, 1728};
        const int ys[3] = {108, 540, 972};
        for (int n = 0; n < 9; ++n) {
            const QPoint p(xs[n / 3] + n, ys[n % 3] - 2 * n);
            if (n == 4) {
                // Two fingers, one lifted first.
                step([&] {
                    QTest::touchEvent(m_window.get(), m_device).press(0, p, widget()).press(1, QPoint(1500, 300), widget());
                });
                step([&] { QTest::touchEvent(m_window.get(), m_device).stationary(0).release(1, QPoint(1500, 300), widget()); });
                step([&] { release(p); });
            } else {
                tapAt(p);
            }
            if (n == 2)
                tapAt(p); // the same spot again counts once
        }
        // The result table, then RETRY and a new opening touch.
        const QPoint retry(1440, 540);
        tapAt(retry);
        tapAt(QPoint(200, 110));
        step([&] { QTest::keyClick(m_window.get(), Qt::Key_Escape); });
        // Idle: nothing more to paint.
        const int beforeIdle = m_window->paintCount();
        ticks(200);
        t.idlePaints = m_window->paintCount() - beforeIdle;
        t.paints = m_window->paintCount() - startPaints;
        t.screenFileWrites = m_window->screenFile().writes();
        m_window.reset();
        return t;
    };

    // A first pass warms the font caches, so both ways draw from the same.
    drive(false);
    const Trace always = drive(true);
    const Trace lazy = drive(false);
    QCOMPARE(lazy.frames.size(), always.frames.size());
    for (int i = 0; i < always.frames.size(); ++i) {
        QVERIFY2(lazy.frames.at(i) == always.frames.at(i), qPrintable(QStringLiteral("frame after step %1").arg(i)));
        QCOMPARE(lazy.files.at(i), always.files.at(i));
    }
    // The run really went through: nine pairs, then RETRY emptied the files.
    bool finished = false;
    for (const QByteArray &f : always.files)
        finished = finished || f.startsWith("192 192 192 960 960 960 1728 1728 1728 |");
    QVERIFY(finished);
    // RETRY opened a new run, whose first target took the last tap.
    QVERIFY(always.files.last().startsWith("192 |108 |200 |110 |"));
    QVERIFY(always.idlePaints == 200);
    QCOMPARE(lazy.idlePaints, 0);
    QVERIFY2(lazy.paints * 3 < always.paints, qPrintable(QStringLiteral("%1 vs %2").arg(lazy.paints).arg(always.paints)));
    QCOMPARE(lazy.screenFileWrites, 1);
}

void TestMainWindow::deferredBackdropMatchesPlainPasses_data()
{
    QTest::addColumn<ScreenMode>("mode");
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QSize>("screen");

    QTest::newRow("run 1920x1080") << ScreenMode::Calibration << SettingsFixture::targetIni(10, 10) << QSize(1920, 1080);
    QTest::newRow("run 1024x768, targets at a fifth") << ScreenMode::Calibration << SettingsFixture::targetIni(5, 5) << QSize(1024, 768);
    QTest::newRow("no target, the notice") << ScreenMode::Calibration << QString() << QSize(1920, 1080);
    QTest::newRow("Y inversion band") << ScreenMode::InvyCheck << SettingsFixture::targetIni(10, 10) << QSize(1920, 1080);
    QTest::newRow("X inversion") << ScreenMode::InvxCheck << SettingsFixture::targetIni(10, 10) << QSize(1280, 800);
}

// The window's tints drawn once per pixel at the end against each pass
// painted over the whole window: the same touches, a frame on every tick,
// every frame and every file the same.
void TestMainWindow::deferredBackdropMatchesPlainPasses()
{
    QFETCH(ScreenMode, mode);
    QFETCH(QString, ini);
    QFETCH(QSize, screen);

    auto drive = [&](bool deferred) {
        QVector<QByteArray> frames;
        QVector<QByteArray> files;
        m_window.reset();
        m_fx.reset();
        m_fx.reset(new SettingsFixture);
        m_fx->useSettings(ini, screen.width(), screen.height());
        TouchStore::instance()->resetForTest();
        paintBackground::instance()->setCalibrationDone(false);
        PaintTest::setDeferredBackdrop(deferred);
        open(mode);
        m_window->setRepaintAlways(true);
        auto step = [&](const std::function<void()> &input) {
            input();
            for (int i = 0; i < 2; ++i) {
                m_window->repaint();
                const QImage img = m_window->windowHandle()->screen()->grabWindow(m_window->winId()).toImage();
                frames << QCryptographicHash::hash(
                    QByteArray::fromRawData(reinterpret_cast<const char *>(img.constBits()), int(img.sizeInBytes())),
                    QCryptographicHash::Sha1);
            }
            files << allFiles(*m_fx);
        };
        auto tapAt = [&](QPoint p) {
            step([&] { press(p); });
            step([&] { release(p); });
        };
        const int W = screen.width(), H = screen.height();
        const int x0 = W / 10, y0 = H / 10;
        step([] {});
        step([&] { press(QPoint(W / 3, H / 3)); });
        step([&] { QTest::touchEvent(m_window.get(), m_device).move(0, QPoint(W / 3 + 30, H / 3 + 20), widget()); });
        step([&] { release(QPoint(W / 3 + 30, H / 3 + 20)); });
        const int xs[3] = {x0, W / 2, W - x0};
        const int ys[3] = {y0, H / 2, H - y0};
        for (int n = 0; n < 9; ++n) {
            const QPoint p(xs[n / 3] + n, ys[n % 3] - 2 * n);
            if (n == 4) {
                // Two fingers moving, then lifted one after the other.
                step([&] {
                    QTest::touchEvent(m_window.get(), m_device).press(0, p, widget()).press(1, QPoint(W - 300, 300), widget());
                });
                step([&] {
                    QTest::touchEvent(m_window.get(), m_device).move(0, p + QPoint(40, 25), widget()).move(1, QPoint(W - 350, 330), widget());
                });
                step([&] { QTest::touchEvent(m_window.get(), m_device).stationary(0).release(1, QPoint(W - 350, 330), widget()); });
                step([&] { release(p + QPoint(40, 25)); });
            } else {
                tapAt(p);
            }
        }
        // The result table and the buttons; RETRY, a new run, then EXIT
        // once that one is done too.
        tapAt(QPoint(W * 3 / 4, H / 2));
        tapAt(QPoint(x0 + 1, y0 + 1));
        tapAt(QPoint(W / 2, H / 2));
        tapAt(QPoint(W / 4, H / 2));
        m_window.reset();
        PaintTest::setDeferredBackdrop(true);
        return qMakePair(frames, files);
    };

    // A first pass warms the font caches, so both ways draw from the same.
    drive(true);
    const auto plain = drive(false);
    const auto deferred = drive(true);
    QCOMPARE(deferred.first.size(), plain.first.size());
    for (int i = 0; i < plain.first.size(); ++i)
        QVERIFY2(deferred.first.at(i) == plain.first.at(i), qPrintable(QStringLiteral("frame %1").arg(i)));
    QCOMPARE(deferred.second, plain.second);
}

void TestMainWindow::screenDefinitionWrittenWhenNeeded()
{
    open(ScreenMode::Calibration);
    frames(3);
    QCOMPARE(m_window->screenFile().writes(), 1);
    const QString name = m_fx->path("pattern/OSscreen_DEF.txt");
    QVERIFY(QFile::remove(name));
    frames(1);
    QCOMPARE(m_fx->read("pattern/OSscreen_DEF.txt"), QByteArray("1920 1080\n"));
    m_fx->write("pattern/OSscreen_DEF.txt", "1920 1080\n7");
    frames(1);
    QCOMPARE(m_fx->read("pattern/OSscreen_DEF.txt"), QByteArray("1920 1080\n"));
    m_fx->write("pattern/OSscreen_DEF.txt", "1024 768\n");
    frames(2);
    QCOMPARE(m_fx->read("pattern/OSscreen_DEF.txt"), QByteArray("1920 1080\n"));
    QCOMPARE(m_window->screenFile().writes(), 4);
}

// Without a window manager the window takes its screen's size itself.
void TestMainWindow::fillsItsScreen()
{
    MainWindow w(nullptr, false);
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.geometry(), QGuiApplication::primaryScreen()->geometry());
    QVERIFY(w.isFullScreen());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
