/*
 * Places targets 1 to 9 on a three by three grid, numbered down each column, and finds the three
 * baselines of each caption, turned inward at the right and bottom edges.
 */
#include "tapfit_screens/TargetGeometry.h"

namespace TargetGeometry {

Spot target(int n, double x0, double y0, double screenW, double screenH)
{
    // n must be 1 to 9 to stay within the arrays: n = 6 gives column 1 and row 2, so (screenW / 2,
    // screenH - y0).
    const int column = (n - 1) / 3;
    const int row = (n - 1) % 3;
    const double xs[3] = {x0, screenW / 2, screenW - x0};
    const double ys[3] = {y0, screenH / 2, screenH - y0};
    return Spot{xs[column], ys[row]};
}

Caption caption(int n, double tx, double ty, double r)
{
    const bool rightColumn = (n - 1) / 3 == 2;
    const bool bottomRow = (n - 1) % 3 == 2;
    Caption c;
    c.left = rightColumn ? tx - 19 * r : tx + 3 * r;
    if (bottomRow) {
        c.baselines[0] = ty - 7 * r;
        c.baselines[1] = ty - 5 * r;
        c.baselines[2] = ty - 3 * r;
    } else {
        c.baselines[0] = ty + 3 * r;
        c.baselines[1] = ty + 5 * r;
        c.baselines[2] = ty + 7 * r;
    }
    return c;
}

} // namespace TargetGeometry
