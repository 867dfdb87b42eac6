#include "PointErrors.h"

#include "CoordCali.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace calreport {

namespace {
constexpr double kSpace = 4095.0;
} // namespace

PointErrors leaveOneOutErrors(const std::vector<PointPair> &pairs, double screenW, double screenH, double limitPx)
{
    PointErrors e;
    const std::size_t n = pairs.size();
    e.errorPx.assign(n, std::numeric_limits<double>::quiet_NaN());
    if (n < 2 || !(screenW > 0) || !(screenH > 0))
        return e;
    double screenDef[2] = {screenW, screenH};
    std::vector<double> tx(n - 1), ty(n - 1), ux(n - 1), uy(n - 1);
    for (std::size_t left = 0; left < n; ++left) {
        std::size_t k = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (i == left)
                continue;
            tx[k] = pairs[i].targetX;
            ty[k] = pairs[i].targetY;
            ux[k] = pairs[i].touchX;
            uy[k] = pairs[i].touchY;
            ++k;
        }
        s_InputData in{std::int32_t(n - 1), screenDef, tx.data(), ty.data(), ux.data(), uy.data()};
        s_OutputData c{};
        if (!CoordCali(&in, &c, kModelPerspective))
            continue;
        const double x = pairs[left].touchX * kSpace / screenW;
        const double y = pairs[left].touchY * kSpace / screenH;
        const double d = c.R1 * x + c.R2 * y + 1.0;
        if (d == 0.0)
            continue;
        const double X = (c.Ax * x + c.Bx * y + c.Dx) / d * screenW / kSpace;
        const double Y = (c.Ay * x + c.By * y + c.Dy) / d * screenH / kSpace;
        const double err = std::hypot(X - pairs[left].targetX, Y - pairs[left].targetY);
        if (std::isfinite(err))
            e.errorPx[left] = err;
    }
    if (limitPx > 0) {
        double worst = -1;
        for (std::size_t i = 0; i < n; ++i) {
            const double err = e.errorPx[i];
            if (!(err <= limitPx)) {
                e.outliers.push_back(int(i));
                const double rank = std::isnan(err) ? std::numeric_limits<double>::infinity() : err;
                if (rank > worst) {
                    worst = rank;
                    e.worstOutlier = int(i);
                }
            }
        }
    }
    return e;
}

std::string outlierLine(const PointErrors &e)
{
    if (e.worstOutlier < 0)
        return std::string();
    const double err = e.errorPx[std::size_t(e.worstOutlier)];
    char text[160];
    if (std::isnan(err))
        std::snprintf(text, sizeof text, "Point %d does not fit with the others: touch its row to take it again",
                      e.worstOutlier + 1);
    else
        std::snprintf(text, sizeof text, "Point %d is %.0f px off the others: touch its row to take it again",
                      e.worstOutlier + 1, err);
    return text;
}

} // namespace calreport
