// Leave-one-out errors of the nine pairs: a stray touch shows on its row.
#include "PointErrors.h"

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
