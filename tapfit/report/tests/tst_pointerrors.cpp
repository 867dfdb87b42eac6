// Leave-one-out errors of the nine pairs: a stray touch shows on its row.
#include "tapfit_report/PointErrors.h"

#include <QtTest>

#include <cmath>

namespace {

// Nine targets on a 1920x1080 screen, touched on a panel that scales,
// shifts and tilts a little (what the solver is for).
std::vector<calreport::PointPair> cleanRun()
{
    std::vector<calreport::PointPair> pairs;
    const int xs[3] = {192, 960, 1728};
    const int ys[3] = {108, 540, 972};
    for (int n = 0; n < 9; ++n) {
        const double x = xs[n / 3], y = ys[n % 3];
        const double d = 1 + 0.00002 * x - 0.00001 * y;
        calreport::PointPair p;
        p.targetX = x;
        p.targetY = y;
        p.touchX = std::trunc((0.96 * x + 0.01 * y + 25) / d);
        p.touchY = std::trunc((0.02 * x + 1.03 * y - 14) / d);
        pairs.push_back(p);
    }
    return pairs;
}

} // namespace

class TestPointErrors : public QObject
{
    Q_OBJECT

private slots:
    void cleanRunHasNoOutlier()
    {
        const calreport::PointErrors e = calreport::leaveOneOutErrors(cleanRun(), 1920, 1080, 20);
        QCOMPARE(int(e.errorPx.size()), 9);
        for (double err : e.errorPx)
            QVERIFY2(err < 2.0, qPrintable(QString::number(err)));
        QCOMPARE(e.worstOutlier, -1);
        QVERIFY(e.outliers.empty());
        QCOMPARE(calreport::outlierLine(e), std::string());
    }

    void strayTouchIsNamed_data()
    {
        QTest::addColumn<int>("point");
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::newRow("centre 570 px") << 4 << 570.0 << 0.0;
        QTest::newRow("corner 300 px") << 0 << 0.0 << 300.0;
        QTest::newRow("last 60 px") << 8 << -42.0 << -42.0;
    }

    void strayTouchIsNamed()
    {
        QFETCH(int, point);
        QFETCH(double, dx);
        QFETCH(double, dy);
        std::vector<calreport::PointPair> pairs = cleanRun();
        pairs[point].touchX += dx;
        pairs[point].touchY += dy;
        const calreport::PointErrors e = calreport::leaveOneOutErrors(pairs, 1920, 1080, 20);
        QCOMPARE(e.worstOutlier, point);
        // Only that one: the others, measured without it, fit.
        QCOMPARE(e.outliers, std::vector<int>{point});
        for (int i = 0; i < 9; ++i)
            QVERIFY2(i == point || e.errorPx[std::size_t(i)] < 2.0, qPrintable(QString::number(e.errorPx[std::size_t(i)])));
        // The fit of the other eight is clean: the error is about the stray distance.
        QVERIFY2(e.errorPx[point] > 0.8 * std::hypot(dx, dy), qPrintable(QString::number(e.errorPx[point])));
        const std::string line = calreport::outlierLine(e);
        QVERIFY2(QString::fromStdString(line).startsWith(QString("Point %1 is ").arg(point + 1)), line.c_str());
        QVERIFY2(QString::fromStdString(line).endsWith(" px off the others: touch its row to take it again"), line.c_str());

        // 0 turns the check off; the errors stay.
        const calreport::PointErrors off = calreport::leaveOneOutErrors(pairs, 1920, 1080, 0);
        QCOMPARE(off.worstOutlier, -1);
        QCOMPARE(off.errorPx[point], e.errorPx[point]);
    }

    // Two stray touches: both named, the rest clean.
    void twoStrayTouches()
    {
        std::vector<calreport::PointPair> pairs = cleanRun();
        pairs[1].touchX += 200;
        pairs[7].touchY -= 150;
        const calreport::PointErrors e = calreport::leaveOneOutErrors(pairs, 1920, 1080, 20);
        QVERIFY2(e.outliers == (std::vector<int>{1, 7}), qPrintable(QString("%1 named, errors %2 %3 %4").arg(e.outliers.size()).arg(e.errorPx[0]).arg(e.errorPx[1]).arg(e.errorPx[7])));
    }

    // With the limit at the target ring's radius (27 px at 1080 lines): a
    // touch inside the ring is never red; beyond half of it the row is
    // amber (near) and blocks nothing.
    void insideTheRingIsNeverRed_data()
    {
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::addColumn<bool>("near");
        QTest::addColumn<bool>("off");
        QTest::newRow("10 px: plain") << 10.0 << 0.0 << false << false;
        QTest::newRow("24 px, on the ring: amber") << 0.0 << 24.0 << true << false;
        QTest::newRow("17 x 17 px: amber") << 17.0 << -17.0 << true << false;
        QTest::newRow("40 px, outside: red") << 40.0 << 0.0 << false << true;
    }

    void insideTheRingIsNeverRed()
    {
        QFETCH(double, dx);
        QFETCH(double, dy);
        QFETCH(bool, near);
        QFETCH(bool, off);
        const double ring = 1080.0 / 40;
        std::vector<calreport::PointPair> pairs = cleanRun();
        pairs[4].touchX += dx;
        pairs[4].touchY += dy;
        const calreport::PointErrors e = calreport::leaveOneOutErrors(pairs, 1920, 1080, ring);
        QCOMPARE(e.outliers, off ? std::vector<int>{4} : std::vector<int>{});
        QCOMPARE(e.near, near ? std::vector<int>{4} : std::vector<int>{});
        QCOMPARE(calreport::outlierLine(e).empty(), !off);
    }

    // The fit of the pairs places a touch where the finger was; a pair found
    // off is left out of it.
    void mappingPlacesTouches_data()
    {
        QTest::addColumn<int>("stray");
        QTest::newRow("clean run") << -1;
        QTest::newRow("point 5 570 px off") << 4;
    }

    void mappingPlacesTouches()
    {
        QFETCH(int, stray);
        std::vector<calreport::PointPair> pairs = cleanRun();
        if (stray >= 0)
            pairs[std::size_t(stray)].touchX += 570;
        const calreport::PointErrors e = calreport::leaveOneOutErrors(pairs, 1920, 1080, 27);
        const calreport::TouchMapping m = calreport::touchMapping(pairs, e, 1920, 1080);
        QVERIFY(m.valid);
        // Touches of fingers at EXIT's and RETRY's centres on the same panel.
        for (const QPointF finger : {QPointF(480, 540), QPointF(1440, 540), QPointF(800, 438)}) {
            const double d = 1 + 0.00002 * finger.x() - 0.00001 * finger.y();
            double x = (0.96 * finger.x() + 0.01 * finger.y() + 25) / d;
            double y = (0.02 * finger.x() + 1.03 * finger.y() - 14) / d;
            QVERIFY(m.map(x, y));
            QVERIFY2(std::hypot(x - finger.x(), y - finger.y()) < 2.0, qPrintable(QString("%1 %2").arg(x).arg(y)));
        }
        // No pairs, no mapping.
        QVERIFY(!calreport::touchMapping({}, calreport::PointErrors(), 1920, 1080).valid);
    }

    void noFitWithoutEnoughPairs()
    {
        std::vector<calreport::PointPair> pairs = cleanRun();
        pairs.resize(4);
        // Three pairs cannot be fitted: no value, and each counts as off.
        const calreport::PointErrors e = calreport::leaveOneOutErrors(pairs, 1920, 1080, 20);
        QCOMPARE(e.outliers, (std::vector<int>{0, 1, 2, 3}));
        QVERIFY(std::isnan(e.errorPx[0]));
        QVERIFY(QString::fromStdString(calreport::outlierLine(e)).contains("does not fit"));
    }
};

QTEST_APPLESS_MAIN(TestPointErrors)
#include "tst_pointerrors.moc"
