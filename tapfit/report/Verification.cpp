/*
 * Measures how far each touch landed from its cross, judges the set by its worst distance and
 * words the result for the screen and the report. summarize has to run first, since the verdict,
 * the failure line and the section read the errors, RMS and pass flag it stores. checksAligned
 * works from the positions alone and does not depend on it. writeVerificationSection reads the
 * report back, cuts an earlier section off and appends the new one.
 */
#include "tapfit_report/Verification.h"

#include "TextFormat.h"
#include "calib/ExchangeFiles.h"
#include "tapfit_report/ReportFiles.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace calreport {

namespace {
// Also the marker by which an earlier section is found: with a changed title, sections written
// under the old one would stay and a second would follow.
const char *const kVerificationTitle = "Verification (touches through the new calibration)\n";
} // namespace

void summarize(Verification &v)
{
    double sum = 0;
    v.worstPx = 0;
    for (VerificationCheck &c : v.checks) {
        c.errorPx = std::hypot(c.touchX - c.crossX, c.touchY - c.crossY);
        sum += c.errorPx * c.errorPx;
        v.worstPx = std::max(v.worstPx, c.errorPx);
    }
    // Errors of 3 and 4 px give sqrt(25 / 2), about 3.54. No checks give 0 instead of a division
    // by zero.
    v.rmsPx = v.checks.empty() ? 0 : std::sqrt(sum / double(v.checks.size()));
    // A worst error equal to the limit still passes; an empty set does not.
    v.pass = !v.checks.empty() && v.worstPx <= v.limitPx;
}

bool checksAligned(const Verification &v, std::string *why)
{
    for (std::size_t k = 0; k < v.checks.size(); ++k) {
        const VerificationCheck &c = v.checks[k];
        const double own = std::hypot(c.touchX - c.crossX, c.touchY - c.crossY);
        for (std::size_t j = 0; j < v.checks.size(); ++j) {
            const VerificationCheck &o = v.checks[j];
            // With crosses at x 100 and 500 on one row, a touch at 480 for the first is 380 px
            // from its own and 20 px from the other, so it fails. An equal distance is accepted.
            if (j == k || !(std::hypot(c.touchX - o.crossX, c.touchY - o.crossY) < own))
                continue;
            if (why) {
                why->clear();
                appendf(*why, "the touch of check %zu lies nearer cross %zu than its own", k + 1, j + 1);
            }
            return false;
        }
        // Comparisons with NaN are false, so a touch without a position gets through the loop
        // above and has to be caught here.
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
        // Among equal errors the first cross is kept.
        if (v.checks[k].errorPx > v.checks[worst].errorPx)
            worst = k;
        // Strictly above, as in the verdict: a cross exactly at the limit is not counted.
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
        // The scale is 0 when no plausible size is known, and the line then ends with the pixels.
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
    const std::string path = pathIn(dir, calib::exchange::kReport);
    std::string text;
    {
        // The inner block closes the file before it is replaced below.
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream all;
            all << in.rdbuf();
            text = all.str();
        }
    }
    const std::size_t old = text.find(kVerificationTitle);
    // Cuts from the title to the end of the text, so whatever followed the old section goes with
    // it.
    if (old != std::string::npos)
        text.erase(old);
    // Stripping the newlines and adding two back leaves exactly one blank line before the section,
    // however often it is rewritten.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!text.empty())
        text += "\n\n";
    text += formatVerification(v);
    return writeReportFile(path, text, error);
}

} // namespace calreport
