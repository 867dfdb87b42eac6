// An independent reference for the coordinate fit: least squares of the
// same linearised system by Householder QR with column pivoting on the
// design matrix itself (Eigen), and the gap in pixels between two fitted
// mappings over the screen. For the fit's tests and its accuracy study.
#pragma once

#include "PanelGen.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

namespace panelgen {

// Where eight coefficients (Ax, Bx, Dx, Ay, By, Dy, R1, R2) put a raw touch.
inline void mapPoint(const double c[8], double x, double y, double &X, double &Y)
{
    const double den = c[6] * x + c[7] * y + 1;
    X = (c[0] * x + c[1] * y + c[2]) / den;
    Y = (c[3] * x + c[4] * y + c[5]) / den;
}

// The reference coefficients of a run, computed in Real; false when the
// system does not have full rank.
template <typename Real>
bool qrReference(const Panel &p, double c[8])
{
    using Mat = Eigen::Matrix<Real, Eigen::Dynamic, Eigen::Dynamic>;
    using Vec = Eigen::Matrix<Real, Eigen::Dynamic, 1>;
    const int n = static_cast<int>(p.tx.size());
    Mat A = Mat::Zero(2 * n, 8);
    Vec b(2 * n);
    for (int k = 0; k < n; ++k) {
        // The scaled values as the fit sees them (rounded to double); the
        // products and the solution in Real.
        const Real x = p.ux[k] * 4095 / p.W, y = p.uy[k] * 4095 / p.H;
        const Real X = p.tx[k] * 4095 / p.W, Y = p.ty[k] * 4095 / p.H;
        A.row(k) << x, y, 1, 0, 0, 0, -x * X, -y * X;
        A.row(n + k) << 0, 0, 0, x, y, 1, -x * Y, -y * Y;
        b(k) = X;
        b(n + k) = Y;
    }
    const Eigen::ColPivHouseholderQR<Mat> qr(A);
    if (qr.rank() < 8)
        return false;
    const Vec s = qr.solve(b);
    for (int i = 0; i < 8; ++i)
        c[i] = static_cast<double>(s(i));
    return true;
}

// Largest distance in pixels between two mappings over a (steps + 1)^2
// grid of raw touches covering the screen, corners included; a mapping
// that is not finite somewhere counts as infinitely far.
inline double worstGap(const double f[8], const double g[8], double W, double H, int steps)
{
    double w = 0;
    for (int a = 0; a <= steps; ++a) {
        for (int b = 0; b <= steps; ++b) {
            const double x = 4095.0 * a / steps, y = 4095.0 * b / steps;
            double X1, Y1, X2, Y2;
            mapPoint(f, x, y, X1, Y1);
            mapPoint(g, x, y, X2, Y2);
            const double e = std::hypot((X1 - X2) * W / 4095, (Y1 - Y2) * H / 4095);
            w = std::isfinite(e) ? std::max(w, e) : HUGE_VAL;
        }
    }
    return w;
}

} // namespace panelgen
