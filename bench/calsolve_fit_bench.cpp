// CoordCali (perspective model) on 9, 100 and 1000 point pairs of a
// distorted, noisy 1920x1080 panel.
#include "PanelGen.h"
#include "coordfit/CoordCali.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

panelgen::Panel makePoints(int n)
{
    // The fixed seed gives the same points on every call with the same n, so timings of separate
    // runs compare the same fit.
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> ux(50, 1870), uy(50, 1030), noise(-2, 2);
    const panelgen::Perspective panel{0.985, 0.012, 14, -0.008, 0.975, 9, 4e-6, 2.5e-6};
    panelgen::Panel p;
    p.W = 1920;
    p.H = 1080;
    for (int k = 0; k < n; ++k) {
        // Nine points sit on the usual 3x3 target grid; more are spread at random.
        const double x = n == 9 ? 192 + 768 * (k % 3) : ux(rng);
        // Column from k % 3, row from k / 3: k = 5 gives (1728, 540), so the grid keeps a 10%
        // margin.
        const double y = n == 9 ? 108 + 432 * (k / 3) : uy(rng);
        p.tx.push_back(x);
        p.ty.push_back(y);
        // Touches are cut to whole pixels after up to 2 px of noise.
        p.ux.push_back(std::trunc(panel.x(x, y) + noise(rng)));
        p.uy.push_back(std::trunc(panel.y(x, y) + noise(rng)));
    }
    return p;
}

void BM_CoordCali(benchmark::State &state)
{
    panelgen::Panel p = makePoints(static_cast<int>(state.range(0)));
    double screen[8] = {1920, 1080};
    // The input points into p's vectors and screen, so both must outlive the loop unchanged.
    s_InputData in{static_cast<std::int32_t>(p.tx.size()), screen, p.tx.data(), p.ty.data(), p.ux.data(), p.uy.data()};
    s_OutputData out{};
    for (auto _ : state) {
        const int rc = CoordCali(&in, &out, kModelPerspective);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(out);
    }
    // Items are point pairs, making the rates of different sizes comparable.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_CoordCali)->Arg(9)->Arg(100)->Arg(1000);
