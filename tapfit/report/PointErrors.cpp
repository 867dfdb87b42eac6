#include "tapfit_report/PointErrors.h"

#include "calib/Mapping.h"
#include "coordfit/CoordCali.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace calreport {

namespace {

// The perspective fit of the used pairs except `skip` (-1: none).
bool fitOf(const std::vector<PointPair> &pairs, const std::vector<bool> &use, int skip, double screenW, double screenH,
           s_OutputData &c)
{
    double screenDef[2] = {screenW, screenH};
    std::vector<double> tx, ty, ux, uy;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (int(i) == skip || !use[i])
            continue;
        tx.push_back(pairs[i].targetX);
        ty.push_back(pairs[i].targetY);
        ux.push_back(pairs[i].touchX);
        uy.push_back(pairs[i].touchY);
    }
    s_InputData in{std::int32_t(tx.size()), screenDef, tx.data(), ty.data(), ux.data(), uy.data()};
    return !tx.empty() && CoordCali(&in, &c, kModelPerspective);
}

// Where fit c puts a touch at (x, y) pixels, in pixels; false where it has
// no value.
bool mapped(const s_OutputData &c, double screenW, double screenH, double &x, double &y)
{
    return calib::mapPixels(coefficientsOf(c), screenW, screenH, x, y);
}

// Distance in pixels between a pair's target and where fit c maps its touch.
double distance(const PointPair &p, const s_OutputData &c, double screenW, double screenH)
{
    double X = p.touchX, Y = p.touchY;
    if (!mapped(c, screenW, screenH, X, Y))
        return std::numeric_limits<double>::quiet_NaN();
    const double err = std::hypot(X - p.targetX, Y - p.targetY);
    return std::isfinite(err) ? err : std::numeric_limits<double>::quiet_NaN();
}

// The leave-one-out error of each used pair, against fits of the other used
// pairs; NaN where they give no fit.
void errorsAmong(const std::vector<PointPair> &pairs, const std::vector<bool> &use, double screenW, double screenH,
                 std::vector<double> &out)
{
    for (std::size_t left = 0; left < pairs.size(); ++left) {
        if (!use[left])
            continue;
        s_OutputData c{};
        out[left] = fitOf(pairs, use, int(left), screenW, screenH, c)
            ? distance(pairs[left], c, screenW, screenH)
            : std::numeric_limits<double>::quiet_NaN();
    }
}

// The used pair whose removal leaves the others fitting best (smallest sum
// of squared residuals of the fit without it, over the rest).
int mostBending(const std::vector<PointPair> &pairs, const std::vector<bool> &use, double screenW, double screenH)
{
    int best = -1;
    double bestSum = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        if (!use[k])
            continue;
        s_OutputData c{};
        if (!fitOf(pairs, use, int(k), screenW, screenH, c))
            continue;
        double sum = 0;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            if (i == k || !use[i])
                continue;
            const double r = distance(pairs[i], c, screenW, screenH);
            sum += std::isnan(r) ? std::numeric_limits<double>::infinity() : r * r;
        }
        if (sum < bestSum) {
            bestSum = sum;
            best = int(k);
        }
    }
    return best;
}

bool anyAbove(const std::vector<double> &errors, const std::vector<bool> &use, double limitPx)
{
    for (std::size_t i = 0; i < errors.size(); ++i)
        if (use[i] && !(errors[i] <= limitPx))
            return true;
    return false;
}

} // namespace

PointErrors leaveOneOutErrors(const std::vector<PointPair> &pairs, double screenW, double screenH, double limitPx)
{
    PointErrors e;
    const std::size_t n = pairs.size();
    e.errorPx.assign(n, std::numeric_limits<double>::quiet_NaN());
    if (n < 2 || !(screenW > 0) || !(screenH > 0))
        return e;
    std::vector<bool> use(n, true);
    errorsAmong(pairs, use, screenW, screenH, e.errorPx);
    if (!(limitPx > 0))
        return e;
    // A stray pair bends every fit it takes part in, so the largest
    // leave-one-out error need not be its own: the pair set aside is the one
    // without which the others fit best, and the rest are measured again
    // without it. The perspective fit needs four pairs; a judgement, six.
    std::size_t used = n;
    while (anyAbove(e.errorPx, use, limitPx)) {
        const int k = used > 6 ? mostBending(pairs, use, screenW, screenH) : -1;
        if (k < 0 || e.errorPx[std::size_t(k)] <= limitPx) {
            // Nothing to set aside (or too few left): every pair above counts.
            for (std::size_t i = 0; i < n; ++i)
                if (use[i] && !(e.errorPx[i] <= limitPx))
                    e.outliers.push_back(int(i));
            break;
        }
        e.outliers.push_back(k);
        use[std::size_t(k)] = false;
        --used;
        errorsAmong(pairs, use, screenW, screenH, e.errorPx);
    }
    // The one to take again first: the largest error among those named.
    double worst = -1;
    for (int i : e.outliers) {
        const double err = e.errorPx[std::size_t(i)];
        const double rank = std::isnan(err) ? std::numeric_limits<double>::infinity() : err;
        if (rank > worst) {
            worst = rank;
            e.worstOutlier = i;
        }
    }
    std::sort(e.outliers.begin(), e.outliers.end());
    for (std::size_t i = 0; i < n; ++i) {
        if (e.errorPx[i] > limitPx / 2 && !std::binary_search(e.outliers.begin(), e.outliers.end(), int(i)))
            e.near.push_back(int(i));
    }
    return e;
}

bool TouchMapping::map(double &x, double &y) const
{
    if (!valid)
        return false;
    return calib::mapPixels(coefficients, screenW, screenH, x, y);
}

TouchMapping touchMapping(const std::vector<PointPair> &pairs, const PointErrors &errors, double screenW,
                          double screenH)
{
    TouchMapping m;
    if (pairs.empty() || !(screenW > 0) || !(screenH > 0))
        return m;
    std::vector<bool> use(pairs.size(), true);
    std::size_t left = pairs.size();
    for (int i : errors.outliers) {
        if (i >= 0 && std::size_t(i) < pairs.size() && use[std::size_t(i)]) {
            use[std::size_t(i)] = false;
            --left;
        }
    }
    // The perspective fit needs four pairs.
    if (left < 4)
        use.assign(pairs.size(), true);
    s_OutputData c{};
    if (!fitOf(pairs, use, -1, screenW, screenH, c))
        return m;
    const Coefficients all = coefficientsOf(c);
    for (double v : all)
        if (!std::isfinite(v))
            return m;
    m.coefficients = all;
    m.screenW = screenW;
    m.screenH = screenH;
    m.valid = true;
    return m;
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
