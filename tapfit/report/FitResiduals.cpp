/*
 * Measures, in pixels, how far a mapping puts the touches from their targets. perspectiveFit and
 * affineFit each pass their mapping to residuals, which scales the touches, maps them and scales
 * back. summarizeResiduals then condenses the distances and takes a bare list, so it needs no
 * knowledge of the mapping behind them.
 */
#include "tapfit_report/FitResiduals.h"

#include "calib/Mapping.h"
#include "coordfit/MatrixOps.h"

#include <cmath>
#include <limits>
#include <utility>

namespace calreport {

namespace {

// Residuals of a mapping from scaled touch (x, y) to scaled screen (X, Y);
// map returns false where it has no value.
template <typename Map>
Fit residuals(const ReportInput &in, Map &&map)
{
    if (!usableScreen(in) || in.pairs.empty())
        return Fit();
    std::vector<double> residualPx;
    residualPx.reserve(in.pairs.size());
    for (const PointPair &p : in.pairs) {
        const double x = calib::toRange(p.touchX, in.screenW);
        const double y = calib::toRange(p.touchY, in.screenH);
        double X = 0, Y = 0;
        // Stays NaN when the mapping has no value, which keeps one entry per pair and lets
        // summarizeResiduals count it as unmapped.
        double r = std::numeric_limits<double>::quiet_NaN();
        if (map(x, y, X, Y)) {
            const double dx = calib::fromRange(X, in.screenW) - p.targetX;
            const double dy = calib::fromRange(Y, in.screenH) - p.targetY;
            r = std::hypot(dx, dy);
        }
        residualPx.push_back(r);
    }
    return summarizeResiduals(std::move(residualPx));
}

} // namespace

// An empty list gives an invalid Fit. For distances 3, NaN and 4 the result is one unmapped, an
// RMS of sqrt(25 / 2) = 3.54 and a worst of 4 at index 2: the index counts the NaN entry, the mean
// does not.
Fit summarizeResiduals(std::vector<double> residualPx)
{
    Fit fit;
    fit.valid = !residualPx.empty();
    fit.residualPx = std::move(residualPx);
    double sum = 0;
    std::size_t counted = 0;
    for (std::size_t k = 0; k < fit.residualPx.size(); ++k) {
        const double r = fit.residualPx[k];
        if (!std::isfinite(r)) {
            ++fit.unmapped;
            continue;
        }
        sum += r * r;
        // Taking the first finite value unconditionally puts worstPair on a real pair even when
        // all residuals are 0.
        if (++counted == 1 || r > fit.worstPx) {
            fit.worstPx = r;
            fit.worstPair = k;
        }
    }
    fit.rmsPx = counted ? std::sqrt(sum / double(counted)) : 0;
    return fit;
}

Fit perspectiveFit(const ReportInput &in)
{
    const Coefficients &c = in.hasPixelCoefficients ? in.pixelCoefficients : in.coefficients;
    return residuals(in, [&c](double x, double y, double &X, double &Y) { return calib::mapInRange(c, x, y, X, Y); });
}

Fit affineFit(const ReportInput &in)
{
    const std::size_t n = in.pairs.size();
    // The upper bound keeps n * 3 within int, the type of the dimensions given to Reg.
    if (!usableScreen(in) || n < 3 || n > std::size_t(std::numeric_limits<int>::max() / 3))
        return Fit();
    std::vector<double> design(n * 3), bX(n), bY(n);
    for (std::size_t k = 0; k < n; ++k) {
        const PointPair &p = in.pairs[k];
        design[k * 3 + 0] = calib::toRange(p.touchX, in.screenW);
        design[k * 3 + 1] = calib::toRange(p.touchY, in.screenH);
        design[k * 3 + 2] = 1.0;
        bX[k] = calib::toRange(p.targetX, in.screenW);
        bY[k] = calib::toRange(p.targetY, in.screenH);
    }
    double ax[3], ay[3];
    // Both axes have to be solvable; one failure makes the whole fit invalid.
    if (!Reg(bX.data(), design.data(), ax, int(n), 3) || !Reg(bY.data(), design.data(), ay, int(n), 3))
        return Fit();
    return residuals(in, [&](double x, double y, double &X, double &Y) {
        X = ax[0] * x + ax[1] * y + ax[2];
        Y = ay[0] * x + ay[1] * y + ay[2];
        return std::isfinite(X) && std::isfinite(Y);
    });
}

} // namespace calreport
