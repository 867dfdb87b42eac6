// Accuracy study of the coordinate fit: over thousands of random distorted,
// noisy panels (1024x768 to 3840x2160, noise up to 2 px, whole-pixel touches)
// it prints the worst distance in pixels, anywhere on the screen, between the
// mapping CoordCali fits and the mapping of an independent least-squares
// solution by Householder QR with column pivoting (Eigen), computed in long
// double so that the reference's own rounding does not count against the fit.
// The same figure against the QR solution in double is printed beside it.
//
// usage: calsolve_accuracy [panels] [seed] [fewest scattered points]
// Scattered panels get 5 to 40 points by default; with 4 (exactly determined)
// nearly collinear sets put a pole of the mapping on screen and no double
// precision method, QR included, stays within 0.01 px of the long double one.
#include "FitReference.h"
#include "PanelGen.h"
#include "coordfit/CoordCali.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using panelgen::Panel;

Panel makePanel(std::mt19937_64 &rng, int fewest)
{
    auto U = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    Panel p;
    p.W = std::floor(U(1024, 3841));
    p.H = std::floor(U(768, 2161));
    // Linear part within 6%, shear within 3%, offset within 60 px, and a
    // perspective term bending the far corner by up to about 5%.
    panelgen::Perspective m = panelgen::randomPerspective(U, 0.06, 0.03, 60, 0.025, 0.025);
    m.g /= p.W;
    m.h /= p.H;
    const double noise = U(0, 2);
    const int kind = static_cast<int>(U(0, 3));
    auto add = [&](double x, double y) {
        p.tx.push_back(std::trunc(x));
        p.ty.push_back(std::trunc(y));
        p.ux.push_back(std::trunc(m.x(x, y) + U(-noise, noise)));
        p.uy.push_back(std::trunc(m.y(x, y) + U(-noise, noise)));
    };
    if (kind < 2) {
        // The calibration tool's grids: 3x3 or 4x4 targets with a margin.
        const int n = 3 + kind;
        const double margin = U(0.03, 0.15);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                add(p.W * (margin + (1 - 2 * margin) * i / (n - 1)), p.H * (margin + (1 - 2 * margin) * j / (n - 1)));
    } else {
        const int n = static_cast<int>(U(fewest, 41));
        for (int k = 0; k < n; ++k)
            add(U(0, p.W), U(0, p.H));
    }
    return p;
}

} // namespace

int main(int argc, char **argv)
{
    const long panels = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 5000;
    const unsigned long long seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20261216;
    const int fewest = argc > 3 ? std::max(4, std::atoi(argv[3])) : 5;
    std::mt19937_64 rng(seed);

    std::vector<double> worstPerPanel;
    long refused = 0, skipped = 0;
    double worst = 0, worstVsDoubleQr = 0;
    Panel worstPanel;
    for (long i = 0; i < panels; ++i) {
        Panel p = makePanel(rng, fewest);
        double ref[8], refDouble[8];
        if (!panelgen::qrReference<long double>(p, ref) || !panelgen::qrReference<double>(p, refDouble)) {
            ++skipped;
            continue;
        }
        double screen[8] = {p.W, p.H};
        s_InputData in{static_cast<std::int32_t>(p.tx.size()), screen, p.tx.data(), p.ty.data(), p.ux.data(), p.uy.data()};
        s_OutputData o{};
        if (!CoordCali(&in, &o, kModelPerspective)) {
            ++refused;
            continue;
        }
        const double fit[8] = {o.Ax, o.Bx, o.Dx, o.Ay, o.By, o.Dy, o.R1, o.R2};
        const double w = panelgen::worstGap(fit, ref, p.W, p.H, 64);
        worstVsDoubleQr = std::max(worstVsDoubleQr, panelgen::worstGap(fit, refDouble, p.W, p.H, 64));
        worstPerPanel.push_back(w);
        if (w >= worst) {
            worst = w;
            worstPanel = p;
        }
    }
    std::sort(worstPerPanel.begin(), worstPerPanel.end());
    const auto pct = [&](double q) {
        return worstPerPanel.empty() ? 0.0 : worstPerPanel[static_cast<std::size_t>(q * (worstPerPanel.size() - 1))];
    };
    std::printf("panels compared:        %zu (seed %llu; %ld refused by the fit, %ld rank-deficient for QR)\n",
                worstPerPanel.size(), seed, refused, skipped);
    std::printf("median panel max error: %.3g px\n", pct(0.5));
    std::printf("99th percentile:        %.3g px\n", pct(0.99));
    std::printf("worst mapping error:    %.3g px (screen %gx%g, %zu points)\n", worst, worstPanel.W, worstPanel.H,
                worstPanel.tx.size());
    std::printf("worst vs QR in double:  %.3g px\n", worstVsDoubleQr);
    std::printf("%s\n", worst < 0.01 && refused == 0 ? "within 0.01 px everywhere" : "NOT within 0.01 px");
    return worst < 0.01 && refused == 0 ? 0 : 1;
}
