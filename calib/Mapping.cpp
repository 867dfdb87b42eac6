/*
 * Evaluates the perspective mapping in two layers: mapInRange divides in the 0..4095 range, and
 * mapPixels wraps it in the pixel scaling, both assigning their outputs only after the last check
 * has passed.
 */
#include "calib/Mapping.h"

#include <cmath>

namespace calib {

bool mapInRange(const Coefficients &c, double x, double y, double &X, double &Y)
{
    const double d = denominator(c, x, y);
    if (d == 0.0)
        return false;
    const double mx = (c[Ax] * x + c[Bx] * y + c[Dx]) / d;
    const double my = (c[Ay] * x + c[By] * y + c[Dy]) / d;
    // A NaN denominator passes the zero test above, so it is caught here.
    if (!std::isfinite(mx) || !std::isfinite(my))
        return false;
    X = mx;
    Y = my;
    return true;
}

bool mapPixels(const Coefficients &c, double W, double H, double &x, double &y)
{
    double X = 0, Y = 0;
    if (!mapInRange(c, toRange(x, W), toRange(y, H), X, Y))
        return false;
    const double px = fromRange(X, W);
    const double py = fromRange(Y, H);
    if (!std::isfinite(px) || !std::isfinite(py))
        return false;
    x = px;
    y = py;
    return true;
}

} // namespace calib
