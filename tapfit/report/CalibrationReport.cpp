/*
 * Turns calibration point pairs into a plain text report and keeps a verification section at its
 * end. writeCalibrationReport gathers a ReportInput from the header and the exchange files, and
 * formatReport measures the pairs against the coefficients sent, an affine fit and leave-one-out
 * fits. On the verification side, summarize has to run first, because the line and section
 * formatters print the errors and verdict it stores. writeVerificationSection then reads the
 * report back and swaps the section at its end. Writing a calibration report replaces the whole
 * file, so an earlier verification section goes with it.
 */
#include "CalibrationReport.h"

#include "FileReplace.h"
#include "MatrixOps.h"
#include "calib/ExchangeFiles.h"
#include "calib/Mapping.h"
#include "PointErrors.h"
#include "SolverRun.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

namespace calreport {

namespace {

// Appends printf-style text of at most 255 characters. vsnprintf returns the length the full text
// would have had, so the count is capped: a 300-character result gives n = 300 but only 255
// characters lie in buf. A negative n is a formatting error and appends nothing.
void appendf(std::string &s, const char *fmt, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n > 0)
        s.append(buf, std::min<std::size_t>(std::size_t(n), sizeof buf - 1));
}

// Guards the scaling between pixels and the calibration range, which depends on a positive, finite
// width and height.
bool usableScreen(const ReportInput &in)
{
    return std::isfinite(in.screenW) && std::isfinite(in.screenH) && in.screenW > 0 && in.screenH > 0;
}

// Residuals of a mapping from scaled touch (x, y) to scaled screen (X, Y);
// map returns false where it has no value.
template <typename Map>
Fit residuals(const ReportInput &in, Map &&map)
{
    Fit fit;
    if (!usableScreen(in) || in.pairs.empty())
        return fit;
    // Valid means the mapping could be tried, not that a pair mapped; appendSummary tells the two
    // apart by comparing unmapped with the number of residuals.
    fit.valid = true;
    double sum = 0;
    std::size_t counted = 0;
    for (std::size_t k = 0; k < in.pairs.size(); ++k) {
        const PointPair &p = in.pairs[k];
        const double x = calib::toRange(p.touchX, in.screenW);
        const double y = calib::toRange(p.touchY, in.screenH);
        double X = 0, Y = 0;
        // NaN stays in the list for a pair without a value, so that residualPx[k] keeps belonging
        // to pairs[k]; formatReport relies on that index.
        double r = std::numeric_limits<double>::quiet_NaN();
        if (map(x, y, X, Y)) {
            const double dx = calib::fromRange(X, in.screenW) - p.targetX;
            const double dy = calib::fromRange(Y, in.screenH) - p.targetY;
            r = std::hypot(dx, dy);
        }
        fit.residualPx.push_back(r);
        if (!std::isfinite(r)) {
            ++fit.unmapped;
            continue;
        }
        sum += r * r;
        ++counted;
        // The first finite residual is taken even when it is 0. If pair 0 has no value and pair 1
        // fits exactly, r > worstPx would be false and worstPair would stay on the unmapped pair
        // 0.
        if (counted == 1 || r > fit.worstPx) {
            fit.worstPx = r;
            fit.worstPair = k;
        }
    }
    fit.rmsPx = counted ? std::sqrt(sum / double(counted)) : 0;
    return fit;
}

// fmt has to consume exactly one double. Callers pad the returned text with %s widths, so "n/a"
// lines up in the tables like a number.
std::string number(double v, const char *fmt)
{
    if (!std::isfinite(v))
        return "n/a";
    std::string s;
    appendf(s, fmt, v);
    return s;
}

void appendSummary(std::string &s, const char *label, const Fit &fit)
{
    if (!fit.valid) {
        appendf(s, "%s no fit (fewer than three pairs, or the touches lie on one line)\n", label);
        return;
    }
    // Without this case the line would show the zero defaults, an RMS of 0.00 px, for a mapping
    // that places no touch at all.
    if (fit.unmapped == fit.residualPx.size()) {
        appendf(s, "%s no pair maps to the screen\n", label);
        return;
    }
    appendf(s, "%s RMS %.2f px, worst %.2f px (pair %zu)", label, fit.rmsPx, fit.worstPx, fit.worstPair + 1);
    if (fit.unmapped)
        appendf(s, ", %zu pair(s) not mapped", fit.unmapped);
    s += '\n';
}

} // namespace

Fit perspectiveFit(const ReportInput &in)
{
    // The pairs are in screen pixels, so coefficients fitted on device counts cannot be measured
    // against them; the pixel version takes their place when there is one.
    const Coefficients &c = in.hasPixelCoefficients ? in.pixelCoefficients : in.coefficients;
    return residuals(in, [&c](double x, double y, double &X, double &Y) { return calib::mapInRange(c, x, y, X, Y); });
}

Fit affineFit(const ReportInput &in)
{
    const std::size_t n = in.pairs.size();
    // Besides the three pairs that three unknowns need, n is capped so that n * 3, the size of the
    // design matrix, still fits the int that Reg takes for its dimensions.
    if (!usableScreen(in) || n < 3 || n > std::size_t(std::numeric_limits<int>::max() / 3))
        return Fit();
    // One row of three per pair: scaled touch x, scaled touch y and 1 for the constant term. On a
    // 1920 wide screen a touch at 960 enters as 960 * 4095 / 1920 = 2047.5.
    std::vector<double> design(n * 3), bX(n), bY(n);
    for (std::size_t k = 0; k < n; ++k) {
        const PointPair &p = in.pairs[k];
        design[k * 3 + 0] = calib::toRange(p.touchX, in.screenW);
        design[k * 3 + 1] = calib::toRange(p.touchY, in.screenH);
        design[k * 3 + 2] = 1.0;
        bX[k] = calib::toRange(p.targetX, in.screenW);
        bY[k] = calib::toRange(p.targetY, in.screenH);
    }
    double ax[3], ay[3];
    // The two axes are separate regressions over the same touches. If either fails, the default
    // Fit is returned, which is invalid and prints as "no fit".
    if (!Reg(bX.data(), design.data(), ax, int(n), 3) || !Reg(bY.data(), design.data(), ay, int(n), 3))
        return Fit();
    return residuals(in, [&](double x, double y, double &X, double &Y) {
        X = ax[0] * x + ax[1] * y + ax[2];
        Y = ay[0] * x + ay[1] * y + ay[2];
        return std::isfinite(X) && std::isfinite(Y);
    });
}

std::vector<std::string> runLines(const RunFacts &run)
{
    std::vector<std::string> lines;
    if (!run.known)
        return lines;
    std::string retaken = "Retaken:     ";
    if (run.retaken.empty()) {
        retaken += "none";
    } else {
        retaken += run.retaken.size() == 1 ? "point " : "points ";
        for (std::size_t k = 0; k < run.retaken.size(); ++k)
            retaken += (k ? ", " : "") + std::to_string(run.retaken[k]);
    }
    lines.push_back(retaken);
    std::string threshold = "Threshold:   ";
    // With no threshold read, the option is not mentioned either, even if one is set.
    if (run.threshold < 0)
        threshold += "unknown (the parameter block was not read)";
    else
        threshold += std::to_string(run.threshold)
            + (run.option >= 0 ? ", noise rejection Option " + std::to_string(run.option + 1)
                               : std::string(", a noise rejection set that is none of the options"));
    lines.push_back(threshold);
    lines.push_back("Replaces:    " + (run.replaced.empty() ? std::string("unknown") : run.replaced));
    return lines;
}

std::string formatReport(const ReportInput &in)
{
    const Fit persp = perspectiveFit(in);
    const Fit affine = affineFit(in);
    // The limit is handed on so that these errors match the ones the screen's table showed.
    const PointErrors left = leaveOneOutErrors(in.pairs, in.screenW, in.screenH, in.outlierPx);
    std::string s = "Calibration report\n\n";
    appendf(s, "Time:        %s\n", in.time.c_str());
    // Identity text may span lines: indent the following ones.
    std::string id = in.controller.empty() ? std::string("(unknown)") : in.controller;
    // Trailing newlines go first; otherwise the indenting below would leave a line of blanks under
    // the identity.
    while (!id.empty() && id.back() == '\n')
        id.pop_back();
    std::string indented;
    // The 13 blanks equal the width of "Controller:  ", so following lines start under the first
    // one's text.
    for (char ch : id) {
        indented += ch;
        if (ch == '\n')
            indented += "             ";
    }
    appendf(s, "Controller:  %s\n", indented.c_str());
    s += "Screen:      " + number(in.screenW, "%g") + " x " + number(in.screenH, "%g") + " pixels\n";
    for (const std::string &line : in.display)
        s += line + "\n";
    for (const std::string &line : runLines(in.run))
        s += line + "\n";
    s += "\n";

    // Two distances per pair that differ: the fit of all pairs bends towards
    // each of them, a fit without the pair does not.
    s += "Point pairs (pixels)\n";
    s += "  fit residual:  from the target to where the fit of all pairs, as sent, puts the touch\n";
    s += "  leave-one-out: from the target to where a fit of the other pairs puts it (the table's error)\n";
    s += "  pair     target X  target Y    touch X   touch Y  fit residual  leave-one-out\n";
    for (std::size_t k = 0; k < in.pairs.size(); ++k) {
        const PointPair &p = in.pairs[k];
        // Either list can be shorter than the pairs, as when the screen size is unusable and no
        // residuals exist; NaN then prints as "n/a" instead of reading past the end.
        const double r = k < persp.residualPx.size() ? persp.residualPx[k] : std::nan("");
        const double l = k < left.errorPx.size() ? left.errorPx[k] : std::nan("");
        appendf(s, "  %4zu %12s %9s %10s %9s %13s %14s\n", k + 1, number(p.targetX, "%g").c_str(),
                number(p.targetY, "%g").c_str(), number(p.touchX, "%g").c_str(), number(p.touchY, "%g").c_str(),
                number(r, "%.2f").c_str(), number(l, "%.2f").c_str());
    }

    appendf(s, "\nCoefficients (touch 0..%.0f to screen 0..%.0f)\n", calib::kRange, calib::kRange);
    // These are always the coefficients sent, also when the residuals above were computed with the
    // pixel version.
    for (std::size_t i = 0; i < calib::kCoefficientCount; ++i)
        appendf(s, "  %s = %s\n", calib::kCoefficientNames[i], number(in.coefficients[i], "%.9f").c_str());

    s += "\nFit residuals over the collected points\n";
    appendSummary(s, "  perspective fit (8 coefficients, as sent):", persp);
    appendSummary(s, "  affine fit (6 coefficients, same points): ", affine);
    s += "Leave-one-out errors (each pair against a fit of the others)\n";
    // The errors are put into a Fit so that appendSummary can print them in the same form as the
    // two fits. The loop follows the rules of residuals: values that are not finite count as
    // unmapped, and the first finite one seeds the worst.
    Fit leftOut;
    leftOut.valid = !left.errorPx.empty();
    leftOut.residualPx = left.errorPx;
    double sum = 0;
    std::size_t counted = 0;
    for (std::size_t k = 0; k < left.errorPx.size(); ++k) {
        const double e = left.errorPx[k];
        if (!std::isfinite(e)) {
            ++leftOut.unmapped;
            continue;
        }
        sum += e * e;
        if (++counted == 1 || e > leftOut.worstPx) {
            leftOut.worstPx = e;
            leftOut.worstPair = k;
        }
    }
    leftOut.rmsPx = counted ? std::sqrt(sum / double(counted)) : 0;
    appendSummary(s, "  perspective model:                        ", leftOut);
    return s;
}

std::string timeText(std::time_t t)
{
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return "unknown";
    char buf[64];
    // strftime returns 0 when the text does not fit and leaves the buffer's contents unspecified,
    // so buf is used only with a nonzero length.
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S %z", &tm);
    return n ? std::string(buf, n) : std::string("unknown");
}

// Fills only the pairs and the screen size of in. Both are overwritten before the checks, so after
// a false return the old values are gone. error may be null.
bool readExchangePoints(const std::string &dir, ReportInput &in, std::string *error)
{
    const std::string base = dir.empty() || dir == "." ? std::string() : dir + "/";
    using namespace calib::exchange;
    const char *const names[4] = {kTargetX, kTargetY, kTouchX, kTouchY};
    std::vector<double> lists[4];
    // Ends as the length of the shortest list: with 9, 9, 8 and 9 numbers read, n is 8 and the
    // ninth entries are dropped, since they make no complete pair.
    std::size_t n = kMaxPairs;
    for (int i = 0; i < 4; ++i) {
        lists[i] = readNumberFile(base + names[i], kMaxPairs).values;
        n = std::min(n, lists[i].size());
    }
    const std::vector<double> screen =
        readNumberFile(base + kScreenDef, kScreenDefSlots).values;
    in.pairs.clear();
    // The order of names matches the field order of PointPair: target x, target y, touch x, touch
    // y. Changing one without the other would swap targets and touches.
    for (std::size_t k = 0; k < n; ++k)
        in.pairs.push_back({lists[0][k], lists[1][k], lists[2][k], lists[3][k]});
    // A file with fewer than two numbers gives 0, which usableScreen refuses below.
    in.screenW = screen.size() >= 2 ? screen[0] : 0;
    in.screenH = screen.size() >= 2 ? screen[1] : 0;
    if (in.pairs.empty()) {
        if (error)
            *error = "no point pairs in pattern/";
        return false;
    }
    if (!usableScreen(in)) {
        if (error)
            *error = std::string("no usable screen size in ") + kScreenDef;
        return false;
    }
    return true;
}

bool writeReportFile(const std::string &path, const std::string &text, std::string *error)
{
    return replaceFileContents(path, text, error);
}

bool writeCalibrationReport(const std::string &dir, const Header &header, const Coefficients &coefficients,
                            std::string *error)
{
    // A standard exception, such as one for lack of memory, becomes a false return with its text,
    // so a failed report does not unwind into the caller.
    try {
        ReportInput in;
        in.time = header.time;
        in.controller = header.controller;
        in.coefficients = coefficients;
        in.display = header.display;
        in.hasPixelCoefficients = header.hasPixelCoefficients;
        in.pixelCoefficients = header.pixelCoefficients;
        in.run = header.run;
        in.outlierPx = header.outlierPx;
        if (!readExchangePoints(dir, in, error))
            return false;
        const std::string base = dir.empty() || dir == "." ? std::string() : dir + "/";
        // The blank line sets the note apart from the report's title.
        const std::string note = header.note.empty() ? std::string() : header.note + "\n\n";
        return writeReportFile(base + calib::exchange::kReport, note + formatReport(in), error);
    } catch (const std::exception &e) {
        if (error)
            *error = e.what();
        return false;
    }
}

} // namespace calreport

namespace calreport {

namespace {
// Serves both as the heading written and as the mark searched for. If its wording changes,
// sections already in report files are no longer found and a second one is added below them.
const char *const kVerificationTitle = "Verification (touches through the new calibration)\n";
} // namespace

// Overwrites every errorPx, the RMS, the worst and the verdict; limitPx has to be set before the
// call because the verdict compares against it.
void summarize(Verification &v)
{
    double sum = 0;
    v.worstPx = 0;
    for (VerificationCheck &c : v.checks) {
        c.errorPx = std::hypot(c.touchX - c.crossX, c.touchY - c.crossY);
        sum += c.errorPx * c.errorPx;
        v.worstPx = std::max(v.worstPx, c.errorPx);
    }
    v.rmsPx = v.checks.empty() ? 0 : std::sqrt(sum / double(v.checks.size()));
    // No checks is a failure, not a pass with zero error. The limit is inclusive: a worst of
    // exactly 4.0 px passes a limit of 4.0.
    v.pass = !v.checks.empty() && v.worstPx <= v.limitPx;
}

// Compares each touch with all crosses. With crosses at x = 100 and 500 on one row, a touch at 320
// for the first is 220 px from its own and 180 px from the other, so the check fails. The cost
// grows with the square of the number of checks.
bool checksAligned(const Verification &v, std::string *why)
{
    for (std::size_t k = 0; k < v.checks.size(); ++k) {
        const VerificationCheck &c = v.checks[k];
        const double own = std::hypot(c.touchX - c.crossX, c.touchY - c.crossY);
        for (std::size_t j = 0; j < v.checks.size(); ++j) {
            const VerificationCheck &o = v.checks[j];
            // Only a strictly nearer cross counts, so a touch halfway between two is accepted. A
            // NaN distance compares false here and is caught after the loop.
            if (j == k || !(std::hypot(c.touchX - o.crossX, c.touchY - o.crossY) < own))
                continue;
            if (why) {
                // appendf adds to what is there, so text left from an earlier call has to go
                // first.
                why->clear();
                appendf(*why, "the touch of check %zu lies nearer cross %zu than its own", k + 1, j + 1);
            }
            return false;
        }
        if (!std::isfinite(own)) {
            if (why) {
                why->clear();
                appendf(*why, "check %zu has no touch position", k + 1);
            }
            return false;
        }
    }
    return true;
}

std::string verdictLine(const Verification &v)
{
    std::string s;
    appendf(s, "RMS %.2f px, worst %.2f px: %s", v.rmsPx, v.worstPx, v.pass ? "PASS" : "FAIL");
    return s;
}

std::string failureLine(const Verification &v)
{
    std::string s;
    if (v.pass || v.checks.empty())
        return s;
    std::size_t worst = 0;
    int beyond = 0;
    for (std::size_t k = 0; k < v.checks.size(); ++k) {
        // The strict comparison keeps the first of several equally bad crosses.
        if (v.checks[k].errorPx > v.checks[worst].errorPx)
            worst = k;
        // Strict as well, to agree with the verdict in summarize: an error equal to the limit is
        // within it.
        if (v.checks[k].errorPx > v.limitPx)
            ++beyond;
    }
    const VerificationCheck &c = v.checks[worst];
    appendf(s, "Cross %zu of %zu at (%s, %s): touch %.1f px off, limit %.1f px; %d of %zu crosses beyond it", worst + 1,
            v.checks.size(), number(c.crossX, "%g").c_str(), number(c.crossY, "%g").c_str(), c.errorPx, v.limitPx,
            beyond, v.checks.size());
    return s;
}

std::string formatVerification(const Verification &v)
{
    std::string s = kVerificationTitle;
    s += "  check    cross X   cross Y    touch X   touch Y      error\n";
    for (std::size_t k = 0; k < v.checks.size(); ++k) {
        const VerificationCheck &c = v.checks[k];
        appendf(s, "  %5zu %10s %9s %10s %9s %8s px", k + 1, number(c.crossX, "%g").c_str(),
                number(c.crossY, "%g").c_str(), number(c.touchX, "%g").c_str(), number(c.touchY, "%g").c_str(),
                number(c.errorPx, "%.2f").c_str());
        // Millimetres are a plain multiple of the pixel error: 4 px at 0.264 mm a pixel print as
        // 1.06 mm.
        if (v.mmPerPx > 0)
            appendf(s, " (%.2f mm)", c.errorPx * v.mmPerPx);
        s += "\n";
    }
    appendf(s, "  %s (limit %.2f px)\n", verdictLine(v).c_str(), v.limitPx);
    if (v.mmPerPx > 0)
        appendf(s, "  RMS %.2f mm, worst %.2f mm\n", v.rmsPx * v.mmPerPx, v.worstPx * v.mmPerPx);
    else if (!v.mmNote.empty())
        s += "  no mm: " + v.mmNote + "\n";
    return s;
}

bool writeVerificationSection(const std::string &dir, const Verification &v, std::string *error)
{
    const std::string base = dir.empty() || dir == "." ? std::string() : dir + "/";
    const std::string path = base + calib::exchange::kReport;
    std::string text;
    {
        // The inner block closes the stream before the same path is replaced below. If the file
        // cannot be opened, text stays empty and the section is written alone.
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream all;
            all << in.rdbuf();
            text = all.str();
        }
    }
    // Cuts from the title to the end of the file, so the section has to stay last; whatever
    // follows it is removed too.
    const std::size_t old = text.find(kVerificationTitle);
    if (old != std::string::npos)
        text.erase(old);
    // Stripping all trailing newlines and then adding exactly two leaves one blank line before the
    // section, however often it is rewritten.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!text.empty())
        text += "\n\n";
    text += formatVerification(v);
    return writeReportFile(path, text, error);
}

} // namespace calreport
