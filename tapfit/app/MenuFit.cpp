/*
 * Shrinks a form to the free screen area, between a tenth of its size and its full size, and says
 * whether and where its window must move. scaled() maps rectangles by such a factor.
 */
#include "tapfit_app/MenuFit.h"

#include <algorithm>
#include <cmath>

namespace MenuFit {

Fit fit(int formW, int formH, const Rect &available, int windowX, int windowY)
{
    Fit f;
    if (formW <= 0 || formH <= 0 || available.w <= 0 || available.h <= 0)
        return f;
    f.scale = std::min({1.0, double(available.w) / formW, double(available.h - kFrameRoom) / formH});
    f.scale = std::max(f.scale, 0.1);
    const int w = int(std::floor(formW * f.scale));
    const int h = int(std::floor(formH * f.scale));
    const bool inside = windowX >= available.x && windowY >= available.y && windowX + w <= available.x + available.w
        && windowY + h <= available.y + available.h;
    if (f.scale < 1 || !inside) {
        f.move = true;
        f.x = available.x + std::max(0, (available.w - w) / 2);
        f.y = available.y + std::max(0, (available.h - kFrameRoom - h) / 2);
    }
    return f;
}

Rect scaled(const Rect &r, double s)
{
    if (s == 1)
        return r;
    // Edges are rounded, not sizes, so touching rectangles still touch: at 1.5, x 1 w 1 becomes 2
    // to 3, and x 2 w 1 becomes 3 to 5.
    const int x = int(std::lround(r.x * s));
    const int y = int(std::lround(r.y * s));
    return {x, y, int(std::lround((r.x + r.w) * s)) - x, int(std::lround((r.y + r.h) * s)) - y};
}

} // namespace MenuFit
