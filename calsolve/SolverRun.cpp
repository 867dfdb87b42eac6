/*
 * Carries one solver run from the input files to the result file. readExchangeFiles gathers values
 * and read problems into an ExchangeInput, solveExchange turns that into a SolveOutcome without
 * touching a file, and run prints the outcome and replaces the result file. Problems travel as
 * text inside these structs, and a refusal at any step leaves writeResult false, so an existing
 * result file is not replaced.
 */
#include "coordfit/SolverRun.h"

#include "calib/ExchangeFiles.h"
#include "coordfit/CoordCali.h"
#include "coordfit/FileReplace.h"
#include "coordfit/ResultText.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace solver {

namespace {

// Text beyond 255 characters is cut off. A format with a single conversion may leave b out, since
// printf ignores surplus arguments.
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
    const calib::Coefficients c = coefficientsOf(o);
    return std::all_of(c.begin(), c.end(), [](double d) { return std::isfinite(d); });
}

} // namespace

// Builds the covariance matrix of the first n points and takes the square roots of its two
// eigenvalues, which are the standard deviations along and across the main direction. The corners
// (0,0), (100,0), (0,100), (100,100) give sxx = syy = 2500 and sxy = 0, so both are 50: Area. The
// two points (0,0) and (100,100) give sxx = syy = sxy = 2500, so major is about 70.7 and minor 0:
// OneLine.
PointSpread pointSpread(const std::vector<double> &x, const std::vector<double> &y, std::size_t n)
{
    // Also keeps n == 0 away from the divisions below and short lists away from the indexing.
    if (n == 0 || x.size() < n || y.size() < n)
        return PointSpread::OnePoint;
    double mx = 0, my = 0;
    for (std::size_t k = 0; k < n; ++k) {
        mx += x[k];
        my += y[k];
    }
    mx /= double(n);
    my /= double(n);
    double sxx = 0, sxy = 0, syy = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const double dx = x[k] - mx, dy = y[k] - my;
        sxx += dx * dx;
        sxy += dx * dy;
        syy += dy * dy;
    }
    sxx /= double(n);
    sxy /= double(n);
    syy /= double(n);
    if (!std::isfinite(sxx) || !std::isfinite(syy) || !std::isfinite(sxy))
        return PointSpread::Area; // out of range: the fit itself refuses it
    // Spread along the points' main direction and across it (pixels).
    const double half = (sxx + syy) / 2;
    // The bracket is the determinant. Rounding can push the difference slightly below zero, where
    // sqrt would give NaN, hence the clamp here and in the next two lines.
    const double root = std::sqrt(std::max(0.0, half * half - (sxx * syy - sxy * sxy)));
    const double major = std::sqrt(std::max(0.0, half + root));
    const double minor = std::sqrt(std::max(0.0, half - root));
    if (!(major >= 1.0))
        return PointSpread::OnePoint;
    // The width across must reach one pixel and also 1% of the length: with major 500, minor must
    // be at least 5. Below a major of 100 the one-pixel floor decides.
    if (!(minor >= std::max(1.0, 0.01 * major)))
        return PointSpread::OneLine;
    return PointSpread::Area;
}

namespace {

std::string cannotRead(const char *name, const calib::exchange::NumberFile &f)
{
    return std::string(name) + " cannot be read: " + f.openError;
}

// The line naming a word among a file's numbers; bytes that would not
// print are shown as '?'.
std::string notANumber(const char *name, const calib::exchange::NumberFile &f)
{
    std::string token = f.badToken;
    for (char &c : token)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            c = '?';
    return std::string(name) + " holds \"" + token + "\" after " + std::to_string(f.values.size())
           + " values, which is not a number";
}

} // namespace

ExchangeInput readExchangeFiles(const std::string &dir)
{
    using namespace calib::exchange;
    ExchangeInput in;
    // Keeps only the first problem, so the order of the calls below decides which file is named.
    const auto problem = [&in](const char *name, const NumberFile &f) {
        if (!in.pointFileProblem.empty())
            return;
        if (!f.opened)
            in.pointFileProblem = cannotRead(name, f);
        else if (!f.badToken.empty())
            in.pointFileProblem = notANumber(name, f);
    };
    // Asking for one value beyond the cap tells a file that is exactly full from one that holds
    // too many.
    const NumberFile targetX = readNumberFile(dir + kTargetX, kMaxPairs + 1);
    in.targetX = targetX.values;
    in.targetXError = targetX.opened ? std::string() : cannotRead(kTargetX, targetX);
    // A bad word is recorded here only if no number came before it. After at least one number, it
    // is reported through pointFileProblem instead.
    if (in.targetXError.empty() && targetX.values.empty() && !targetX.badToken.empty())
        in.targetXError = notANumber(kTargetX, targetX);
    if (in.targetX.size() > kMaxPairs) {
        // The flag has to carry this on, because after the resize the list's size no longer shows
        // it.
        in.tooManyPairs = true;
        in.targetX.resize(kMaxPairs);
    }
    // Read before the early return below, so the screen fields are filled even when there are no
    // targets.
    const NumberFile screen = readNumberFile(dir + kScreenDef, kScreenDefSlots);
    in.screenDefFound = screen.opened;
    in.screenDefError = screen.openError;
    in.screenDef = screen.values;
    // Without targets the other three lists are not read; solveExchange answers "no data!!" before
    // it looks at them.
    if (in.targetX.empty())
        return in;
    problem(kTargetX, targetX);
    // Read whole, so a companion with more values than trainTargetX.txt is seen.
    const NumberFile targetY = readNumberFile(dir + kTargetY, kMaxPairs + 1);
    const NumberFile touchX = readNumberFile(dir + kTouchX, kMaxPairs + 1);
    const NumberFile touchY = readNumberFile(dir + kTouchY, kMaxPairs + 1);
    problem(kTargetY, targetY);
    problem(kTouchX, touchX);
    problem(kTouchY, touchY);
    in.targetY = targetY.values;
    in.touchX = touchX.values;
    in.touchY = touchY.values;
    return in;
}

// The checks return one by one, so their order decides which message appears when several things
// are wrong. Later steps rely on earlier ones: the spread test and the fit index all four lists by
// n, which holds only after the length check. writeResult is set at the very end, once the fit has
// passed.
SolveOutcome solveExchange(const ExchangeInput &in)
{
    using namespace calib::exchange;
    SolveOutcome r;
    if (in.targetX.empty()) {
        r.console = "no data!!\n";
        if (!in.targetXError.empty())
            r.console += in.targetXError + "\n";
        r.pause = true;
        return r;
    }
    // readExchangeFiles trims the list and sets the flag; the size test covers an input that was
    // filled in some other way.
    if (in.tooManyPairs || in.targetX.size() > kMaxPairs) {
        r.console = failWith("too many point pairs: " + std::string(kTargetX) + " holds more than "
                             + std::to_string(kMaxPairs) + " values");
        return r;
    }
    if (!in.pointFileProblem.empty()) {
        r.console = failWith(in.pointFileProblem);
        return r;
    }
    if (!in.screenDefFound) {
        // Only the error's text is kept, so a missing file is recognised by comparing it with the
        // system's wording for ENOENT. An empty text also counts as missing.
        const bool missing = in.screenDefError.empty() || in.screenDefError == std::strerror(ENOENT);
        r.console = failWith("no screen definition: " + std::string(kScreenDef)
                             + (missing ? " is missing" : " cannot be read: " + in.screenDefError));
        return r;
    }
    if (in.screenDef.size() < 2) {
        r.console = failWith("bad screen definition: " + std::string(kScreenDef)
                             + " holds fewer than two numbers");
        return r;
    }
    const double w = in.screenDef[0], h = in.screenDef[1];
    // Written as negated comparisons so that NaN is refused along with zero and negative sizes.
    if (!(w > 0.0) || !(h > 0.0)) {
        r.console = failWith(fmt("bad screen definition: width and height must be positive, got %g x %g", w, h));
        return r;
    }

    // The four lists are parallel: a list of another length means the
    // pairs no longer line up, so nothing is fitted.
    const std::size_t n = in.targetX.size();
    if (in.targetY.size() != n || in.touchX.size() != n || in.touchY.size() != n) {
        r.console = failWith("the point files hold different numbers of values: " + std::string(kTargetX) + " "
                             + std::to_string(n) + ", " + kTargetY + " " + std::to_string(in.targetY.size()) + ", "
                             + kTouchX + " " + std::to_string(in.touchX.size()) + ", " + kTouchY + " "
                             + std::to_string(in.touchY.size()));
        return r;
    }
    const int need = minPointsForModel(kModelPerspective);
    if (n < static_cast<std::size_t>(need)) {
        r.console += failWith("too few point pairs: " + std::to_string(n) + ", the fit needs at least "
                              + std::to_string(need));
        return r;
    }
    // Both sides are tested, because well-spread targets can still come with touches that all fall
    // on one line. Targets come first and are the ones named if both fail.
    const std::pair<PointSpread, const char *> spreads[] = {
        {pointSpread(in.targetX, in.targetY, n), "targets"}, {pointSpread(in.touchX, in.touchY, n), "touches"}};
    for (const auto &sp : spreads) {
        if (sp.first == PointSpread::Area)
            continue;
        r.console += failWith(std::string("fit refused: the ") + sp.second
                              + (sp.first == PointSpread::OnePoint ? " all lie on one point"
                                                                   : " all lie on one line")
                              + "; the mapping needs points spread over the screen");
        return r;
    }

    // Slots the file did not fill stay zero: "1920 1080" gives 1920, 1080 and zeros after them.
    // The min keeps a longer list from running past the array.
    double screen[kScreenDefSlots] = {};
    std::copy(in.screenDef.begin(), in.screenDef.begin() + std::min(in.screenDef.size(), calib::exchange::kScreenDefSlots),
              screen);
    // s_InputData holds pointers to non-const double while in is const, so the fit gets its own
    // copies. They must outlive the CoordCali call.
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
    // A NaN or infinity would otherwise go into the result file as a word instead of a number.
    if (!allFinite(out)) {
        r.console += failWith("fit failed: the coefficients are not all finite");
        return r;
    }
    r.console += formatCoefficientLines(out);
    r.console += "\n";
    r.writeResult = true;
    r.resultText = formatResult(out);
    return r;
}

void run(const std::string &dir, std::FILE *out, std::FILE *, const std::function<void()> &pause)
{
    const SolveOutcome r = solveExchange(readExchangeFiles(dir));
    std::fputs(r.console.c_str(), out);
    // Flushed before pause() can block, so the message is not still sitting in the buffer while
    // the user is asked to respond.
    std::fflush(out);
    // pause may be an empty std::function, and calling one of those throws.
    if (r.pause && pause)
        pause();
    if (!r.writeResult)
        return;
    // Success only once the coefficients are where the caller reads them.
    std::string why;
    if (replaceFileContents(dir + calib::exchange::kResult, r.resultText, &why))
        std::fputs("succes!\n", out);
    else
        std::fputs(failWith(std::string(calib::exchange::kResult) + " could not be written (" + why + ")").c_str(), out);
    std::fflush(out);
}

} // namespace solver
