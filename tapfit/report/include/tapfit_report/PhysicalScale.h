// Millimetres per pixel from the size a screen says it has. Compositors
// and drivers report anything from 0 mm to one millimetre per pixel when
// they do not know, so a size is only taken when it is plausible for its
// pixels; otherwise the verification shows pixels alone and says why.
#pragma once

#include <string>

namespace calreport {

struct PhysicalScale
{
    // > 0 when the size is plausible.
    double mmPerPx = 0;
    // Why there are no millimetres; empty when there are.
    std::string why;
};

// Plausible: 0.1 mm up to (not including) 1 mm a pixel across and down,
// the two within a factor 1.5 of each other. Exactly 1 mm a pixel is what
// a compositor reports for an output of unknown size.
constexpr double kMinMmPerPx = 0.1;
constexpr double kMaxMmPerPx = 1.0;
constexpr double kMaxAspectSpread = 1.5;

PhysicalScale physicalScale(double widthMm, double heightMm, double widthPx, double heightPx);

} // namespace calreport
