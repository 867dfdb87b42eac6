/*
 * Turns a touch at a screen pixel into the counts a simulated sensor and its controller would
 * report. report() runs the chain: rawCounts() scales, distorts and orients the point,
 * applyCalibration() corrects it if a calibration is given, and both results are scaled back to
 * pixels. Noise draws advance m_rng, so with noise on, a result depends on the calls made since
 * the last setSettings().
 */
#include "padsim_core/PanelModel.h"

#include <algorithm>
#include <cmath>

namespace padsim {

namespace {

constexpr double kMaxCount = 4095.0;

double clampCount(double v)
{
    // Must come first, as clamping would let a NaN through.
    if (!std::isfinite(v))
        return 0;
    return std::clamp(v, 0.0, kMaxCount);
}

} // namespace

PanelModel::PanelModel(int screenW, int screenH)
    : m_w(screenW > 0 ? screenW : 1920), m_h(screenH > 0 ? screenH : 1080)
{
    setSettings(PanelSettings());
}

void PanelModel::setSettings(const PanelSettings &s)
{
    m_s = s;
    // Applying settings restarts the noise sequence, even if the seed is unchanged.
    m_rng = s.seed ? s.seed : 1;
}

double PanelModel::noiseSample()
{
    // splitmix64: a fixed sequence for a given seed.
    std::uint64_t z = (m_rng += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 53 bits are what a double holds exactly. A value of 2^52 there gives 0.5 and so a
    // noise of 0.
    return double(z >> 11) / double(1ull << 53) * 2.0 - 1.0; // [-1, 1)
}

Point PanelModel::rawCounts(double x, double y, const OrientationFlags &flags)
{
    // Same scaling as the fit: pixels * 4095 / screen size.
    const double u = x * kMaxCount / m_w;
    const double v = y * kMaxCount / m_h;
    double d = 1.0 + m_s.p1 * u + m_s.p2 * v;
    if (std::fabs(d) < 1e-9)
        d = 1e-9;
    double rx = (m_s.scaleX * u + m_s.offsetX) / d;
    double ry = (m_s.scaleY * v + m_s.offsetY) / d;
    if (m_s.swap)
        std::swap(rx, ry);
    // For x = 480 on a 1920 screen, u is 1023.75. Without distortion, inverting gives 3071.25,
    // reported as 3071.
    if (m_s.invertX)
        rx = kMaxCount - rx;
    if (m_s.invertY)
        ry = kMaxCount - ry;
    if (m_s.noise > 0) {
        rx += m_s.noise * noiseSample();
        ry += m_s.noise * noiseSample();
    }
    // The controller's flags undo the sensor's orientation: swap first,
    // then the inversions, on the axes as reported.
    if (flags.swap)
        std::swap(rx, ry);
    if (flags.invertX)
        rx = kMaxCount - rx;
    if (flags.invertY)
        ry = kMaxCount - ry;
    // The controller reports whole counts.
    return Point{std::round(clampCount(rx)), std::round(clampCount(ry))};
}

Point PanelModel::applyCalibration(const Calibration &c, Point p)
{
    const double d = c.r1 * p.x + c.r2 * p.y + 1.0;
    // A vanishing divisor leaves the point uncorrected, only clamped.
    if (std::fabs(d) < 1e-12)
        return Point{clampCount(p.x), clampCount(p.y)};
    return Point{clampCount((c.ax * p.x + c.bx * p.y + c.dx) / d),
                 clampCount((c.ay * p.x + c.by * p.y + c.dy) / d)};
}

TouchReport PanelModel::report(double x, double y, const OrientationFlags &flags,
                               const Calibration *calibration)
{
    TouchReport r;
    r.rawCounts = rawCounts(x, y, flags);
    r.calibratedCounts = calibration ? applyCalibration(*calibration, r.rawCounts) : r.rawCounts;
    // Count 4095 maps to the full width or height, the inverse of the scaling in rawCounts().
    const auto toPixels = [this](Point c) { return Point{c.x * m_w / kMaxCount, c.y * m_h / kMaxCount}; };
    r.raw = toPixels(r.rawCounts);
    r.calibrated = toPixels(r.calibratedCounts);
    return r;
}

} // namespace padsim
