// Where the panel reports a touch: the sensor's distortion from the true
// screen position to raw 0..4095 counts, the controller's orientation
// flags, and the stored calibration on top.
#pragma once

#include "padsim_core/CalibrationCodec.h"

#include <cstdint>
#include <string>

namespace padsim {

struct PanelSettings
{
    // raw = (scale * u + offset) / (1 + p1 * u + p2 * v), u and v the true
    // position in 0..4095 counts; then the sensor's own axis swap and
    // inversions; then noise of up to +-noise counts.
    double scaleX = 1, scaleY = 1;
    double offsetX = 0, offsetY = 0;
    double p1 = 0, p2 = 0;
    bool swap = false, invertX = false, invertY = false;
    double noise = 0;
    std::uint32_t seed = 1;
};

// Orientation flags of the controller's parameter block: the controller
// undoes a swapped or inverted sensor before reporting.
struct OrientationFlags
{
    bool swap = false, invertX = false, invertY = false;
};

struct Point
{
    double x = 0, y = 0;
};

struct TouchReport
{
    Point rawCounts;     // 0..4095, as the controller reports without calibration
    Point raw;           // the same in screen pixels
    Point calibratedCounts;
    Point calibrated;    // through the stored calibration, in screen pixels
};

class PanelModel
{
public:
    PanelModel(int screenW, int screenH);

    int screenWidth() const { return m_w; }
    int screenHeight() const { return m_h; }
    const PanelSettings &settings() const { return m_s; }
    void setSettings(const PanelSettings &s);

    // Raw counts for a touch at true screen pixel (x, y); draws noise.
    Point rawCounts(double x, double y, const OrientationFlags &flags);
    // The full report; `calibration` null means none stored (identity).
    TouchReport report(double x, double y, const OrientationFlags &flags,
                       const Calibration *calibration);

    // Applies the perspective calibration in 0..4095 space, clamped to it.
    static Point applyCalibration(const Calibration &c, Point counts);

private:
    double noiseSample();

    int m_w, m_h;
    PanelSettings m_s;
    std::uint64_t m_rng = 1;
};

} // namespace padsim
