/*
 * Builds the report as one string from top to bottom: run facts, pair table, coefficients, then
 * three fit summaries. formatReport first computes a perspective fit, an affine fit and the
 * leave-one-out errors, and both the table and the summaries draw on these, so their figures
 * agree. Values that may not be finite go through number, which lets a missing result print as n/a
 * without breaking a column.
 */
#include "tapfit_report/ReportText.h"

#include "TextFormat.h"
#include "calib/Mapping.h"
#include "tapfit_report/FitResiduals.h"
#include "tapfit_report/PointErrors.h"

#include <cmath>
#include <cstddef>

namespace calreport {

namespace {

// Writes one summary line in one of three forms: no fit, a fit that maps no pair, or the figures.
// The first two are ruled out before the figures, because an RMS over no pairs would say nothing.
void appendSummary(std::string &s, const char *label, const Fit &fit)
{
    if (!fit.valid) {
        appendf(s, "%s no fit (fewer than three pairs, or the touches lie on one line)\n", label);
        return;
    }
    if (fit.unmapped == fit.residualPx.size()) {
        appendf(s, "%s no pair maps to the screen\n", label);
        return;
    }
    // worstPair is an index from 0; adding 1 matches the pair numbers in the table.
    appendf(s, "%s RMS %.2f px, worst %.2f px (pair %zu)", label, fit.rmsPx, fit.worstPx, fit.worstPair + 1);
    if (fit.unmapped)
        appendf(s, ", %zu pair(s) not mapped", fit.unmapped);
    s += '\n';
}

} // namespace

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
        // The separator goes before each number but the first, so 3 and 7 give "points 3, 7".
        for (std::size_t k = 0; k < run.retaken.size(); ++k)
            retaken += (k ? ", " : "") + std::to_string(run.retaken[k]);
    }
    lines.push_back(retaken);
    std::string threshold = "Threshold:   ";
    // A negative threshold means unread, and the option is then left out too. The option counts
    // from 0, so a stored 1 prints as Option 2.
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
    // With a limit above 0, pairs found off are set aside and the rest measured again without
    // them; with 0 each pair is simply measured against all the others.
    const PointErrors left = leaveOneOutErrors(in.pairs, in.screenW, in.screenH, in.outlierPx);
    std::string s = "Calibration report\n\n";
    appendf(s, "Time:        %s\n", in.time.c_str());
    // Identity text may span lines: indent the following ones.
    std::string id = in.controller.empty() ? std::string("(unknown)") : in.controller;
    // Trailing newlines go first, or the indenting below would leave a line of bare spaces.
    while (!id.empty() && id.back() == '\n')
        id.pop_back();
    std::string indented;
    for (char ch : id) {
        indented += ch;
        // Thirteen spaces, the width of "Controller:  ", so later lines start under the first.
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
        // A fit may hold fewer residuals than there are pairs; NaN stands in for those and prints
        // as n/a.
        const double r = k < persp.residualPx.size() ? persp.residualPx[k] : std::nan("");
        const double l = k < left.errorPx.size() ? left.errorPx[k] : std::nan("");
        appendf(s, "  %4zu %12s %9s %10s %9s %13s %14s\n", k + 1, number(p.targetX, "%g").c_str(),
                number(p.targetY, "%g").c_str(), number(p.touchX, "%g").c_str(), number(p.touchY, "%g").c_str(),
                number(r, "%.2f").c_str(), number(l, "%.2f").c_str());
    }

    appendf(s, "\nCoefficients (touch 0..%.0f to screen 0..%.0f)\n", calib::kRange, calib::kRange);
    for (std::size_t i = 0; i < calib::kCoefficientCount; ++i)
        appendf(s, "  %s = %s\n", calib::kCoefficientNames[i], number(in.coefficients[i], "%.9f").c_str());

    s += "\nFit residuals over the collected points\n";
    appendSummary(s, "  perspective fit (8 coefficients, as sent):", persp);
    appendSummary(s, "  affine fit (6 coefficients, same points): ", affine);
    s += "Leave-one-out errors (each pair against a fit of the others)\n";
    // A pair set aside keeps the error it had when it was named, so it still weighs in this RMS
    // and can be the worst.
    const Fit leftOut = summarizeResiduals(left.errorPx);
    appendSummary(s, "  perspective model:                        ", leftOut);
    return s;
}

std::string timeText(std::time_t t)
{
    std::tm tm{};
    // localtime_r fills the caller's own tm, unlike localtime with its shared one, and returns
    // null when the time cannot be converted.
    if (!localtime_r(&t, &tm))
        return "unknown";
    char buf[64];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S %z", &tm);
    // strftime returns 0 when the text does not fit, and the buffer's contents are then
    // unspecified, so they are not used.
    return n ? std::string(buf, n) : std::string("unknown");
}

} // namespace calreport
