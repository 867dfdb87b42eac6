/*
 * Judges whether a set of calibration coefficients is usable by the controller, with a readable
 * reason when it is not. checkCoefficients goes through value limits, screen size, denominator,
 * inverse, screen corners and the loss from fixed-point encoding, and returns at the first
 * failure. The order matters: the last two steps map screen points back to touches, which needs
 * the inverse that the determinant test has let through.
 */
#include "calib/CoefficientCheck.h"

#include "calib/FixedPoint.h"
#include "calib/Mapping.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace calib {

namespace {

constexpr double kMinDenominator = 0.2;
// Slack around the touch range: a screen corner may need a touch from -0.25 to 1.25 times kRange.
constexpr double kWiden = 0.25;
constexpr double kMaxEncodingPx = 0.5;
// Screen points checked for the encoding: a grid of this many per side.
constexpr int kGrid = 17;

// The mapping as a row-major 3x3 matrix [Ax Bx Dx; Ay By Dy; R1 R2 1], for
// its inverse: the screen back to the touch range.
struct Homography
{
    double m[9];
};

bool apply(const Homography &a, double x, double y, double &X, double &Y)
{
    const double w = a.m[6] * x + a.m[7] * y + a.m[8];
    // Negated so that a NaN denominator is refused as well as one near 0.
    if (!(std::fabs(w) > 1e-12))
        return false;
    X = (a.m[0] * x + a.m[1] * y + a.m[2]) / w;
    Y = (a.m[3] * x + a.m[4] * y + a.m[5]) / w;
    return std::isfinite(X) && std::isfinite(Y);
}

bool inverse(const Coefficients &c, Homography &out)
{
    const double m[9] = {c[Ax], c[Bx], c[Dx], c[Ay], c[By], c[Dy], c[R1], c[R2], 1.0};
    // The first row's cofactors give the determinant and then serve as the first column of the
    // inverse. The result is not scaled to a last element of 1, so apply has to read m[8].
    const double c00 = m[4] * m[8] - m[5] * m[7];
    const double c01 = m[5] * m[6] - m[3] * m[8];
    const double c02 = m[3] * m[7] - m[4] * m[6];
    const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
    if (!(std::fabs(det) > 1e-300) || !std::isfinite(det))
        return false;
    out.m[0] = c00 / det;
    out.m[1] = (m[2] * m[7] - m[1] * m[8]) / det;
    out.m[2] = (m[1] * m[5] - m[2] * m[4]) / det;
    out.m[3] = c01 / det;
    out.m[4] = (m[0] * m[8] - m[2] * m[6]) / det;
    out.m[5] = (m[2] * m[3] - m[0] * m[5]) / det;
    out.m[6] = c02 / det;
    out.m[7] = (m[1] * m[6] - m[0] * m[7]) / det;
    out.m[8] = (m[0] * m[4] - m[1] * m[3]) / det;
    return true;
}

// fmt may use one to three doubles and nothing else; snprintf ignores the spare arguments and cuts
// the text at 199 characters.
std::string format(const char *fmt, double a, double b = 0, double c = 0)
{
    char text[200];
    std::snprintf(text, sizeof text, fmt, a, b, c);
    return text;
}

} // namespace

CoefficientVerdict checkCoefficients(const Coefficients &c, int screenW, int screenH)
{
    CoefficientVerdict v;
    for (std::size_t i = 0; i < kCoefficientCount; ++i) {
        if (!std::isfinite(c[i]) || !withinLimit(c[i])) {
            v.reason = std::string(kCoefficientNames[i]) + format(" = %g is outside what the controller can hold", c[i]);
            return v;
        }
    }
    if (screenW <= 0 || screenH <= 0) {
        v.reason = "no screen size";
        return v;
    }

    // The shared denominator must stay well away from 0 over the touch range.
    const double corners[4][2] = {{0, 0}, {kRange, 0}, {0, kRange}, {kRange, kRange}};
    // The denominator is linear in x and y, so its smallest value over the range lies at a corner
    // and four tests cover it all.
    for (const auto &p : corners) {
        const double d = denominator(c, p[0], p[1]);
        if (!(d > kMinDenominator)) {
            v.reason = format("the fit folds the screen: its denominator is %.3g at touch (%.0f, %.0f)", d, p[0], p[1]);
            return v;
        }
    }

    Homography back;
    if (!inverse(c, back)) {
        v.reason = "the fit maps the touch range onto a line";
        return v;
    }
    const double lo = -kWiden * kRange;
    const double hi = (1.0 + kWiden) * kRange;
    for (const auto &p : corners) {
        double x = 0, y = 0;
        if (!apply(back, p[0], p[1], x, y) || x < lo || x > hi || y < lo || y > hi) {
            v.reason = format("screen corner (%.0f, %.0f) needs a touch outside the controller's range (at %.0f",
                              fromRange(p[0], screenW), fromRange(p[1], screenH), x)
                + format(", %.0f)", y);
            return v;
        }
    }

    // Each grid point goes back through the unrounded inverse and forward through the rounded
    // coefficients, so its shift is the encoding error alone. With 17 points per side, i = 0, 8
    // and 16 give 0, half and all of kRange.
    Coefficients sent;
    for (std::size_t i = 0; i < kCoefficientCount; ++i)
        sent[i] = quantized(Coefficient(i), c[i]);
    double worst = 0;
    for (int i = 0; i < kGrid; ++i) {
        for (int j = 0; j < kGrid; ++j) {
            const double sx = kRange * i / (kGrid - 1);
            const double sy = kRange * j / (kGrid - 1);
            double x = 0, y = 0, X = 0, Y = 0;
            if (!apply(back, sx, sy, x, y) || !mapInRange(sent, x, y, X, Y)) {
                v.reason = "the encoded fit has no value at a point of the screen";
                return v;
            }
            const double dx = fromRange(X - sx, screenW);
            const double dy = fromRange(Y - sy, screenH);
            worst = std::max(worst, std::sqrt(dx * dx + dy * dy));
        }
    }
    if (!(worst <= kMaxEncodingPx)) {
        v.reason = format("the controller's fixed-point format moves a screen point by %.2f px", worst);
        return v;
    }
    v.ok = true;
    return v;
}

} // namespace calib
