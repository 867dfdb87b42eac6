// The coordinate fit: known mappings, exact four-point fits, agreement with
// an independent QR least-squares solution, refusals, and the matrix helpers.
#include "coordfit/CoordCali.h"
#include "coordfit/MatrixOps.h"
#include "FitReference.h"
#include "PanelGen.h"

#include <Eigen/Dense>
#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

using Coeffs = QVector<double>;
using panelgen::makePanel;
using panelgen::Panel;

namespace {

// CoordCali is expected to return 1 for a fit and 0 for a refusal, so the initial -1 cannot be
// mistaken for either.
struct Fit {
    int rc = -1;
    s_OutputData out{};
};

// Takes the point lists by value because CoordCali gets writable pointers and the affine model
// averages the touches in place; the caller's lists keep their original numbers for later checks.
// The count comes from tx, so all four lists must be equally long.
Fit runFit(double W, double H, std::vector<double> tx, std::vector<double> ty, std::vector<double> ux,
           std::vector<double> uy, int model, double sentinel = 0.0)
{
    double screen[8] = {W, H, 0, 0, 0, 0, 0, 0};
    s_InputData in{static_cast<std::int32_t>(tx.size()), screen, tx.data(), ty.data(), ux.data(), uy.data()};
    Fit f;
    // Fills the output with a known value before the call. A refused fit must leave all eight in
    // place, and the affine model must leave the last two, which the tests detect by passing 42.
    f.out = {sentinel, sentinel, sentinel, sentinel, sentinel, sentinel, sentinel, sentinel};
    f.rc = CoordCali(&in, &f.out, model);
    return f;
}

// Fixes the index of each coefficient for the tests: 2 and 5 are the offsets, 6 and 7 the factors
// in the denominator.
Coeffs toVec(const s_OutputData &o) { return {o.Ax, o.Bx, o.Dx, o.Ay, o.By, o.Dy, o.R1, o.R2}; }

void mapPoint(const Coeffs &c, double x, double y, double &X, double &Y)
{
    panelgen::mapPoint(c.constData(), x, y, X, Y);
}

// Lists the points row by row, with xAxis choosing whether the column or the row index sets the
// value. Both lists of a grid must therefore use the same n. It has to be at least 2, since the
// span is divided by n - 1: from 100 to 1800 with n = 3 the steps are 100, 950, 1800.
std::vector<double> grid(double lo, double hi, int n, bool xAxis)
{
    std::vector<double> v;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            v.push_back(std::round(lo + (hi - lo) * (xAxis ? i : j) / (n - 1)));
    return v;
}

std::vector<double> shifted(std::vector<double> v, double d)
{
    for (double &x : v)
        x += d;
    return v;
}

} // namespace

// No fields are shared between the slots; each builds its own input arrays, which matters because
// some of the tested functions write into them.
class TestCoordCali : public QObject {
    Q_OBJECT
private slots:
    void knownMappings_data();
    void knownMappings();
    void fourPointsReproduceTargets_data();
    void fourPointsReproduceTargets();
    void matchesQrReferenceOnNoisyPanels();
    void refusesUnfittableInput_data();
    void refusesUnfittableInput();
    void degeneratePointsAreRefused_data();
    void degeneratePointsAreRefused();
    void affineModelOnCornerGroups();
    void fourCornerModelMapsCornerAverages();
    void cornerAdjustment();
    void matInvInverts_data();
    void matInvInverts();
    void matInvRejectsSingular();
    void regRefusesTooFewRows();
};

// Each row names a screen, a touch shift in pixels and the number of points per side. A pure shift
// has a known exact answer: the identity with the opposite offset on the 4095 scale.
void TestCoordCali::knownMappings_data()
{
    QTest::addColumn<double>("W");
    QTest::addColumn<double>("H");
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dy");
    QTest::addColumn<int>("gridN");
    QTest::addColumn<Coeffs>("expected");

    QTest::newRow("touches on targets, 1920x1080") << 1920.0 << 1080.0 << 0.0 << 0.0 << 3
                                                    << Coeffs{1, 0, 0, 0, 1, 0, 0, 0};
    QTest::newRow("10 px right, 1024x768") << 1024.0 << 768.0 << 10.0 << 0.0 << 3
                                           << Coeffs{1, 0, -10 * 4095.0 / 1024, 0, 1, 0, 0, 0};
    // Checks both signs and both axes: touches 7 px left need +7 * 4095 / 3840 = 7.46484375 in Dx,
    // and touches 12 px down need -12 * 4095 / 2160 = -22.75 in Dy. Swapping width and height
    // would show here.
    QTest::newRow("shift -7,12 on 3840x2160, 5x5") << 3840.0 << 2160.0 << -7.0 << 12.0 << 5
                                                   << Coeffs{1, 0, 7 * 4095.0 / 3840, 0, 1, -12 * 4095.0 / 2160, 0, 0};
    QTest::newRow("touches on targets, 800x600, 4x4") << 800.0 << 600.0 << 0.0 << 0.0 << 4
                                                      << Coeffs{1, 0, 0, 0, 1, 0, 0, 0};
}

void TestCoordCali::knownMappings()
{
    QFETCH(double, W);
    QFETCH(double, H);
    QFETCH(double, dx);
    QFETCH(double, dy);
    QFETCH(int, gridN);
    QFETCH(Coeffs, expected);
    const auto tx = grid(0.1 * W, 0.9 * W, gridN, true), ty = grid(0.1 * H, 0.9 * H, gridN, false);
    const Fit f = runFit(W, H, tx, ty, shifted(tx, dx), shifted(ty, dy), kModelPerspective);
    QCOMPARE(f.rc, 1);
    const Coeffs got = toVec(f.out);
    // One limit per coefficient, since they act on different scales: an error in an offset shifts
    // the result by that amount, while an error in the last two is multiplied by coordinates of up
    // to 4095 and then affects the whole quotient.
    const double tol[8] = {1e-9, 1e-9, 1e-6, 1e-9, 1e-9, 1e-6, 1e-12, 1e-12};
    for (int i = 0; i < 8; ++i)
        QVERIFY2(std::fabs(got[i] - expected[i]) < tol[i],
                 qPrintable(QString("coefficient %1: got %2, want %3").arg(i).arg(got[i], 0, 'g', 17).arg(expected[i])));
}

// Targets and touches are flat lists of x and y in turn, so point k sits at 2k and 2k + 1. In no
// row do three of the four points share a line, which the exact solution requires.
void TestCoordCali::fourPointsReproduceTargets_data()
{
    QTest::addColumn<double>("W");
    QTest::addColumn<double>("H");
    QTest::addColumn<Coeffs>("targets");   // x0 y0 x1 y1 ...
    QTest::addColumn<Coeffs>("touches");

    QTest::newRow("corners, skewed touches") << 1920.0 << 1080.0 << Coeffs{100, 100, 1820, 100, 1820, 980, 100, 980}
                                             << Coeffs{130, 90, 1790, 120, 1850, 1000, 80, 950};
    QTest::newRow("general quad, 1024x768") << 1024.0 << 768.0 << Coeffs{50, 60, 900, 40, 980, 700, 30, 720}
                                            << Coeffs{61, 55, 888, 52, 990, 711, 20, 705};
    QTest::newRow("small screen, large offset") << 640.0 << 480.0 << Coeffs{20, 20, 620, 20, 620, 460, 20, 460}
                                                << Coeffs{70, 65, 600, 40, 610, 470, 60, 430};
}

// Four pairs give eight equations for eight unknowns, so there is no residual to spread: each
// touch has to land on its target to within 1e-6 px. The coefficients themselves are not compared,
// as their expected values are not known beforehand.
void TestCoordCali::fourPointsReproduceTargets()
{
    QFETCH(double, W);
    QFETCH(double, H);
    QFETCH(Coeffs, targets);
    QFETCH(Coeffs, touches);
    std::vector<double> tx, ty, ux, uy;
    for (int k = 0; k < 4; ++k) {
        tx.push_back(targets[2 * k]);
        ty.push_back(targets[2 * k + 1]);
        ux.push_back(touches[2 * k]);
        uy.push_back(touches[2 * k + 1]);
    }
    const Fit f = runFit(W, H, tx, ty, ux, uy, kModelPerspective);
    QCOMPARE(f.rc, 1);
    for (int k = 0; k < 4; ++k) {
        double X, Y;
        // The perspective model works on coordinates scaled to 4095, so the touch is scaled before
        // the mapping and X and Y are scaled back to pixels for the comparison.
        mapPoint(toVec(f.out), ux[k] * 4095 / W, uy[k] * 4095 / H, X, Y);
        QVERIFY2(std::fabs(X * W / 4095 - tx[k]) < 1e-6 && std::fabs(Y * H / 4095 - ty[k]) < 1e-6,
                 qPrintable(QString("point %1 maps to %2,%3").arg(k).arg(X * W / 4095).arg(Y * H / 4095)));
    }
}

// With noise no mapping hits all the targets, so the fit is compared with a second solution of the
// same panel instead. The gap is measured in pixels on the screen rather than between
// coefficients.
void TestCoordCali::matchesQrReferenceOnNoisyPanels()
{
    // A fixed seed makes a failing panel repeat on the next run.
    std::mt19937 rng(20261216);
    double worst = 0;
    for (int i = 0; i < 400; ++i) {
        // Cycles through 3, 4 and 5 points per side, that is 9, 16 and 25 pairs.
        const int gridN = 3 + i % 3;
        const Panel p = makePanel(rng, gridN, 2.0);
        const Fit f = runFit(p.W, p.H, p.tx, p.ty, p.ux, p.uy, kModelPerspective);
        QCOMPARE(f.rc, 1);
        double reference[8];
        QVERIFY(panelgen::qrReference<double>(p, reference));
        worst = std::max(worst, panelgen::worstGap(toVec(f.out).constData(), reference, p.W, p.H, 32));
    }
    // Prints the worst gap even when the test passes, so a loss of accuracy can be noticed before
    // it reaches the limit.
    qInfo("worst gap to the QR reference: %g px", worst);
    QVERIFY2(worst < 0.01, qPrintable(QString("worst gap %1 px").arg(worst)));
}

// The count is a column of its own because it is handed to CoordCali independently of the arrays,
// which hold nine points in every row. The models are cast to int to match the type of their
// column.
void TestCoordCali::refusesUnfittableInput_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("W");
    QTest::addColumn<double>("H");
    QTest::addColumn<int>("model");

    QTest::newRow("no points") << 0 << 1920.0 << 1080.0 << int(kModelPerspective);
    QTest::newRow("negative count") << -3 << 1920.0 << 1080.0 << int(kModelPerspective);
    QTest::newRow("three points, perspective") << 3 << 1920.0 << 1080.0 << int(kModelPerspective);
    QTest::newRow("three points, affine") << 3 << 1920.0 << 1080.0 << int(kModelAffine);
    QTest::newRow("three points, four-corner") << 3 << 1920.0 << 1080.0 << int(kModelFourCorner);
    QTest::newRow("zero width") << 9 << 0.0 << 1080.0 << int(kModelPerspective);
    QTest::newRow("negative height") << 9 << 1920.0 << -1.0 << int(kModelPerspective);
    QTest::newRow("infinite width") << 9 << std::numeric_limits<double>::infinity() << 1080.0 << int(kModelPerspective);
    QTest::newRow("unknown model") << 9 << 1920.0 << 1080.0 << 7;
}

// Builds the input by hand instead of calling runFit(), which takes the count from the list size
// and so could not pass 0 or -3 along with real arrays. It also keeps the touch arrays in reach,
// to see whether they were changed.
void TestCoordCali::refusesUnfittableInput()
{
    QFETCH(int, count);
    QFETCH(double, W);
    QFETCH(double, H);
    QFETCH(int, model);
    auto tx = grid(100, 1800, 3, true), ty = grid(100, 1000, 3, false);
    // Starts the touches as copies of the targets, so tx can serve as the untouched original in
    // the last check.
    auto ux = tx, uy = ty;
    double screen[8] = {W, H};
    s_InputData in{count, screen, tx.data(), ty.data(), ux.data(), uy.data()};
    s_OutputData out{42, 42, 42, 42, 42, 42, 42, 42};
    QCOMPARE(CoordCali(&in, &out, model), 0);
    QCOMPARE(toVec(out), Coeffs(8, 42.0));
    QCOMPARE(ux, tx);   // the affine model's adjustment did not run either
}

void TestCoordCali::degeneratePointsAreRefused_data()
{
    QTest::addColumn<Coeffs>("xs");
    QTest::addColumn<Coeffs>("ys");
    QTest::addColumn<int>("model");
    QTest::newRow("repeated point") << Coeffs{500, 500, 500, 500, 500} << Coeffs{300, 300, 300, 300, 300} << int(kModelPerspective);
    QTest::newRow("all at the origin") << Coeffs{0, 0, 0, 0} << Coeffs{0, 0, 0, 0} << int(kModelPerspective);
    QTest::newRow("on one row") << Coeffs{100, 400, 700, 1000, 1300} << Coeffs{200, 200, 200, 200, 200} << int(kModelPerspective);
    QTest::newRow("on a diagonal") << Coeffs{100, 400, 700, 1000, 1300} << Coeffs{100, 250, 400, 550, 700} << int(kModelPerspective);
    // The points are not all on one line: three lie on the row y = 100 and the fourth is at y =
    // 1000. With four pairs that is still too little, as the perspective mapping needs four points
    // with no three in line.
    QTest::newRow("four points, three in a row") << Coeffs{100, 1800, 950, 100} << Coeffs{100, 100, 100, 1000} << int(kModelPerspective);
    // With a single x value the horizontal scale cannot be determined, so the affine model has to
    // refuse as well.
    QTest::newRow("affine, one column") << Coeffs{300, 300, 300, 300} << Coeffs{100, 900, 900, 100} << int(kModelAffine);
}

void TestCoordCali::degeneratePointsAreRefused()
{
    // Such points leave the mapping undetermined: a fit would be arbitrary
    // numbers that look like a calibration.
    QFETCH(Coeffs, xs);
    QFETCH(Coeffs, ys);
    QFETCH(int, model);
    const std::vector<double> x(xs.begin(), xs.end()), y(ys.begin(), ys.end());
    // The same points serve as targets and touches, so the identity would fit them perfectly; the
    // refusal has to come from their layout, not from a large error.
    const Fit f = runFit(1920, 1080, x, y, x, y, model, 42);
    QCOMPARE(f.rc, 0);
    QCOMPARE(toVec(f.out), Coeffs(8, 42.0));
}

void TestCoordCali::affineModelOnCornerGroups()
{
    // Two touches per corner, visited top-left, bottom-left, bottom-right,
    // top-right; the noise cancels in the corner averages.
    const double W = 1280, H = 1024, dx = 5, dy = -3;
    const std::vector<double> tx = {100, 100, 100, 100, 1180, 1180, 1180, 1180};
    const std::vector<double> ty = {100, 100, 924, 924, 924, 924, 100, 100};
    // The values cancel in pairs, and uy subtracts what ux adds. The averaged touches are
    // therefore 105 and 1185 in x and 97 and 921 in y, exactly the targets shifted by 5 and -3.
    const std::vector<double> noise = {1, -1, 2, -2, 1, -1, 2, -2};
    std::vector<double> ux, uy;
    for (size_t k = 0; k < tx.size(); ++k) {
        ux.push_back(tx[k] + dx + noise[k]);
        uy.push_back(ty[k] + dy - noise[k]);
    }
    const Fit f = runFit(W, H, tx, ty, ux, uy, kModelAffine, 42);
    QCOMPARE(f.rc, 1);
    // The offsets are -5 * 4095 / 1280 = -15.99609375 and 3 * 4095 / 1024 = 11.9970703125. The two
    // 42s are the sentinel: the affine model has no denominator terms and must not write them.
    const Coeffs want{1, 0, -dx * 4095 / W, 0, 1, -dy * 4095 / H, 42, 42};
    const Coeffs got = toVec(f.out);
    for (int i = 0; i < 8; ++i)
        QVERIFY2(std::fabs(got[i] - want[i]) < 1e-8, qPrintable(QString("coefficient %1: %2").arg(i).arg(got[i])));
}

void TestCoordCali::fourCornerModelMapsCornerAverages()
{
    // Works in pixels: the fitted mapping takes each corner's average touch
    // onto its average target.
    const std::vector<double> tx = {50, 50, 50, 50, 950, 950, 950, 950};
    const std::vector<double> ty = {40, 40, 700, 700, 700, 700, 40, 40};
    // The two touches of each corner average to (71, 51), (42, 689), (931, 719) and (961, 29),
    // which must map to (50, 40), (50, 700), (950, 700) and (950, 40).
    const std::vector<double> ux = {70, 72, 41, 43, 930, 932, 960, 962};
    const std::vector<double> uy = {52, 50, 690, 688, 720, 718, 30, 28};
    const Fit f = runFit(1000, 750, tx, ty, ux, uy, kModelFourCorner);
    QCOMPARE(f.rc, 1);
    for (int g = 0; g < 4; ++g) {
        double X, Y;
        // No scaling to 4095 here, unlike the perspective checks: this model's coefficients take
        // pixels and give pixels, so they cannot be swapped for those of the other models.
        mapPoint(toVec(f.out), (ux[2 * g] + ux[2 * g + 1]) / 2, (uy[2 * g] + uy[2 * g + 1]) / 2, X, Y);
        QVERIFY2(std::fabs(X - tx[2 * g]) < 1e-6 && std::fabs(Y - ty[2 * g]) < 1e-6,
                 qPrintable(QString("corner %1 maps to %2,%3").arg(g).arg(X).arg(Y)));
    }
}

void TestCoordCali::cornerAdjustment()
{
    std::vector<double> tx(9, 0), ty(9, 0);
    // Groups of two; the ninth point joins the last group.
    std::vector<double> ux = {10, 12, 14, 16, 100, 102, 104, 106, 108};
    std::vector<double> uy = {20, 22, 200, 202, 204, 206, 24, 26, 28};
    double screen[8] = {1920, 1080};
    s_InputData in{9, screen, tx.data(), ty.data(), ux.data(), uy.data()};
    QCOMPARE(CoordCaliAdj(&in), 9);
    const double XA = (10 + 12 + 14 + 16) / 2.0 / 2, XB = (100 + 102 + 104 + 106 + 108) / 2.0 / 2;
    const double YA = (20 + 22 + 24 + 26 + 28) / 2.0 / 2, YB = (200 + 202 + 204 + 206) / 2.0 / 2;
    // The groups run top-left, bottom-left, bottom-right, top-right. The first two share one x and
    // the last two the other; in y the two middle groups share one value and the outer ones the
    // other. The touches are thus replaced by the corners of an upright rectangle.
    QCOMPARE(ux, (std::vector<double>{XA, XA, XA, XA, XB, XB, XB, XB, XB}));
    QCOMPARE(uy, (std::vector<double>{YA, YA, YB, YB, YB, YB, YA, YA, YA}));

    // Fewer than four points: nothing to average, nothing divided by zero.
    std::vector<double> sx = {1, 2, 3}, sy = {4, 5, 6};
    s_InputData few{3, screen, tx.data(), ty.data(), sx.data(), sy.data()};
    QCOMPARE(CoordCaliAdj(&few), 0);
    QCOMPARE(sx, (std::vector<double>{1, 2, 3}));
}

// The matrices are listed row by row with m * m entries. The first three rows each call for a
// different exchange of rows during elimination.
void TestCoordCali::matInvInverts_data()
{
    QTest::addColumn<int>("m");
    QTest::addColumn<Coeffs>("A");
    QTest::newRow("largest first-column entry in last row") << 3 << Coeffs{1, 2, 0, 3, 1, 4, 9, 0, 2};
    // Taking half of the first row from the second leaves 0, 0, 2.5, so the second pivot is zero
    // although the matrix can be inverted. Without swapping in the third row the elimination would
    // divide by zero.
    QTest::newRow("zero pivot after first elimination") << 3 << Coeffs{2, 1, 1, 1, 0.5, 3, 1, 2, 1};
    // Its first pivot is zero from the start, and the matrix is its own inverse.
    QTest::newRow("zero leading entry") << 2 << Coeffs{0, 1, 1, 0};
    QTest::newRow("negative entries") << 3 << Coeffs{-5, 1, 2, -1, 3, 0, 2, -2, 4};

}

void TestCoordCali::matInvInverts()
{
    QFETCH(int, m);
    QFETCH(Coeffs, A);
    Coeffs inv(m * m, 0.0);
    // MatInv reports success with 0, whereas CoordCali and Reg return 1 for it. The caller
    // provides room for m * m results.
    QCOMPARE(MatInv(A.data(), inv.data(), m), 0);
    using RM = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    // Both maps are views of the existing arrays, not copies, so ai shows what MatInv has written.
    // The row-major type is needed because Eigen stores matrices by column by default, which would
    // transpose them.
    const Eigen::Map<const RM> a(A.constData(), m, m), ai(inv.constData(), m, m);
    const RM want = a.fullPivLu().inverse();
    // Divides the size of the difference by the size of the reference inverse, so one limit suits
    // matrices of any scale.
    const double rel = (ai - want).norm() / want.norm();
    QVERIFY2(rel < 1e-6, qPrintable(QString("relative error %1").arg(rel)));
}

void TestCoordCali::matInvRejectsSingular()
{
    // The second row is twice the first, so the matrix has no inverse.
    const double A[9] = {1, 2, 3, 2, 4, 6, 1, 0, 1};
    double out[9] = {};
    QCOMPARE(MatInv(A, out, 3), -1);
    // On failure the output must be filled with NaN, so a caller that ignores the return value
    // gets numbers that cannot pass for an inverse.
    for (double v : out)
        QVERIFY(std::isnan(v));
    QCOMPARE(MatInv(A, out, 0), -1);
}

void TestCoordCali::regRefusesTooFewRows()
{
    // Three rows for four unknowns: refused before any work array is used.
    const double A[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    const double b[3] = {1, 2, 3};
    double out[4] = {42, 42, 42, 42};
    // The last two arguments are the number of rows and of unknowns. A refusal returns 0, and the
    // first entry of the output must still hold its 42.
    QCOMPARE(Reg(b, A, out, 3, 4), 0);
    QCOMPARE(out[0], 42.0);

    // An overdetermined consistent system gives its exact solution.
    const double A2[8] = {1, 0, 0, 1, 1, 1, 2, 1};
    // Chosen as 3 and 5 applied to the rows of A2: 3, 5, 3 + 5 = 8 and 2 * 3 + 5 = 11. All four
    // equations agree, so the least-squares solution has no residual and must be 3 and 5.
    const double b2[4] = {3, 5, 8, 11};
    double c[2];
    QCOMPARE(Reg(b2, A2, c, 4, 2), 1);
    QVERIFY(std::fabs(c[0] - 3) < 1e-12 && std::fabs(c[1] - 5) < 1e-12);
}

// These tests call plain functions and need no event loop, so no application object is created.
QTEST_APPLESS_MAIN(TestCoordCali)
#include "tst_coordcali.moc"
