#include "SolverRun.h"

#include "CoordCali.h"
#include "ExchangeFiles.h"
#include "FileReplace.h"

#include <algorithm>
#include <cmath>

namespace solver {

namespace {

std::string fmt(const char *f, double a, double b = 0.0)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, f, a, b);
    return buf;
}

std::string failWith(const std::string &why)
{
    return why + "\nfail!\n";
}

bool allFinite(const s_OutputData &o)
{
    const double v[8] = {o.Ax, o.Bx, o.Dx, o.Ay, o.By, o.Dy, o.R1, o.R2};
    return std::all_of(v, v + 8, [](double d) { return std::isfinite(d); });
}

} // namespace

ExchangeInput readExchangeFiles(const std::string &dir)
{
    using namespace exchange;
    ExchangeInput in;
    in.targetX = readNumberFile(dir + kTargetX, kMaxPairs + 1).values;
    if (in.targetX.size() > kMaxPairs) {
        in.tooManyPairs = true;
        in.targetX.resize(kMaxPairs);
    }
    const NumberFile screen = readNumberFile(dir + kScreenDef, kScreenDefSlots);
    in.screenDefFound = screen.opened;
    in.screenDef = screen.values;
    if (in.targetX.empty())
        return in;
    // The target X list governs; the companions' extra values are ignored.
    const std::size_t n = in.targetX.size();
    in.targetY = readNumberFile(dir + kTargetY, n).values;
    in.touchX = readNumberFile(dir + kTouchX, n).values;
    in.touchY = readNumberFile(dir + kTouchY, n).values;
    return in;
}

SolveOutcome solveExchange(const ExchangeInput &in)
{
    using namespace exchange;
    SolveOutcome r;
    if (in.targetX.empty()) {
        r.console = "no data!!\n";
        r.pause = true;
        return r;
    }
    if (in.tooManyPairs || in.targetX.size() > kMaxPairs) {
        r.console = failWith("too many point pairs: " + std::string(kTargetX) + " holds more than "
                             + std::to_string(kMaxPairs) + " values");
        return r;
    }
    if (!in.screenDefFound) {
        r.console = failWith("no screen definition: " + std::string(kScreenDef) + " is missing");
        return r;
    }
    if (in.screenDef.size() < 2) {
        r.console = failWith("bad screen definition: " + std::string(kScreenDef)
                             + " holds fewer than two numbers");
        return r;
    }
    const double w = in.screenDef[0], h = in.screenDef[1];
    if (!(w > 0.0) || !(h > 0.0)) {
        r.console = failWith(fmt("bad screen definition: width and height must be positive, got %g x %g", w, h));
        return r;
    }

    const std::size_t total = in.targetX.size();
    std::size_t n = total;
    std::string shortFiles;
    int shortCount = 0;
    const std::pair<const std::vector<double> *, const char *> companions[] = {
        {&in.targetY, kTargetY}, {&in.touchX, kTouchX}, {&in.touchY, kTouchY}};
    for (const auto &c : companions) {
        if (c.first->size() < total) {
            n = std::min(n, c.first->size());
            shortFiles += shortFiles.empty() ? c.second : std::string(", ") + c.second;
            ++shortCount;
        }
    }
    if (n < total) {
        r.console += "only " + std::to_string(n) + " of " + std::to_string(total)
                     + " point pairs are complete (" + shortFiles
                     + (shortCount > 1 ? " hold" : " holds") + " fewer values than "
                     + kTargetX + "); fitting those\n";
    }
    const int need = minPointsForModel(kModelPerspective);
    if (n < static_cast<std::size_t>(need)) {
        r.console += failWith("too few point pairs: " + std::to_string(n) + ", the fit needs at least "
                              + std::to_string(need));
        return r;
    }

    double screen[kScreenDefSlots] = {};
    std::copy(in.screenDef.begin(), in.screenDef.begin() + std::min(in.screenDef.size(), exchange::kScreenDefSlots),
              screen);
    std::vector<double> tX(in.targetX.begin(), in.targetX.begin() + n);
    std::vector<double> tY(in.targetY.begin(), in.targetY.begin() + n);
    std::vector<double> uX(in.touchX.begin(), in.touchX.begin() + n);
    std::vector<double> uY(in.touchY.begin(), in.touchY.begin() + n);
    s_InputData data{static_cast<std::int32_t>(n), screen, tX.data(), tY.data(), uX.data(), uY.data()};
    s_OutputData out{0, 0, 0, 0, 0, 0, 0, 0};

    if (!CoordCali(&data, &out, kModelPerspective)) {
        r.console += failWith("fit failed: the point pairs do not determine the mapping (repeated or collinear points, or values out of range)");
        return r;
    }
    if (!allFinite(out)) {
        r.console += failWith("fit failed: the coefficients are not all finite");
        return r;
    }
    r.console += formatCoefficientLines(out);
    r.console += "\nsucces!\n";
    r.writeResult = true;
    r.resultText = formatResult(out);
    return r;
}

void run(const std::string &dir, std::FILE *out, std::FILE *err, const std::function<void()> &pause)
{
    const SolveOutcome r = solveExchange(readExchangeFiles(dir));
    std::fputs(r.console.c_str(), out);
    std::fflush(out);
    if (r.pause && pause)
        pause();
    if (!r.writeResult)
        return;
    std::string why;
    if (!replaceFileContents(dir + exchange::kResult, r.resultText, &why)) {
        std::fprintf(err, "calsolve: %s could not be written (%s)\n", exchange::kResult, why.c_str());
        std::fflush(err);
    }
}

} // namespace solver
