// Random, realistic calibration runs for the fit tests: targets on a grid,
// touches through a mild perspective distortion, an offset and noise,
// truncated to whole pixels as the calibration tool records them.
#pragma once

#include <cmath>
#include <random>
#include <vector>

struct Panel {
    double W = 0, H = 0;
    std::vector<double> tx, ty, ux, uy;
};

inline Panel makePanel(std::mt19937 &rng, int grid, double noise)
{
    auto U = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    Panel p;
    p.W = std::floor(U(1024, 3841));
    p.H = std::floor(U(768, 2161));
    const double a = 1 + U(-0.05, 0.05), b = U(-0.03, 0.03), c = U(-40, 40);
    const double d = U(-0.03, 0.03), e = 1 + U(-0.05, 0.05), f = U(-40, 40);
    const double g = U(-1e-5, 1e-5), h = U(-1e-5, 1e-5);
    const double margin = U(0.04, 0.15);
    for (int j = 0; j < grid; ++j) {
        for (int i = 0; i < grid; ++i) {
            const double x = std::trunc(p.W * (margin + (1 - 2 * margin) * i / (grid - 1)));
            const double y = std::trunc(p.H * (margin + (1 - 2 * margin) * j / (grid - 1)));
            const double den = 1 + g * x + h * y;
            p.tx.push_back(x);
            p.ty.push_back(y);
            p.ux.push_back(std::trunc((a * x + b * y + c) / den + U(-noise, noise)));
            p.uy.push_back(std::trunc((d * x + e * y + f) / den + U(-noise, noise)));
        }
    }
    return p;
}
