/*
 * Fits the mapping from touch points to target points with one of three models. CoordCali
 * validates the input and picks the fit; each fit returns 1, or 0 with the output left alone. The
 * perspective and affine fits scale pixels into the 0..4095 range and solve through Reg, while the
 * four-corner fit works on group averages in the caller's own units with its own elimination. The
 * affine fit first runs CoordCaliAdj, which overwrites the caller's touch points, and it does not
 * write R1 or R2.
 */
#include "coordfit/CoordCali.h"

#include "coordfit/MatrixOps.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

// The scaling divides by both sizes, so zero, negative and non-finite ones are refused. screenDef
// must hold at least two values.
bool screenUsable(const s_InputData *in)
{
    if (!in->screenDef)
        return false;
    const double w = in->screenDef[0];
    const double h = in->screenDef[1];
    return std::isfinite(w) && std::isfinite(h) && w > 0.0 && h > 0.0;
}

bool pointsPresent(const s_InputData *in)
{
    return in->targetX && in->targetY && in->touchX && in->touchY;
}

// Pixel values into the controller's 0..4095 range.
double scaleX(const s_InputData *in, double v) { return calib::toRange(v, in->screenDef[0]); }
double scaleY(const s_InputData *in, double v) { return calib::toRange(v, in->screenDef[1]); }

// Multiplying the mapping by its denominator makes it linear in the eight unknowns: Xt = Ax*x +
// Bx*y + Dx - R1*x*Xt - R2*y*Xt, and likewise for Yt. Each pair gives two equations, so four pairs
// are the minimum.
int fitPerspective(const s_InputData *in, s_OutputData *out)
{
    const std::size_t n = static_cast<std::size_t>(in->count);
    const std::size_t m = 8;
    std::vector<double> A(2 * n * m, 0.0);
    std::vector<double> b(2 * n, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        const double x = scaleX(in, in->touchX[k]);
        const double y = scaleY(in, in->touchY[k]);
        const double Xt = scaleX(in, in->targetX[k]);
        const double Yt = scaleY(in, in->targetY[k]);
        // The n equations for X come first and those for Y follow from row n on; entries not set
        // here stay zero from the vector's initialisation.
        double *rx = &A[k * m];
        rx[0] = x; rx[1] = y; rx[2] = 1.0;
        rx[6] = -x * Xt; rx[7] = -y * Xt;
        b[k] = Xt;
        double *ry = &A[(n + k) * m];
        ry[3] = x; ry[4] = y; ry[5] = 1.0;
        ry[6] = -x * Yt; ry[7] = -y * Yt;
        b[n + k] = Yt;
    }
    double c[8];
    if (!Reg(b.data(), A.data(), c, static_cast<int>(2 * n), static_cast<int>(m)))
        return 0;
    out->Ax = c[0]; out->Bx = c[1]; out->Dx = c[2];
    out->Ay = c[3]; out->By = c[4]; out->Dy = c[5];
    out->R1 = c[6]; out->R2 = c[7];
    return 1;
}

int fitAffine(s_InputData *in, s_OutputData *out)
{
    // Must run before the design matrix is filled, as it replaces the touch points with averaged
    // ones.
    CoordCaliAdj(in);
    const std::size_t n = static_cast<std::size_t>(in->count);
    std::vector<double> design(n * 3);
    std::vector<double> bX(n), bY(n);
    for (std::size_t k = 0; k < n; ++k) {
        design[k * 3 + 0] = scaleX(in, in->touchX[k]);
        design[k * 3 + 1] = scaleY(in, in->touchY[k]);
        design[k * 3 + 2] = 1.0;
        bX[k] = scaleX(in, in->targetX[k]);
        bY[k] = scaleY(in, in->targetY[k]);
    }
    double cx[3], cy[3];
    const int rows = static_cast<int>(n);
    // X and Y share no unknowns in this model, so each is solved alone on the same design matrix.
    if (!Reg(bX.data(), design.data(), cx, rows, 3) || !Reg(bY.data(), design.data(), cy, rows, 3))
        return 0;
    out->Ax = cx[0]; out->Bx = cx[1]; out->Dx = cx[2];
    out->Ay = cy[0]; out->By = cy[1]; out->Dy = cy[2];
    return 1;
}

int fitFourCorner(const s_InputData *in, s_OutputData *out)
{
    const long long n = in->count;
    double tx[4] = {0, 0, 0, 0}, ty[4] = {0, 0, 0, 0};
    double Tx[4] = {0, 0, 0, 0}, Ty[4] = {0, 0, 0, 0};
    for (long long k = 0; k < n; ++k) {
        // Splits the points by position into four consecutive groups: with n = 8, points 0 and 1
        // go to group 0 and points 6 and 7 to group 3. The points must therefore arrive corner by
        // corner.
        const long long g = 4 * k / n;
        tx[g] += in->touchX[k];
        ty[g] += in->touchY[k];
        Tx[g] += in->targetX[k];
        Ty[g] += in->targetY[k];
    }
    const long long per = n / 4;
    for (int g = 0; g < 4; ++g) {
        tx[g] /= per; ty[g] /= per;
        Tx[g] /= per; Ty[g] /= per;
    }
    matrixPrint(tx, 1, 4);
    matrixPrint(ty, 1, 4);
    matrixPrint(Tx, 1, 4);
    matrixPrint(Ty, 1, 4);

    // Eight equations with the right-hand side in column 8: rows 0..3 for X, rows 4..7 for Y, in
    // the same linear form as fitPerspective.
    double M[8][9] = {};
    for (int g = 0; g < 4; ++g) {
        double *r = M[g];
        r[0] = tx[g]; r[1] = ty[g]; r[2] = 1.0;
        r[6] = -tx[g] * Tx[g]; r[7] = -ty[g] * Tx[g]; r[8] = Tx[g];
        double *s = M[4 + g];
        s[3] = tx[g]; s[4] = ty[g]; s[5] = 1.0;
        s[6] = -tx[g] * Ty[g]; s[7] = -ty[g] * Ty[g]; s[8] = Ty[g];
    }
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 9; ++j)
            std::printf("%.0f\t", M[i][j]);
        std::printf("\n");
    }

    // Forward elimination with the largest remaining entry of the column as pivot, which limits
    // rounding errors and steps over zeros on the diagonal. The negated comparison below also
    // refuses a NaN pivot.
    for (int c = 0; c < 8; ++c) {
        int best = c;
        for (int r = c + 1; r < 8; ++r)
            if (std::fabs(M[r][c]) > std::fabs(M[best][c]))
                best = r;
        // Coincident or collinear corners leave no pivot.
        if (!(std::fabs(M[best][c]) > 0.0))
            return 0;
        if (best != c)
            for (int j = 0; j < 9; ++j)
                std::swap(M[c][j], M[best][j]);
        // Scaling the pivot row to a leading 1 is what lets the back substitution do without a
        // division.
        const double p = M[c][c];
        for (int j = 0; j < 9; ++j)
            M[c][j] /= p;
        for (int r = c + 1; r < 8; ++r) {
            const double f = M[r][c];
            for (int j = 0; j < 9; ++j)
                M[r][j] -= M[c][j] * f;
        }
    }
    // Back substitution from the bottom up: row 7 is already solved, and row r needs the results
    // of the rows below it, which replace the right-hand sides in column 8.
    for (int r = 6; r >= 0; --r)
        for (int j = r + 1; j < 8; ++j)
            M[r][8] -= M[r][j] * M[j][8];

    out->Ax = M[0][8]; out->Bx = M[1][8]; out->Dx = M[2][8];
    out->Ay = M[3][8]; out->By = M[4][8]; out->Dy = M[5][8];
    out->R1 = M[6][8]; out->R2 = M[7][8];
    return 1;
}

} // namespace

// The initialiser is positional and must follow the order of the Coefficient enum.
calib::Coefficients coefficientsOf(const s_OutputData &o)
{
    return calib::Coefficients{{o.Ax, o.Bx, o.Dx, o.Ay, o.By, o.Dy, o.R1, o.R2}};
}

int minPointsForModel(int model)
{
    switch (model) {
    case kModelAffine:
    case kModelPerspective:
    case kModelFourCorner:
        return 4;
    default:
        return 1;
    }
}

int CoordCali(s_InputData *input, s_OutputData *output, int model)
{
    if (!input || !output || input->count < 1)
        return 0;
    // With other models refused here, the default branch of the switch below can only mean
    // perspective.
    if (model != kModelAffine && model != kModelPerspective && model != kModelFourCorner)
        return 0;
    if (input->count < minPointsForModel(model) || !screenUsable(input) || !pointsPresent(input))
        return 0;
    switch (model) {
    case kModelAffine:
        return fitAffine(input, output);
    case kModelFourCorner:
        return fitFourCorner(input, output);
    default:
        return fitPerspective(input, output);
    }
}

// Squares up the touch points in place: groups 0 and 1 share one x, groups 2 and 3 the other;
// groups 0 and 3 share one y, groups 1 and 2 the other. With four points, the first x becomes (x0
// + x1) / 2 and the first y (y0 + y3) / 2. Returns the point count, or 0 with nothing changed.
int CoordCaliAdj(s_InputData *input)
{
    // Four corner groups need at least one point each.
    if (!input || input->count < 4 || !input->touchX || !input->touchY)
        return 0;
    const std::size_t n = static_cast<std::size_t>(input->count);
    const std::size_t q = n / 4;
    double XA = 0, XB = 0, YA = 0, YB = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t g = k < 3 * q ? k / q : 3;
        if (g == 0 || g == 1) XA += input->touchX[k];
        else XB += input->touchX[k];
        if (g == 0 || g == 3) YA += input->touchY[k];
        else YB += input->touchY[k];
    }
    const double qd = static_cast<double>(q);
    // Each sum covers two groups, hence the division by the group size and then by 2.
    XA = XA / qd / 2; XB = XB / qd / 2;
    YA = YA / qd / 2; YB = YB / qd / 2;
    // A second pass, because the averages need all the original values before any is overwritten.
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t g = k < 3 * q ? k / q : 3;
        input->touchX[k] = (g == 0 || g == 1) ? XA : XB;
        input->touchY[k] = (g == 0 || g == 3) ? YA : YB;
    }
    return input->count;
}
