// The calibration window's frame decisions without a window: touches fed
// as the window feeds them, frames run as the window runs them, then the
// point files, the run's flags, what each frame decided to draw, EXIT,
// RETRY, a point taken again, the orientation lines and the verification.
#include "padsim_core/PanelModel.h"
#include "SettingsFixture.h"
#include "tapfit_app/CalibrationFrame.h"
#include "tapfit_base/parameter.h"
#include "tapfit_base/TouchStore.h"
#include "tapfit_screens/OrientationLog.h"
#include "tapfit_screens/paintBackground.h"
#include "tapfit_screens/PaintTest.h"

#include <QTouchEvent>
#include <QtTest>
#include <memory>

class TestCalibrationFrame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void phases_data();
    void phases();
    void buttonsFollowTheFrameStart();
    void retry_data();
    void retry();
    void strayPointRefusesExitUntilTakenAgain();
    void exit_data();
    void exit();
    void touchInsideTheRing_data();
    void touchInsideTheRing();
    void buttonsWhereTheFingerIs_data();
    void buttonsWhereTheFingerIs();
    void orientation_data();
    void orientation();
    void verification_data();
    void verification();
    void strayVerificationTouchAskedAgain_data();
    void strayVerificationTouchAskedAgain();
    void framesOnlyWhenSomethingChanged();
    void scaledScreenTakesDevicePixels_data();
    void scaledScreenTakesDevicePixels();

private:
    void touch(QEvent::Type type, const QVector<QPointF> &points);
    void frames(int n);
    void tap(QPointF p);
    void fullRun(QPointF offset = QPointF(3, -2), int strayTarget = -1);
    TargetSampler &target();
    QByteArray file(const char *name) const { return m_fx->read(QString::fromLatin1(name)); }

    QTouchDevice *m_device = nullptr;
    std::unique_ptr<SettingsFixture> m_fx;
    std::unique_ptr<CalibrationFrame> m_frame;
    int m_exits = 0;
    QVector<int> m_crosses;
    int m_measured = 0;
    QVector<bool> m_closed;
    std::function<void()> m_onExit;
};

void TestCalibrationFrame::initTestCase()
{
    m_device = QTest::createTouchDevice();
}

void TestCalibrationFrame::init()
{
    m_fx.reset(new SettingsFixture);
    m_fx->useSettings(SettingsFixture::targetIni(10, 10), 1920, 1080);
    TouchStore::instance()->resetForTest();
    paintBackground::instance()->setCalibrationDone(false);
    m_exits = 0;
    m_crosses.clear();
    m_measured = 0;
    m_closed.clear();
    m_onExit = nullptr;
    m_frame.reset(new CalibrationFrame);
    CalibrationFrame::Events events;
    events.exitAccepted = [this] {
        ++m_exits;
        if (m_onExit)
            m_onExit();
    };
    events.crossTaken = [this](int k) { m_crosses << k; };
    events.verificationMeasured = [this] { ++m_measured; };
    events.verificationClosed = [this](bool done) { m_closed << done; };
    m_frame->setEvents(events);
    m_frame->setMode(ScreenMode::Calibration);
}

void TestCalibrationFrame::cleanup()
{
    m_frame.reset();
    OrientationLog::select(ScreenMode::Unset);
    m_fx.reset();
}

// Every point of the event in the given state, ids 0, 1, ...
void TestCalibrationFrame::touch(QEvent::Type type, const QVector<QPointF> &points)
{
    const Qt::TouchPointState state = type == QEvent::TouchBegin ? Qt::TouchPointPressed
        : type == QEvent::TouchEnd                                ? Qt::TouchPointReleased
                                                                  : Qt::TouchPointMoved;
    QList<QTouchEvent::TouchPoint> list;
    for (int i = 0; i < points.size(); ++i) {
        QTouchEvent::TouchPoint tp(i);
        tp.setState(state);
        tp.setPos(points.at(i));
        list << tp;
    }
    const QTouchEvent event(type, m_device, Qt::NoModifier, state, list);
    m_frame->touch(event);
}

// As the window's repaint runs them, with nothing drawn in between.
void TestCalibrationFrame::frames(int n)
{
    for (int i = 0; i < n; ++i) {
        m_frame->beginFrame({});
        m_frame->endFrame({});
    }
}

void TestCalibrationFrame::tap(QPointF p)
{
    touch(QEvent::TouchBegin, {p});
    frames(2);
    touch(QEvent::TouchEnd, {p});
    frames(4);
}

// The opening touch, then the nine targets, one of them 300 px off.
void TestCalibrationFrame::fullRun(QPointF offset, int strayTarget)
{
    tap(QPointF(576, 378));
    const double xs[3] = {192, 960, 1728};
    const double ys[3] = {108, 540, 972};
    for (int n = 0; n < 9; ++n)
        tap(QPointF(xs[n / 3], ys[n % 3]) + offset + (n == strayTarget ? QPointF(300, 0) : QPointF()));
}

// The element with the target on the screen; the others keep the default
// centre off it.
TargetSampler &TestCalibrationFrame::target()
{
    auto *test = dynamic_cast<PaintTest *>(m_frame->holder().held());
    return dynamic_cast<paintBackground *>(test->elements().at(2))->sampler();
}

void TestCalibrationFrame::phases_data()
{
    QTest::addColumn<int>("taps");
    QTest::addColumn<bool>("openingText");
    QTest::addColumn<int>("shownTarget"); // in the last frame's marks, 0 none
    QTest::addColumn<bool>("largeNumber");
    QTest::addColumn<int>("remaining");
    QTest::addColumn<bool>("table");
    QTest::addColumn<QByteArray>("touchX");
    QTest::newRow("before a touch") << 0 << true << 0 << true << 10 << false << QByteArray("<missing>");
    // The number is hidden while the first target waits.
    QTest::newRow("opened") << 1 << false << 1 << false << 9 << false << QByteArray();
    QTest::newRow("target 1 taken") << 2 << false << 2 << true << 8 << false << QByteArray("195 ");
    QTest::newRow("target 4 taken") << 5 << false << 5 << true << 5 << false << QByteArray("195 195 195 963 ");
    QTest::newRow("all taken") << 10 << false << 0 << true << 0 << true
                               << QByteArray("195 195 195 963 963 963 1731 1731 1731 ");
}

void TestCalibrationFrame::phases()
{
    QFETCH(int, taps);
    QFETCH(bool, openingText);
    QFETCH(int, shownTarget);
    QFETCH(bool, largeNumber);
    QFETCH(int, remaining);
    QFETCH(bool, table);
    QFETCH(QByteArray, touchX);

    frames(1);
    if (taps > 0)
        tap(QPointF(576, 378));
    const double xs[3] = {192, 960, 1728};
    const double ys[3] = {108, 540, 972};
    for (int n = 0; n + 1 < taps; ++n)
        tap(QPointF(xs[n / 3] + 3, ys[n % 3] - 2));
    frames(2);

    const TargetSampler::Frame &f = target().frame();
    QCOMPARE(f.openingText, openingText);
    QCOMPARE(f.largeNumber, largeNumber);
    QCOMPARE(f.remaining, remaining);
    QCOMPARE(f.table, table);
    const int shown = f.marks.empty() ? 0 : f.marks.back().target;
    QCOMPARE(shown, shownTarget);
    if (shown) {
        // The target waiting for its touch is lit and named where it is.
        QVERIFY(f.marks.back().highlighted);
        QCOMPARE(QPointF(f.marks.back().targetX, f.marks.back().targetY),
                 QPointF(xs[(shown - 1) / 3], ys[(shown - 1) % 3]));
    }
    QCOMPARE(file("pattern/trainTouchX.txt"), touchX);
    QCOMPARE(paintBackground::instance()->calibrationDone(), table);
    if (table) {
        QCOMPARE(file("pattern/trainTargetY.txt"), QByteArray("108 540 972 108 540 972 108 540 972 "));
        QCOMPARE(target().table().rows, 9);
        QCOMPARE(target().errors().errorPx.size(), std::size_t(9));
    }
}

// The frame that takes the last touch sets calibrationDone; its buttons
// were decided before, so they appear one frame later, as the screen
// always showed them.
void TestCalibrationFrame::buttonsFollowTheFrameStart()
{
    auto *test = dynamic_cast<PaintTest *>(m_frame->holder().held());
    QVERIFY(test);
    tap(QPointF(576, 378));
    const double xs[3] = {192, 960, 1728};
    const double ys[3] = {108, 540, 972};
    for (int n = 0; n < 8; ++n)
        tap(QPointF(xs[n / 3] + 3, ys[n % 3] - 2));
    touch(QEvent::TouchBegin, {QPointF(1731, 970)});
    frames(2);
    touch(QEvent::TouchEnd, {QPointF(1731, 970)});
    int frame = 0;
    while (!paintBackground::instance()->calibrationDone() && frame < 10) {
        frames(1);
        ++frame;
        if (!paintBackground::instance()->calibrationDone())
            QVERIFY(!test->buttonsShown());
    }
    QVERIFY(paintBackground::instance()->calibrationDone());
    QVERIFY(!test->buttonsShown());
    frames(1);
    QVERIFY(test->buttonsShown());
}

void TestCalibrationFrame::retry_data()
{
    QTest::addColumn<int>("targetsFirst");
    QTest::addColumn<int>("remaining");
    QTest::addColumn<QByteArray>("touchX");
    // RETRY empties the files; its own touch opens the new run.
    QTest::newRow("on the table") << 9 << 9 << QByteArray();
    // During a run the square is an ordinary touch, taken for target 2.
    QTest::newRow("during the run") << 1 << 7 << QByteArray("195 1440 ");
}

void TestCalibrationFrame::retry()
{
    QFETCH(int, targetsFirst);
    QFETCH(int, remaining);
    QFETCH(QByteArray, touchX);

    tap(QPointF(576, 378));
    const double xs[3] = {192, 960, 1728};
    const double ys[3] = {108, 540, 972};
    for (int n = 0; n < targetsFirst; ++n)
        tap(QPointF(xs[n / 3] + 3, ys[n % 3] - 2));
    frames(2);
    paintBackground::instance()->setOutlierText(QStringLiteral("stale"));
    tap(QPointF(1440, 540));
    QCOMPARE(target().run().remaining(), remaining);
    QCOMPARE(file("pattern/trainTouchX.txt"), touchX);
    QVERIFY(!paintBackground::instance()->calibrationDone());
    if (targetsFirst == 9)
        QCOMPARE(paintBackground::instance()->outlierText(), QString());
}

// A stray pair: EXIT sends nothing and says so; touching its row lights the
// target again, the next touch replaces that pair in all four files, and
// EXIT then goes through.
void TestCalibrationFrame::strayPointRefusesExitUntilTakenAgain()
{
    fullRun(QPointF(3, -2), 4);
    frames(2);
    QVERIFY(paintBackground::instance()->outlierText().startsWith(QLatin1String("Point 5 is ")));
    QCOMPARE(file("pattern/trainTouchX.txt"), QByteArray("195 195 195 963 1263 963 1731 1731 1731 "));

    touch(QEvent::TouchBegin, {QPointF(480, 540)});
    frames(2);
    QCOMPARE(m_exits, 0);
    QVERIFY(paintBackground::instance()->exitRefused());
    QVERIFY(TouchStore::instance()->points().isEmpty());
    QVERIFY(target().frame().exitRefused);
    QCOMPARE(target().frame().outlierLine, paintBackground::instance()->outlierText());

    // Row 5 of the table.
    tap(QPointF(700, 6.7 * 1920 / 30));
    QCOMPARE(target().run().retake(), 5);
    QVERIFY(!paintBackground::instance()->calibrationDone());
    QVERIFY(!paintBackground::instance()->exitRefused());
    QCOMPARE(target().frame().marks.back().target, 5);

    tap(QPointF(961, 541));
    frames(2);
    QCOMPARE(file("pattern/trainTouchX.txt"), QByteArray("195 195 195 963 961 963 1731 1731 1731 "));
    QCOMPARE(file("pattern/trainTouchY.txt"), QByteArray("106 538 970 106 541 970 106 538 970 "));
    QCOMPARE(file("pattern/trainTargetX.txt"), QByteArray("192 192 192 960 960 960 1728 1728 1728 "));
    QVERIFY(paintBackground::instance()->calibrationDone());
    QCOMPARE(paintBackground::instance()->outlierText(), QString());

    touch(QEvent::TouchBegin, {QPointF(480, 540)});
    frames(1);
    QCOMPARE(m_exits, 1);
}

void TestCalibrationFrame::exit_data()
{
    QTest::addColumn<bool>("finished");
    QTest::addColumn<QVector<QPointF>>("touches");
    QTest::addColumn<bool>("toVerification"); // the write-back succeeds
    QTest::addColumn<int>("exits");
    // Where the finger is; the touch arrives where the run's touches did,
    // (3, -2) off, and the fit of the run's pairs puts it back.
    QTest::newRow("centre") << true << QVector<QPointF>{{480, 540}} << false << 1;
    QTest::newRow("inside corner") << true << QVector<QPointF>{{529.9, 589.9}} << false << 1;
    QTest::newRow("just beyond x = W/4+50") << true << QVector<QPointF>{{530.1, 540}} << false << 0;
    QTest::newRow("just above y = H/2-50") << true << QVector<QPointF>{{480, 489.9}} << false << 0;
    QTest::newRow("run going on") << false << QVector<QPointF>{{480, 540}} << false << 0;
    QTest::newRow("two fingers") << true << QVector<QPointF>{{470, 530}, {490, 550}} << false << 2;
    // The first write-back leaves for the verification: the second finger
    // finds no finished run.
    QTest::newRow("two fingers, written") << true << QVector<QPointF>{{470, 530}, {490, 550}} << true << 1;
}

void TestCalibrationFrame::exit()
{
    QFETCH(bool, finished);
    QFETCH(QVector<QPointF>, touches);
    QFETCH(bool, toVerification);
    QFETCH(int, exits);

    if (finished)
        fullRun();
    else
        tap(QPointF(300, 300));
    frames(2);
    if (toVerification) {
        m_onExit = [this] {
            paintBackground::instance()->setCalibrationDone(false);
            m_frame->startVerification(4, 0);
        };
    }
    if (finished) {
        for (QPointF &p : touches)
            p += QPointF(3, -2);
    }
    touch(QEvent::TouchBegin, touches);
    frames(1);
    QCOMPARE(m_exits, exits);
    QCOMPARE(TouchStore::instance()->points().isEmpty(), exits > 0);
    QCOMPARE(m_frame->mode(), toVerification ? ScreenMode::Verification : ScreenMode::Calibration);
    // Nothing on the table changed.
    if (finished)
        QCOMPARE(file("pattern/trainTouchX.txt"), QByteArray("195 195 195 963 963 963 1731 1731 1731 "));
}

// With no OUTLIER_PX the limit is the target ring (27 px at 1080 lines): a
// touch inside it is never red; beyond half of it the row is amber and
// EXIT still sends.
void TestCalibrationFrame::touchInsideTheRing_data()
{
    QTest::addColumn<QPointF>("off"); // target 5's touch, besides the run's (3, -2)
    QTest::addColumn<bool>("near");
    QTest::addColumn<bool>("red");
    QTest::newRow("10 px") << QPointF(10, 0) << false << false;
    QTest::newRow("24 px, on the ring") << QPointF(0, 24) << true << false;
    QTest::newRow("40 px, outside") << QPointF(40, 0) << false << true;
}

void TestCalibrationFrame::touchInsideTheRing()
{
    QFETCH(QPointF, off);
    QFETCH(bool, near);
    QFETCH(bool, red);
    QCOMPARE(parameter::instance()->outlierPx(), 27.0);
    tap(QPointF(576, 378));
    const double xs[3] = {192, 960, 1728};
    const double ys[3] = {108, 540, 972};
    for (int n = 0; n < 9; ++n)
        tap(QPointF(xs[n / 3], ys[n % 3]) + QPointF(3, -2) + (n == 4 ? off : QPointF()));
    frames(2);
    QCOMPARE(target().errors().near, near ? std::vector<int>{4} : std::vector<int>{});
    QCOMPARE(target().errors().outliers, red ? std::vector<int>{4} : std::vector<int>{});
    QCOMPARE(paintBackground::instance()->outlierText().isEmpty(), !red);
    touch(QEvent::TouchBegin, {QPointF(483, 538)});
    frames(1);
    QCOMPARE(m_exits, red ? 0 : 1);
    QCOMPARE(paintBackground::instance()->exitRefused(), red);
}

// Until the calibration is written the controller reports raw touches: a
// finger on a button arrives where the panel puts it. Once the nine pairs
// are in, a touch is placed through their fit before EXIT, RETRY and the
// rows see it; the pairs keep the raw touch.
void TestCalibrationFrame::buttonsWhereTheFingerIs_data()
{
    QTest::addColumn<double>("scaleX");
    QTest::addColumn<double>("scaleY");
    QTest::addColumn<double>("offsetX");
    QTest::addColumn<double>("offsetY");
    QTest::addColumn<double>("p1");
    QTest::addColumn<double>("p2");
    QTest::addColumn<double>("exitShiftX"); // where a finger on EXIT's centre arrives, roughly
    QTest::addColumn<QString>("action");

    for (const char *action : {"exit", "retry", "row"}) {
        // The demo's panel: EXIT's centre arrives about 70 px to its right.
        QTest::addRow("demo panel, %s", action) << 0.9 << 1.04 << 300.0 << -120.0 << 0.00002 << 0.00001 << 70.0
                                                << QString::fromLatin1(action);
        QTest::addRow("85 px left, %s", action) << 0.95 << 1.02 << -130.0 << -41.0 << 0.0 << 0.0 << -85.0
                                                << QString::fromLatin1(action);
    }
}

void TestCalibrationFrame::buttonsWhereTheFingerIs()
{
    QFETCH(double, scaleX);
    QFETCH(double, scaleY);
    QFETCH(double, offsetX);
    QFETCH(double, offsetY);
    QFETCH(double, p1);
    QFETCH(double, p2);
    QFETCH(double, exitShiftX);
    QFETCH(QString, action);

    padsim::PanelModel panel(1920, 1080);
    padsim::PanelSettings s;
    s.scaleX = scaleX;
    s.scaleY = scaleY;
    s.offsetX = offsetX;
    s.offsetY = offsetY;
    s.p1 = p1;
    s.p2 = p2;
    panel.setSettings(s);
    const auto raw = [&panel](double x, double y) {
        const padsim::Point p = panel.report(x, y, padsim::OrientationFlags(), nullptr).raw;
        return QPointF(p.x, p.y);
    };
    const QPointF exitRaw = raw(480, 540);
    QVERIFY2(qAbs(exitRaw.x() - 480 - exitShiftX) < 8, qPrintable(QString::number(exitRaw.x())));

    tap(raw(576, 378));
    const double xs[3] = {192, 960, 1728};
    const double ys[3] = {108, 540, 972};
    for (int n = 0; n < 9; ++n)
        tap(raw(xs[n / 3], ys[n % 3]));
    frames(2);
    QVERIFY(target().frame().table);
    QCOMPARE(paintBackground::instance()->outlierText(), QString());
    const QByteArray touchX = file("pattern/trainTouchX.txt");
    QCOMPARE(touchX.split(' ').value(4).toInt(), int(raw(960, 540).x()));

    // A touch at the drawn centre is a finger well off the button.
    tap(QPointF(480, 540));
    QCOMPARE(m_exits, 0);

    if (action == QLatin1String("exit")) {
        touch(QEvent::TouchBegin, {exitRaw});
        frames(1);
        QCOMPARE(m_exits, 1);
    } else if (action == QLatin1String("retry")) {
        tap(raw(1440, 540));
        // RETRY's touch opens the new run.
        QCOMPARE(target().run().remaining(), 9);
        QCOMPARE(file("pattern/trainTouchX.txt"), QByteArray());
        QVERIFY(!paintBackground::instance()->calibrationDone());
    } else {
        // On the text of row 5.
        tap(raw(800, 7 * 1920 / 30 - 10));
        QCOMPARE(target().run().retake(), 5);
        QCOMPARE(file("pattern/trainTouchX.txt"), touchX);
        tap(raw(960, 540) + QPointF(1, 0));
        frames(2);
        QCOMPARE(file("pattern/trainTouchX.txt").split(' ').value(4).toInt(), int(raw(960, 540).x() + 1));
        QVERIFY(paintBackground::instance()->calibrationDone());
        touch(QEvent::TouchBegin, {exitRaw});
        frames(1);
        QCOMPARE(m_exits, 1);
    }
}

void TestCalibrationFrame::orientation_data()
{
    QTest::addColumn<ScreenMode>("mode");
    QTest::addColumn<QVector<QPointF>>("touches");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("line");
    QTest::newRow("swap centre") << ScreenMode::SwapCheck << QVector<QPointF>{{960, 540}} << "COA.txt" << "swap=1";
    QTest::newRow("swap W/3") << ScreenMode::SwapCheck << QVector<QPointF>{{640, 540}} << "COA.txt" << "swap=0";
    QTest::newRow("swap two fingers") << ScreenMode::SwapCheck << QVector<QPointF>{{48, 540}, {1000, 100}}
                                      << "COA.txt" << "swap=1";
    QTest::newRow("invx W-1") << ScreenMode::InvxCheck << QVector<QPointF>{{1919, 540}} << "INVX.txt" << "invx=1";
    QTest::newRow("invx left") << ScreenMode::InvxCheck << QVector<QPointF>{{600, 300}} << "INVX.txt" << "invx=0";
    QTest::newRow("invy top") << ScreenMode::InvyCheck << QVector<QPointF>{{960, 180}} << "INVY.txt" << "invy=1";
    QTest::newRow("invy W/6") << ScreenMode::InvyCheck << QVector<QPointF>{{320, 180}} << "INVY.txt" << "invy=0";
}

void TestCalibrationFrame::orientation()
{
    QFETCH(ScreenMode, mode);
    QFETCH(QVector<QPointF>, touches);
    QFETCH(QString, file);
    QFETCH(QString, line);

    m_frame->setMode(mode);
    frames(3);
    // Nothing before the first touch event.
    QCOMPARE(m_fx->read(file), QByteArray());
    touch(QEvent::TouchBegin, touches);
    frames(2);
    touch(QEvent::TouchEnd, touches);
    frames(3);
    // One line per frame, each telling where the last touch was.
    QCOMPARE(m_fx->read(file), (line + '\n').repeated(5).toLatin1());
    // Once the points are emptied the check says 0.
    m_frame->escape();
    frames(1);
    QVERIFY(m_fx->read(file).endsWith((line.left(5) + "0\n").toLatin1()));
    // The checks write no point files.
    QCOMPARE(m_fx->read(QStringLiteral("pattern/trainTargetX.txt")), QByteArray("<missing>"));
}

void TestCalibrationFrame::verification_data()
{
    QTest::addColumn<QPointF>("button");
    QTest::addColumn<bool>("done");
    QTest::newRow("DONE") << QPointF(480, 540) << true;
    QTest::newRow("RETRY") << QPointF(1440, 540) << false;
}

// Five crosses, one release each; the release of the touch that was on
// the screen before (EXIT's) does not count.
void TestCalibrationFrame::verification()
{
    QFETCH(QPointF, button);
    QFETCH(bool, done);

    touch(QEvent::TouchBegin, {QPointF(480, 540)});
    m_frame->startVerification(4, 0.25);
    frames(1);
    touch(QEvent::TouchEnd, {QPointF(480, 540)});
    frames(2);
    QCOMPARE(m_frame->verification().current(), 0);

    const QPointF crosses[5] = {{576, 270}, {1344, 270}, {960, 540}, {576, 810}, {1344, 810}};
    for (const QPointF &c : crosses)
        tap(c + QPointF(1, 2));
    QCOMPARE(m_crosses, (QVector<int>{0, 1, 2, 3, 4}));
    QCOMPARE(m_measured, 1);
    QVERIFY(m_frame->verification().done());
    QVERIFY(m_frame->verification().result().pass);
    QVERIFY(m_closed.isEmpty());

    tap(button);
    QCOMPARE(m_closed, QVector<bool>{done});
    // Ready for another check; the touch is used up.
    QCOMPARE(m_frame->verification().current(), 0);
    QVERIFY(TouchStore::instance()->points().isEmpty());
    QCOMPARE(m_measured, 1);
}

void TestCalibrationFrame::strayVerificationTouchAskedAgain_data()
{
    QTest::addColumn<QPointF>("stray");
    QTest::addColumn<bool>("repeated"); // the same far place touched again
    QTest::newRow("1300 px off, then the cross") << QPointF(1300, 0) << false;
    QTest::newRow("60 px off, then the cross") << QPointF(60, 0) << false;
    // The calibration puts the cross there: a FAIL, not a stray.
    QTest::newRow("80 px off twice") << QPointF(0, 80) << true;
}

// A touch far from the cross (beyond a few times the pass limit and the
// cross's arms) is asked again and not counted, so no later check shifts.
void TestCalibrationFrame::strayVerificationTouchAskedAgain()
{
    QFETCH(QPointF, stray);
    QFETCH(bool, repeated);

    m_frame->startVerification(4, 0);
    frames(1);
    QCOMPARE(m_frame->verification().strayPx(), 54.0);
    const QPointF crosses[5] = {{576, 270}, {1344, 270}, {960, 540}, {576, 810}, {1344, 810}};
    for (int k = 0; k < 5; ++k) {
        if (k == 2) {
            tap(crosses[k] + stray);
            QCOMPARE(m_crosses.size(), 2);
            QCOMPARE(m_frame->verification().current(), 2);
            QCOMPARE(m_frame->verification().strays(), 1);
            QCOMPARE(m_frame->verification().strayDistance(), std::hypot(stray.x(), stray.y()));
            if (repeated) {
                tap(crosses[k] + stray + QPointF(2, 1));
                QCOMPARE(m_crosses.size(), 3);
                continue;
            }
        }
        tap(crosses[k] + QPointF(1, 2));
    }
    QCOMPARE(m_crosses, (QVector<int>{0, 1, 2, 3, 4}));
    QCOMPARE(m_measured, 1);
    const calreport::Verification &v = m_frame->verification().result();
    QCOMPARE(v.pass, !repeated);
    for (int k = 0; k < 5; ++k)
        QCOMPARE(QPointF(v.checks[std::size_t(k)].crossX, v.checks[std::size_t(k)].crossY), crosses[k]);
    QVERIFY(repeated ? v.worstPx > 80 : v.worstPx < 3);
    QVERIFY(calreport::checksAligned(v, nullptr));
}

// A frame is asked for after an input or while the screen's state moves;
// an idle screen asks for none, until the point files under its result
// table change. The screen definition is written once.
void TestCalibrationFrame::framesOnlyWhenSomethingChanged()
{
    QVERIFY(m_frame->wantsFrame());
    frames(1);
    QVERIFY(!m_frame->wantsFrame());
    touch(QEvent::TouchBegin, {QPointF(300, 300)});
    QVERIFY(m_frame->wantsFrame());
    // While the opening touch is held, each frame opens the point files
    // afresh: frames go on.
    frames(15);
    QVERIFY(m_frame->wantsFrame());
    touch(QEvent::TouchEnd, {QPointF(300, 300)});
    // Target 1 waits; its frames repeat themselves and stop.
    int n = 0;
    while (m_frame->wantsFrame() && n < 20) {
        frames(1);
        ++n;
    }
    QVERIFY2(n < 20, "target 1 never came to rest");
    QCOMPARE(target().frame().marks.back().target, 1);

    fullRun();
    while (m_frame->wantsFrame() && n < 100) {
        frames(1);
        ++n;
    }
    QVERIFY(!m_frame->wantsFrame());
    QVERIFY(target().frame().table);
    // Someone edits a point file under the table.
    m_fx->write(QStringLiteral("pattern/trainTouchX.txt"), "1 2 3 4 5 6 7 8 9 10 ");
    QVERIFY(m_frame->wantsFrame());
    frames(1);
    QCOMPARE(target().table().values[2][9], 10.0);
    QCOMPARE(m_frame->screenFile().writes(), 1);
    QCOMPARE(file("pattern/OSscreen_DEF.txt"), QByteArray("1920 1080\n"));
}

void TestCalibrationFrame::scaledScreenTakesDevicePixels_data()
{
    QTest::addColumn<double>("ratio");
    QTest::newRow("200 %") << 2.0;
    QTest::newRow("150 %") << 1.5;
}

// A 1920 x 1080 screen at a scale factor: Qt gives the touches in logical
// pixels, between the screen's own. The screen definition, the targets and
// the touches in the point files are the screen's device pixels, and EXIT
// keeps its drawn size, 100 logical pixels square.
void TestCalibrationFrame::scaledScreenTakesDevicePixels()
{
    QFETCH(double, ratio);
    parameter::instance()->setScreenSize(1920 / ratio, 1080 / ratio, ratio);
    m_frame->setMode(ScreenMode::Calibration);
    QCOMPARE(parameter::instance()->screenW(), 1920.0);
    const auto logical = [ratio](double x, double y) { return QPointF(x / ratio, y / ratio); };

    tap(logical(576, 378));
    const double xs[3] = {192, 960, 1728};
    const double ys[3] = {108, 540, 972};
    // (3, -2) device pixels off each target: halves at 200 %, thirds at 150 %.
    for (int n = 0; n < 9; ++n)
        tap(logical(xs[n / 3] + 3, ys[n % 3] - 2));
    frames(2);
    QCOMPARE(file("pattern/OSscreen_DEF.txt"), QByteArray("1920 1080\n"));
    QCOMPARE(file("pattern/trainTargetX.txt"), QByteArray("192 192 192 960 960 960 1728 1728 1728 "));
    QCOMPARE(file("pattern/trainTargetY.txt"), QByteArray("108 540 972 108 540 972 108 540 972 "));
    QCOMPARE(file("pattern/trainTouchX.txt"), QByteArray("195 195 195 963 963 963 1731 1731 1731 "));
    QCOMPARE(file("pattern/trainTouchY.txt"), QByteArray("106 538 970 106 538 970 106 538 970 "));
    QVERIFY(paintBackground::instance()->calibrationDone());
    // Named in the caption as taken.
    QCOMPARE(target().table().values[2][0], 195.0);

    // EXIT through the fit of the pairs, which puts a touch back by (-3, 2):
    // one device pixel beyond its edge, then one inside.
    const double edge = 480 + 50 * ratio;
    touch(QEvent::TouchBegin, {logical(edge + 1 + 3, 540 - 2)});
    frames(2);
    QCOMPARE(m_exits, 0);
    touch(QEvent::TouchEnd, {logical(edge + 1 + 3, 540 - 2)});
    frames(2);
    touch(QEvent::TouchBegin, {logical(edge - 1 + 3, 540 - 2)});
    frames(1);
    QCOMPARE(m_exits, 1);
}

QTEST_MAIN(TestCalibrationFrame)
#include "tst_calibrationframe.moc"
