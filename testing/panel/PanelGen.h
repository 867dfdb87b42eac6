// Calibration runs on a panel with a perspective distortion, for the fit's
// tests, the report's tests and the fit benchmarks: where the panel reports
// a touch at a true position, and random realistic runs (targets on a grid,
// touches through a mild distortion, an offset and noise, truncated to
// whole pixels as the calibration tool records them). Kept apart from the
// emulator's own panel model, which the tests check.
#pragma once

#include <cmath>
#include <random>
#include <vector>

namespace panelgen {

// Reports a touch at (x, y) at ((a x + b y + c) / n, (d x + e y + f) / n)
// with n = 1 + g x + h y.
struct Perspective
{
    double a = 1, b = 0, c = 0;
    double d = 0, e = 1, f = 0;
    double g = 0, h = 0;

    double x(double tx, double ty) const { return (a * tx + b * ty + c) / (1 + g * tx + h * ty); }
    double y(double tx, double ty) const { return (d * tx + e * ty + f) / (1 + g * tx + h * ty); }
};

// A random distortion: the linear terms within 1 +- linear, the shear
// within +-shear, the offsets within +-offset px, the perspective terms
// within +-gMax and +-hMax. `uniform(lo, hi)` draws one number; it is drawn
// in the order a, b, c, d, e, f, g, h.
template <typename Uniform>
Perspective randomPerspective(Uniform &uniform, double linear, double shear, double offset, double gMax, double hMax)
{
    Perspective m;
    m.a = 1 + uniform(-linear, linear);
    m.b = uniform(-shear, shear);
    m.c = uniform(-offset, offset);
    m.d = uniform(-shear, shear);
    m.e = 1 + uniform(-linear, linear);
    m.f = uniform(-offset, offset);
    m.g = uniform(-gMax, gMax);
    m.h = uniform(-hMax, hMax);
    return m;
}

// A run: the screen, the targets and where their touches were reported.
struct Panel
{
    double W = 0, H = 0;
    std::vector<double> tx, ty, ux, uy;
};

// A random screen of 1024x768 to 3840x2160 with grid x grid targets, touched
// through a distortion within 5 % (offsets within 40 px) and +-noise px.
template <typename Rng>
Panel makePanel(Rng &rng, int grid, double noise)
{
    auto U = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    Panel p;
    p.W = std::floor(U(1024, 3841));
    p.H = std::floor(U(768, 2161));
    const Perspective m = randomPerspective(U, 0.05, 0.03, 40, 1e-5, 1e-5);
    const double margin = U(0.04, 0.15);
    for (int j = 0; j < grid; ++j) {
        for (int i = 0; i < grid; ++i) {
            const double x = std::trunc(p.W * (margin + (1 - 2 * margin) * i / (grid - 1)));
            const double y = std::trunc(p.H * (margin + (1 - 2 * margin) * j / (grid - 1)));
            p.tx.push_back(x);
            p.ty.push_back(y);
            p.ux.push_back(std::trunc(m.x(x, y) + U(-noise, noise)));
            p.uy.push_back(std::trunc(m.y(x, y) + U(-noise, noise)));
        }
    }
    return p;
}

} // namespace panelgen
