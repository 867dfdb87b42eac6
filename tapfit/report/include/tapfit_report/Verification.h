// The check on the screen after a write-back: one touch per cross, through
// the controller's new calibration, its verdict and its section at the end
// of output/report.txt. Standard library only.
#pragma once

#include <string>
#include <vector>

namespace calreport {

struct VerificationCheck
{
    double crossX = 0, crossY = 0; // where the cross was drawn, pixels
    double touchX = 0, touchY = 0; // where the touch was reported, pixels
    double errorPx = 0;
};

struct Verification
{
    std::vector<VerificationCheck> checks;
    double rmsPx = 0;
    double worstPx = 0;
    double limitPx = 0;
    bool pass = false;
    double mmPerPx = 0; // > 0 when the screen reports a plausible physical size
    std::string mmNote; // why there are no mm, when there are none
};

// Fills each error, the RMS, the worst and the verdict (worst within limit).
void summarize(Verification &v);
// True when every check's touch lies nearer its own cross than any other
// check's: a summary of checks shifted by a stray touch is never kept. Else
// why says which check.
bool checksAligned(const Verification &v, std::string *why);
// "RMS 0.42 px, worst 0.91 px: PASS"
std::string verdictLine(const Verification &v);
// Why a verification failed, one line: the cross furthest off, where it is,
// how far its touch landed and how many crosses are beyond the limit
// ("Cross 3 of 5 at (960, 540): touch 42.5 px off, limit 4.0 px; 2 of 5
// crosses beyond it"). Empty when it passed.
std::string failureLine(const Verification &v);
// The "Verification" section, from its title line to its end.
std::string formatVerification(const Verification &v);
// Puts the section at the end of dir/output/report.txt in one step,
// replacing a section an earlier verification left there. A missing report
// gets a file holding the section alone.
bool writeVerificationSection(const std::string &dir, const Verification &v, std::string *error);

} // namespace calreport
