// Where a touch is reported: panel distortion, orientation flags and the
// stored calibration.
#include "padsim_core/PanelModel.h"

#include <QtTest>
#include <cmath>

using namespace padsim;

namespace {

// The calibration that undoes a perspective distortion exactly: the
// inverse of its 3x3 matrix, scaled so the last element is 1.
Calibration inverseOf(const PanelSettings &s)
{
    // The distortion as a homogeneous matrix: the first two rows give the scaled and shifted x and
    // y, the last row the denominator p1*x + p2*y + 1.
    const double m[3][3] = {{s.scaleX, 0, s.offsetX}, {0, s.scaleY, s.offsetY}, {s.p1, s.p2, 1}};
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    double inv[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Cyclic indices give each cofactor its sign without a separate factor, and using c
            // for rows and r for columns transposes it, as an inverse needs. For r=0, c=1 this is
            // (p2*offsetX - 1*0) / det.
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inv[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
    // A homogeneous matrix maps points the same after any non-zero scaling, so the last element
    // can be made 1 and left out of the calibration. It equals scaleX*scaleY/det, so both scales
    // must be non-zero.
    const double k = inv[2][2];
    Calibration cal;
    cal.ax = inv[0][0] / k;
    cal.bx = inv[0][1] / k;
    cal.dx = inv[0][2] / k;
    cal.ay = inv[1][0] / k;
    cal.by = inv[1][1] / k;
    cal.dy = inv[1][2] / k;
    cal.r1 = inv[2][0] / k;
    cal.r2 = inv[2][1] / k;
    cal.model = 2;
    return cal;
}

} // namespace

class TestPanelModel : public QObject
{
    Q_OBJECT

private slots:
    void undistortedPanelReportsTruePosition();
    void distortionAndItsCalibration_data();
    void distortionAndItsCalibration();
    void orientationFlagsUndoSensor();
    void noiseIsBoundedAndRepeatable();
    void reportsStayInRange();
};

void TestPanelModel::undistortedPanelReportsTruePosition()
{
    PanelModel panel(1920, 1080);
    for (const auto &p : {Point{0, 0}, Point{960, 540}, Point{1919, 1079}, Point{100, 900}}) {
        const TouchReport r = panel.report(p.x, p.y, {}, nullptr);
        // Whole counts: at most half a count off, under a pixel.
        QVERIFY(std::fabs(r.raw.x - p.x) < 0.5 && std::fabs(r.raw.y - p.y) < 0.5);
        QCOMPARE(r.calibrated.x, r.raw.x);
        // Column 960 gives 2047.5, reported as 2048. One count is 1920/4095, about 0.47 pixel, so
        // rounding moves x by at most 0.24 pixel.
        QCOMPARE(r.rawCounts.x, std::round(p.x * 4095 / 1920));
    }
}

// Qt Test calls this first, then runs distortionAndItsCalibration once per row; column names and
// types must match its QFETCH lines.
void TestPanelModel::distortionAndItsCalibration_data()
{
    QTest::addColumn<double>("sx");
    QTest::addColumn<double>("sy");
    QTest::addColumn<double>("ox");
    QTest::addColumn<double>("oy");
    QTest::addColumn<double>("p1");
    QTest::addColumn<double>("p2");
    // In these three rows the sampled points stay inside the 1024x768 screen after distortion, so
    // the range limit does not cut them off: in the scale row y=80 becomes 80*1.08 - 60 = 26.4.
    QTest::newRow("offset") << 1.0 << 1.0 << 40.0 << -25.0 << 0.0 << 0.0;
    QTest::newRow("scale") << 0.9 << 1.08 << 120.0 << -60.0 << 0.0 << 0.0;
    QTest::newRow("perspective") << 0.95 << 0.97 << 80.0 << 50.0 << 2e-5 << -1.5e-5;
}

void TestPanelModel::distortionAndItsCalibration()
{
    QFETCH(double, sx);
    QFETCH(double, sy);
    QFETCH(double, ox);
    QFETCH(double, oy);
    QFETCH(double, p1);
    QFETCH(double, p2);
    PanelModel panel(1024, 768);
    PanelSettings s;
    s.scaleX = sx;
    s.scaleY = sy;
    s.offsetX = ox;
    s.offsetY = oy;
    s.p1 = p1;
    s.p2 = p2;
    panel.setSettings(s);
    const Calibration cal = inverseOf(s);
    double worstRaw = 0;
    for (double x : {100.0, 512.0, 900.0})
        for (double y : {80.0, 384.0, 700.0}) {
            const TouchReport before = panel.report(x, y, {}, nullptr);
            const TouchReport after = panel.report(x, y, {}, &cal);
            worstRaw = std::max(worstRaw, std::hypot(before.raw.x - x, before.raw.y - y));
            QCOMPARE(after.raw.x, before.raw.x);
            // A count is 0.25 pixel wide here, so a rounded position cannot be expected to come
            // back exactly; one pixel leaves room for that.
            QVERIFY2(std::hypot(after.calibrated.x - x, after.calibrated.y - y) < 1.0,
                     qPrintable(QStringLiteral("%1,%2 -> %3,%4").arg(x).arg(y).arg(after.calibrated.x).arg(after.calibrated.y)));
        }
    QVERIFY(worstRaw > 5); // the distortion is visible before calibration
}

void TestPanelModel::orientationFlagsUndoSensor()
{
    PanelModel panel(1920, 1080);
    PanelSettings s;
    s.swap = true;
    s.invertX = true;
    panel.setSettings(s);
    const TouchReport bare = panel.report(480, 270, {}, nullptr);
    // Sensor swapped, then its X (which carries the screen's Y) inverted.
    QCOMPARE(bare.rawCounts.x, std::round(4095 - 270 * 4095.0 / 1080));
    // x=480 gives 1023.75, so 1024 in Y; y=270 gives 4095 - 1023.75, so 3071 in X.
    QCOMPARE(bare.rawCounts.y, std::round(480 * 4095.0 / 1920));
    // The controller's flags undo it: swap, then invert Y of the swapped axes.
    OrientationFlags flags;
    // The swap moves the inverted axis back to Y, hence invertY although the sensor has invertX:
    // 3071 becomes 4095 - 3071 = 1024 counts, about 270 pixels.
    flags.swap = true;
    flags.invertY = true;
    const TouchReport fixed = panel.report(480, 270, flags, nullptr);
    QVERIFY(std::fabs(fixed.raw.x - 480) < 0.5 && std::fabs(fixed.raw.y - 270) < 0.5);
}

void TestPanelModel::noiseIsBoundedAndRepeatable()
{
    PanelModel a(1920, 1080), b(1920, 1080);
    PanelSettings s;
    s.noise = 8;
    s.seed = 77;
    a.setSettings(s);
    b.setSettings(s);
    bool moved = false;
    for (int i = 0; i < 200; ++i) {
        const Point pa = a.rawCounts(960, 540, {});
        const Point pb = b.rawCounts(960, 540, {});
        QCOMPARE(pa.x, pb.x);
        QCOMPARE(pa.y, pb.y);
        // The centre lies at 2047.5 counts, so a noise of 8 plus rounding stays within 9 of 2048.
        QVERIFY(std::fabs(pa.x - 2048) <= 9 && std::fabs(pa.y - 2048) <= 9);
        // Without this the test would also pass if the noise setting had no effect.
        moved = moved || pa.x != 2048 || pa.y != 2048;
    }
    QVERIFY(moved);
}

void TestPanelModel::reportsStayInRange()
{
    PanelModel panel(800, 600);
    PanelSettings s;
    s.offsetX = 500;
    s.p1 = -1.0 / 3000; // denominator reaches zero inside the screen
    panel.setSettings(s);
    // Coefficients this large throw the calibrated position far off the screen, so the checks on
    // calibratedCounts need the result to be limited.
    Calibration wild{1e4, 1e4, 0, -1e4, 0, 0, 0, 0, 2};
    // The grid starts and ends 50 pixels outside the 800 pixel width, and two of the y values lie
    // 10 pixels outside the height.
    for (double x = -50; x <= 850; x += 37.5)
        for (double y : {-10.0, 300.0, 610.0}) {
            const TouchReport r = panel.report(x, y, {}, &wild);
            for (double v : {r.rawCounts.x, r.rawCounts.y, r.calibratedCounts.x, r.calibratedCounts.y})
                QVERIFY(std::isfinite(v) && v >= 0 && v <= 4095);
        }
}

QTEST_APPLESS_MAIN(TestPanelModel)
#include "tst_panelmodel.moc"
