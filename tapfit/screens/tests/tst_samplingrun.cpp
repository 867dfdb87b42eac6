// The calibration run on its own: phases, acceptance, RETRY, geometry.
#include "tapfit_screens/CheckRegion.h"
#include "tapfit_screens/SamplingRun.h"
#include "tapfit_screens/TargetGeometry.h"

#include <QPointF>
#include <QVector>
#include <QtTest>

namespace {

// Of the type values these tests pass, 196 alone makes a touch count; 194 and 195 can repeat for
// many repaints without one being taken.
constexpr int kBegin = 194;
constexpr int kEnd = 196;

// Replays what the target element does on each repaint, without drawing.
struct Driver
{
    SamplingRun run;
    double W = 1920;
    double H = 1080;
    // Centre of target 1, from which the other eight follow: target 9 is its mirror image at 1920
    // - 192 = 1728 and 1080 - 108 = 972.
    double x0 = 192;
    double y0 = 108;
    QVector<QVector<int>> pairs;
    // These add up flags per point and repaint, so the tests ask for at least one and not for an
    // exact number.
    int opens = 0;
    int finishes = 0;
    int retries = 0;

    explicit Driver(int count = 10) : run(count) {}

    // The order matters. A RETRY hit restarts the run before advance(), so the same touch already
    // belongs to the new run. The target position is handed over after advance(), so a touch is
    // judged against the position set by an earlier repaint.
    void frame(const QVector<QPointF> &points, int type)
    {
        run.beginFrame();
        for (const QPointF &p : points) {
            if (run.retryHit(p.x(), p.y(), W, H)) {
                ++retries;
                // The new run keeps the touch count of the one before.
                run.restart(run.count());
            }
            const SamplingRun::Step s = run.advance(p.x(), p.y(), type, W, H);
            opens += s.openFiles;
            finishes += s.finish;
            if (s.writePair)
                pairs.append({s.pair[0], s.pair[1], s.pair[2], s.pair[3]});
            if (run.showsTarget()) {
                const auto spot = TargetGeometry::target(run.currentTarget(), x0, y0, W, H);
                run.setTargetPosition(float(spot.x), float(spot.y));
            }
        }
    }
    void frames(const QVector<QPointF> &points, int type, int n)
    {
        for (int i = 0; i < n; ++i)
            frame(points, type);
    }
    // Press, hold for a few repaints, release; the release stays in the
    // store for the following repaints.
    void tap(QPointF p)
    {
        frames({p}, kBegin, 2);
        // All four repaints show the same release, yet it has to count once. A release at the spot
        // of the last one taken is not a new touch, so consecutive taps must differ in position to
        // be counted.
        frames({p}, kEnd, 4);
    }
};

} // namespace

// Qt Test runs a slot once for each row that its _data partner adds. No run is shared between
// slots or rows, so they do not depend on their order.
class TestSamplingRun : public QObject
{
    Q_OBJECT

private slots:
    void fullRunTakesNinePairs();
    void phases_data();
    void phases();
    void releaseAtSameSpotCountsOnce();
    void onlyReleasesCount();
    void openingTouchOnATarget();
    void offScreenTargetNeverAccepts();
    void highlightAndNumber_data();
    void highlightAndNumber();
    void retry_data();
    void retry();
    void retryIsOrdinaryDuringRun();
    void targetsAndCaptions_data();
    void targetsAndCaptions();
    void checkRegions_data();
    void checkRegions();
};

void TestSamplingRun::fullRunTakesNinePairs()
{
    Driver d;
    d.tap({500, 300});
    QCOMPARE(d.run.remaining(), 9);
    QVERIFY(d.opens >= 1);
    for (int n = 1; n <= 9; ++n) {
        const auto t = TargetGeometry::target(n, d.x0, d.y0, d.W, d.H);
        // The fractions and the opposite signs show how a pair is made whole: 192 + 3.7 gives 195
        // and 108 - 4.2 gives 103, cut off where rounding would give 196 and 104.
        d.tap({t.x + 3.7, t.y - 4.2});
        QCOMPARE(d.run.remaining(), 9 - n);
    }
    // The opening release writes no pair, so ten touches leave nine. A pair holds the target's x
    // and y, then those of the release.
    QCOMPARE(d.pairs.size(), 9);
    QCOMPARE(d.pairs.at(0), (QVector<int>{192, 108, 195, 103}));
    QCOMPARE(d.pairs.at(4), (QVector<int>{960, 540, 963, 535}));
    QCOMPARE(d.pairs.at(8), (QVector<int>{1728, 972, 1731, 967}));
    QCOMPARE(d.run.state(), SamplingRun::State::Finished);
    QVERIFY(d.finishes >= 1);
    QCOMPARE(d.run.currentTarget(), int(SamplingRun::kFinished));
    QVERIFY(d.run.resultTableShown());
}

// How many releases each phase takes: opening, then targets 1..9.
void TestSamplingRun::phases_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QVector<int>>("touches");
    QTest::newRow("10") << 10 << QVector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    QTest::newRow("20") << 20 << QVector<int>{2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    // 25 does not divide by ten phases: each gets 2, and the 5 left over go to the opening and
    // targets 2, 4, 6 and 8.
    QTest::newRow("25") << 25 << QVector<int>{3, 2, 3, 2, 3, 2, 3, 2, 3, 2};
}

void TestSamplingRun::phases()
{
    QFETCH(int, count);
    QFETCH(QVector<int>, touches);

    Driver d(count);
    QVector<int> taken(10, 0);
    // x moves 10 px per tap so that each release is a new spot; a repeated one would leave
    // remaining() unchanged.
    int x = 100;
    for (int i = 0; i < count; ++i) {
        // Phase of this touch: what the run shows when it is released.
        const int phase = d.run.currentTarget();
        const int before = d.run.remaining();
        // Read before the tap, because the tap may already move the run on to the next target.
        // With 20 touches, target 1 is plain at 18 remaining and highlighted at 17, and that tap
        // leads to target 2.
        const bool wasHighlighted = phase >= 1 && d.run.highlighted(phase);
        d.tap({double(x), 200});
        x += 10;
        QCOMPARE(d.run.remaining(), before - 1);
        ++taken[phase];
        // A target is highlighted exactly while its last touch is awaited.
        if (phase >= 1)
            QCOMPARE(wasHighlighted, d.run.currentTarget() != phase);
    }
    QCOMPARE(taken, touches);
    // Only releases on targets are written: with 25 touches the opening takes 3, which leaves 22
    // pairs.
    QCOMPARE(d.pairs.size(), count - touches.at(0));
    QCOMPARE(d.run.state(), SamplingRun::State::Finished);
}

void TestSamplingRun::releaseAtSameSpotCountsOnce()
{
    Driver d;
    d.tap({500, 300});
    d.tap({500, 300}); // same spot as the opening: not a new touch
    QCOMPARE(d.run.remaining(), 9);
    QCOMPARE(d.pairs.size(), 0);
    d.tap({600, 300});
    QCOMPARE(d.run.remaining(), 8);
    // The rule holds for a target's touch as it does for the opening: two more taps at the spot
    // just taken change nothing.
    d.tap({600, 300});
    d.tap({600, 300});
    QCOMPARE(d.run.remaining(), 8);
    QCOMPARE(d.pairs.size(), 1);
    QCOMPARE(d.run.currentTarget(), 2);
}

void TestSamplingRun::onlyReleasesCount()
{
    Driver d;
    d.tap({500, 300});
    // Held and moved, never released.
    d.frames({{700, 400}}, kBegin, 3);
    // Thirteen repaints with the finger down, at two different places, must leave the run
    // untouched, so a new position alone is not enough to count.
    d.frames({{710, 420}}, 195, 10);
    QCOMPARE(d.pairs.size(), 0);
    QCOMPARE(d.run.remaining(), 9);
    // The release position is the one written.
    d.frames({{720, 430}}, kEnd, 3);
    QCOMPARE(d.pairs.size(), 1);
    // The pair has neither the press at (700, 400) nor the move to (710, 420).
    QCOMPARE(d.pairs.at(0), (QVector<int>{192, 108, 720, 430}));
}

void TestSamplingRun::openingTouchOnATarget()
{
    Driver d;
    // This is exactly the centre of target 1. The touch still serves as the opening, so it writes
    // no pair and target 1 stays to be touched.
    d.tap({192, 108});
    QCOMPARE(d.run.remaining(), 9);
    QCOMPARE(d.pairs.size(), 0);
    QCOMPARE(d.run.currentTarget(), 1);
}

void TestSamplingRun::offScreenTargetNeverAccepts()
{
    Driver d;
    // Puts target 1 at (-200, -200), outside the screen, where no touch may be taken for it.
    d.x0 = d.y0 = -200;
    d.tap({500, 300});
    QCOMPARE(d.run.remaining(), 9);
    // Twelve taps, each at a new spot, are more than the nine still due, so a run that accepted
    // them would have finished.
    for (int i = 0; i < 12; ++i)
        d.tap({100.0 + 50 * i, 300});
    QCOMPARE(d.run.remaining(), 9);
    QCOMPARE(d.pairs.size(), 0);
    QCOMPARE(d.run.currentTarget(), 1);
    QVERIFY(!d.run.largeNumberShown());
}

void TestSamplingRun::highlightAndNumber_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("remaining");
    QTest::addColumn<int>("highlighted"); // target, or 0 for none
    QTest::addColumn<bool>("number");
    QTest::newRow("10 opening") << 10 << 10 << 0 << true;
    QTest::newRow("10 target 1") << 10 << 9 << 1 << false;
    QTest::newRow("10 target 5") << 10 << 5 << 5 << true;
    QTest::newRow("10 target 9") << 10 << 1 << 9 << true;
    QTest::newRow("10 done") << 10 << 0 << 0 << true;
    // The number is hidden in the two rows where the opening has just ended: 9 left of 10, and 18
    // left of 20. One touch on target 1 brings it back, as at 17.
    QTest::newRow("20 target 1 first") << 20 << 18 << 0 << false;
    QTest::newRow("20 target 1 last") << 20 << 17 << 1 << true;
    QTest::newRow("25 target 1 last") << 25 << 21 << 1 << true;
    QTest::newRow("25 target 2 first") << 25 << 20 << 0 << true;
    // Of 25, the opening takes 3 and target 1 takes 2, which leaves 20. Target 2 takes 3, at 20,
    // 19 and 18 remaining, so its last touch is awaited at 18.
    QTest::newRow("25 target 2 last") << 25 << 18 << 2 << true;
}

void TestSamplingRun::highlightAndNumber()
{
    QFETCH(int, count);
    QFETCH(int, remaining);
    QFETCH(int, highlighted);
    QFETCH(bool, number);

    Driver d(count);
    int x = 100;
    // The loop ends because each tap lands on a new spot and is taken. The row with 10 of 10
    // remaining makes no tap at all.
    while (d.run.remaining() > remaining) {
        d.tap({double(x), 200});
        x += 10;
    }
    QCOMPARE(d.run.remaining(), remaining);
    // All nine are asked, so a second highlighted target fails too; 0 in the row matches none of
    // them.
    for (int n = 1; n <= 9; ++n)
        QCOMPARE(d.run.highlighted(n), n == highlighted);
    QCOMPARE(d.run.largeNumberShown(), number);
}

void TestSamplingRun::retry_data()
{
    QTest::addColumn<QPointF>("touch");
    QTest::addColumn<bool>("hit");
    // RETRY is centred at 3/4 of the width and half the height and reaches 50 px each way. The
    // edges are outside: 1440 - 50 = 1390 misses and 1390.5 hits.
    QTest::newRow("centre") << QPointF(1440, 540) << true;
    QTest::newRow("just inside left") << QPointF(1390.5, 540) << true;
    QTest::newRow("left edge") << QPointF(1390, 540) << false;
    QTest::newRow("right edge") << QPointF(1490, 540) << false;
    QTest::newRow("top edge") << QPointF(1440, 490) << false;
    QTest::newRow("bottom edge") << QPointF(1440, 590) << false;
    QTest::newRow("just inside bottom") << QPointF(1440, 589) << true;
}

void TestSamplingRun::retry()
{
    QFETCH(QPointF, touch);
    QFETCH(bool, hit);

    Driver d;
    d.tap({500, 300});
    for (int n = 1; n <= 9; ++n)
        d.tap({100.0 + n, 100.0 + n});
    QCOMPARE(d.run.remaining(), 0);
    QCOMPARE(d.run.retryHit(touch.x(), touch.y(), d.W, d.H), hit);

    const int opensBefore = d.opens;
    // A press is enough for RETRY, no release is needed. Beside the button it leaves the finished
    // run as it was.
    d.frames({touch}, kBegin, 2);
    QCOMPARE(d.retries > 0, hit);
    if (!hit) {
        QCOMPARE(d.run.remaining(), 0);
        return;
    }
    // The new run opens fresh files and takes the RETRY touch as its opening.
    QVERIFY(d.opens > opensBefore);
    // Still 10, since the press that restarted the run does not count; its release below becomes
    // the opening.
    QCOMPARE(d.run.remaining(), 10);
    d.frames({touch}, kEnd, 4);
    QCOMPARE(d.run.remaining(), 9);
    QCOMPARE(d.run.currentTarget(), 1);
}

void TestSamplingRun::retryIsOrdinaryDuringRun()
{
    Driver d;
    d.tap({500, 300});
    // The centre of RETRY, touched in the middle of a run: it counts as the touch for target 1 and
    // restarts nothing.
    d.tap({1440, 540});
    QCOMPARE(d.retries, 0);
    QCOMPARE(d.run.remaining(), 8);
    QCOMPARE(d.pairs.size(), 1);
}

void TestSamplingRun::targetsAndCaptions_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QPointF>("spot");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("firstBaseline");
    // 1920 x 1080, centre (192, 108), r = 27.
    QTest::newRow("1") << 1 << QPointF(192, 108) << 192.0 + 81 << 108.0 + 81;
    QTest::newRow("2") << 2 << QPointF(192, 540) << 192.0 + 81 << 540.0 + 81;
    QTest::newRow("3") << 3 << QPointF(192, 972) << 192.0 + 81 << 972.0 - 189;
    QTest::newRow("4") << 4 << QPointF(960, 108) << 960.0 + 81 << 108.0 + 81;
    QTest::newRow("5") << 5 << QPointF(960, 540) << 960.0 + 81 << 540.0 + 81;
    QTest::newRow("6") << 6 << QPointF(960, 972) << 960.0 + 81 << 972.0 - 189;
    QTest::newRow("7") << 7 << QPointF(1728, 108) << 1728.0 - 513 << 108.0 + 81;
    QTest::newRow("8") << 8 << QPointF(1728, 540) << 1728.0 - 513 << 540.0 + 81;
    QTest::newRow("9") << 9 << QPointF(1728, 972) << 1728.0 - 513 << 972.0 - 189;
}

void TestSamplingRun::targetsAndCaptions()
{
    QFETCH(int, n);
    QFETCH(QPointF, spot);
    QFETCH(double, left);
    QFETCH(double, firstBaseline);

    const auto t = TargetGeometry::target(n, 192, 108, 1920, 1080);
    QCOMPARE(QPointF(t.x, t.y), spot);
    const double r = TargetGeometry::radius(1080);
    QCOMPARE(r, 27.0);
    const auto c = TargetGeometry::caption(n, t.x, t.y, r);
    QCOMPARE(c.left, left);
    QCOMPARE(c.baselines[0], firstBaseline);
    QCOMPARE(c.baselines[1], firstBaseline + 2 * r);
    QCOMPARE(c.baselines[2], firstBaseline + 4 * r);
}

void TestSamplingRun::checkRegions_data()
{
    QTest::addColumn<int>("check");
    QTest::addColumn<double>("W");
    QTest::addColumn<double>("H");
    QTest::addColumn<QPointF>("touch");
    QTest::addColumn<bool>("inside");
    // The columns hold plain ints, so the checks are stored as such and cast back in
    // checkRegions().
    const int swap = CheckRegion::Swap, invx = CheckRegion::Invx, invy = CheckRegion::Invy;
    QTest::newRow("swap centre") << swap << 1920.0 << 1080.0 << QPointF(960, 540) << true;
    QTest::newRow("swap left ref") << swap << 1920.0 << 1080.0 << QPointF(48, 540) << false;
    // Limits are exclusive: a third of 1920 is 640, so 640 is outside and 641 inside. Swap takes
    // the middle third over the full height, invx lies in the right third, and invy in the middle
    // third of the top third.
    QTest::newRow("swap W/3") << swap << 1920.0 << 1080.0 << QPointF(640, 540) << false;
    QTest::newRow("swap W/3+1") << swap << 1920.0 << 1080.0 << QPointF(641, 540) << true;
    QTest::newRow("swap 2W/3") << swap << 1920.0 << 1080.0 << QPointF(1280, 540) << false;
    QTest::newRow("swap y=0") << swap << 1920.0 << 1080.0 << QPointF(960, 0) << false;
    QTest::newRow("swap y=H") << swap << 1920.0 << 1080.0 << QPointF(960, 1080) << false;
    QTest::newRow("swap y=H-1") << swap << 1920.0 << 1080.0 << QPointF(960, 1079) << true;
    QTest::newRow("invx W-1") << invx << 1920.0 << 1080.0 << QPointF(1919, 540) << true;
    QTest::newRow("invx 2W/3") << invx << 1920.0 << 1080.0 << QPointF(1280, 540) << false;
    QTest::newRow("invx 2W/3+1") << invx << 1920.0 << 1080.0 << QPointF(1281, 540) << true;
    QTest::newRow("invx W") << invx << 1920.0 << 1080.0 << QPointF(1920, 540) << false;
    QTest::newRow("invx left") << invx << 1920.0 << 1080.0 << QPointF(48, 540) << false;
    QTest::newRow("invy W/2,H/6") << invy << 1920.0 << 1080.0 << QPointF(960, 180) << true;
    QTest::newRow("invy W/2,H/2") << invy << 1920.0 << 1080.0 << QPointF(960, 540) << false;
    QTest::newRow("invy W/6,H/6") << invy << 1920.0 << 1080.0 << QPointF(320, 180) << false;
    QTest::newRow("invy H/3") << invy << 1920.0 << 1080.0 << QPointF(960, 360) << false;
    QTest::newRow("invy H/3-1") << invy << 1920.0 << 1080.0 << QPointF(960, 359) << true;
    // The limits scale with the screen: 800 / 3 is about 266.7, so 267.7 is inside and 266 is not.
    QTest::newRow("800 swap W/3+1") << swap << 800.0 << 600.0 << QPointF(267.7, 300) << true;
    QTest::newRow("800 swap 266") << swap << 800.0 << 600.0 << QPointF(266, 300) << false;
    QTest::newRow("800 invy") << invy << 800.0 << 600.0 << QPointF(400, 100) << true;
}

void TestSamplingRun::checkRegions()
{
    QFETCH(int, check);
    QFETCH(double, W);
    QFETCH(double, H);
    QFETCH(QPointF, touch);
    QFETCH(bool, inside);
    const CheckRegion r = CheckRegion::forCheck(CheckRegion::Check(check), W, H);
    QCOMPARE(r.contains(touch.x(), touch.y()), inside);
}

QTEST_APPLESS_MAIN(TestSamplingRun)
#include "tst_samplingrun.moc"
