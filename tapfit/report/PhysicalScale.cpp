/*
 * Derives millimetres per pixel from the size a screen reports, or says in why the figures cannot
 * be used. The checks run from missing sizes to implausible ones, so the divisions see only
 * positive, finite numbers.
 */
#include "tapfit_report/PhysicalScale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace calreport {

namespace {

// Text beyond 199 characters is cut off.
template <typename... Values>
std::string format(const char *pattern, Values... values)
{
    char buf[200];
    std::snprintf(buf, sizeof buf, pattern, values...);
    return buf;
}

} // namespace

PhysicalScale physicalScale(double widthMm, double heightMm, double widthPx, double heightPx)
{
    PhysicalScale s;
    // Written as !(x > 0) so that NaN is refused together with zero and negative sizes.
    if (!(widthPx > 0) || !(heightPx > 0) || !std::isfinite(widthPx) || !std::isfinite(heightPx)) {
        s.why = "the screen's size in pixels is unknown";
        return s;
    }
    if (!(widthMm > 0) || !(heightMm > 0) || !std::isfinite(widthMm) || !std::isfinite(heightMm)) {
        s.why = format("the screen reports no physical size (%g x %g mm for %g x %g px)", widthMm, heightMm,
                       widthPx, heightPx);
        return s;
    }
    const double across = widthMm / widthPx;
    const double down = heightMm / heightPx;
    const std::string size = format("the screen reports %g x %g mm for %g x %g px", widthMm, heightMm, widthPx,
                                    heightPx);
    // The lower bound is allowed, the upper one is not.
    if (across < kMinMmPerPx || across >= kMaxMmPerPx || down < kMinMmPerPx || down >= kMaxMmPerPx) {
        s.why = size + format(" (%.3f x %.3f mm a pixel, plausible is %g to %g)", across, down, kMinMmPerPx,
                              kMaxMmPerPx);
        return s;
    }
    // Compares the larger pitch with the smaller, whichever axis it is on. A 508 x 286 mm screen
    // of 1920 x 1080 gives 0.2646 and 0.2648, almost equal.
    if (std::max(across, down) > kMaxAspectSpread * std::min(across, down)) {
        s.why = size + format(" (%.3f mm a pixel across, %.3f down: not one screen's pixels)", across, down);
        return s;
    }
    s.mmPerPx = across;
    return s;
}

} // namespace calreport
