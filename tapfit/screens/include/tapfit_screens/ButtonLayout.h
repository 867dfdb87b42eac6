#pragma once

#include "tapfit_screens/ScreenLayout.h"

#include <vector>

// The EXIT and RETRY buttons of a finished calibration run: 100 x 100 pixel
// squares centred at (W/4, H/2) and (3W/4, H/2); a failed verification adds
// RESTORE beside RETRY, one button's width to its right. Touches count
// strictly inside the square.
namespace ButtonLayout {

constexpr double kHalfSize = 50.0;

struct Centre
{
    double x;
    double y;
};

inline Centre exitCentre(double screenW, double screenH) { return {screenW / 4, screenH / 2}; }
inline Centre retryCentre(double screenW, double screenH) { return {3 * screenW / 4, screenH / 2}; }
// Kept on a narrow screen (a desktop at 200 %), a few pixels from its edge.
inline Centre restoreCentre(double screenW, double screenH)
{
    const double x = 3 * screenW / 4 + 4 * kHalfSize;
    const double edge = screenW - kHalfSize - 4;
    return {x < edge ? x : edge, screenH / 2};
}

// The squares as drawn, for the texts laid around them.
inline ScreenLayout::Box box(Centre c)
{
    return {c.x - kHalfSize, c.y - kHalfSize, c.x + kHalfSize, c.y + kHalfSize};
}
inline std::vector<ScreenLayout::Box> boxes(double screenW, double screenH)
{
    return {box(exitCentre(screenW, screenH)), box(retryCentre(screenW, screenH))};
}

inline bool hit(Centre c, double x, double y)
{
    return c.x - kHalfSize < x && x < c.x + kHalfSize && c.y - kHalfSize < y && y < c.y + kHalfSize;
}

} // namespace ButtonLayout
