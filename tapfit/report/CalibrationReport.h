// The calibration report: how well the coefficients sent to the controller
// fit the collected points, in screen pixels, and what an affine fit of the
// same points would have left, written to output/report.txt beside the
// exchange files. Standard library only.
//
// After a write-back the caller needs one line:
//   std::string error;
//   if (!calreport::writeCalibrationReport(".", {calreport::timeText(std::time(nullptr)), identity},
//                                          coefficients, &error))
//       ... log error; nothing else depends on the report
#pragma once

#include "calib/Coefficients.h"

#include <array>
#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

namespace calreport {

using calib::Coefficients;

struct PointPair
{
    double targetX = 0, targetY = 0; // where the target was drawn, pixels
    double touchX = 0, touchY = 0;   // where the touch was reported, pixels
};

// What the run did and found beside its points: the rows taken again, the
// controller's threshold and option, and the calibration the new one
// replaced.
struct RunFacts
{
    bool known = false;          // false: none of it is recorded
    std::vector<int> retaken;    // point numbers (1-based) taken again, in order
    int threshold = -1;          // the master chip's, -1 unread
    int option = -1;             // 0..2, -1 none of the options
    std::string replaced;        // "the calibration of ..." or why none is known
};

struct ReportInput
{
    std::string time;        // as it is to appear
    std::string controller;  // the controller's identity, one or more lines
    double screenW = 0, screenH = 0;
    std::vector<PointPair> pairs;
    Coefficients coefficients{};
    // The monitor, X's mapping of the device and the orientation flags,
    // one line each.
    std::vector<std::string> display{};
    // When the fit was made on the device's counts: the same mapping in the
    // monitor's pixels, for the residuals.
    bool hasPixelCoefficients = false;
    Coefficients pixelCoefficients{};
    RunFacts run{};
    // The leave-one-out limit the screen's table used (0: none): the
    // errors are measured as the table measured them.
    double outlierPx = 0;
};

// Distance in pixels between each target and where a mapping puts its touch.
struct Fit
{
    bool valid = false;               // false: no fit (too few or collinear points)
    std::vector<double> residualPx;   // one per pair; NaN where the mapping has no value
    double rmsPx = 0;                 // over the pairs with a value
    double worstPx = 0;
    std::size_t worstPair = 0;        // index into pairs
    std::size_t unmapped = 0;         // pairs without a value
};

// The residuals the given coefficients leave: touches and targets scaled to
// 0..4095 by the screen size (x by 4095/W, y by 4095/H), the touch mapped,
// the difference scaled back to pixels.
Fit perspectiveFit(const ReportInput &in);

// The residuals of a six-coefficient least-squares fit of the same pairs
// (X = a*x + b*y + c for each axis), solved with the calibration's own
// regression. Invalid with fewer than three pairs or collinear touches.
Fit affineFit(const ReportInput &in);

// The whole report text.
std::string formatReport(const ReportInput &in);

// "2024-05-01 14:03:07 +0200", local time.
std::string timeText(std::time_t t);

// Reads the pairs and screen size from dir's pattern/ files as calsolve
// does (the pairs the four lists hold in common). False with a reason when
// there is no pair or no usable screen size.
bool readExchangePoints(const std::string &dir, ReportInput &in, std::string *error);

// Replaces path with text in one step: a temporary file in the same folder,
// created exclusively, flushed and renamed into place. On failure any old
// file stays, no temporary is left and error says why.
bool writeReportFile(const std::string &path, const std::string &text, std::string *error);

struct Header
{
    std::string time;
    std::string controller;
    // A first line above the report (why nothing was sent); empty for none.
    std::string note;
    std::vector<std::string> display{};
    bool hasPixelCoefficients = false;
    Coefficients pixelCoefficients{};
    RunFacts run{};
    double outlierPx = 0;
};

// "Retaken:     points 3, 7", "Threshold:   20, noise rejection Option 2",
// "Replaces:    ...": the run's lines, empty when none is known.
std::vector<std::string> runLines(const RunFacts &run);

// The check on the screen after a write-back: one touch per cross, through
// the controller's new calibration.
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

// Reads dir's pattern/ files, formats the report for the coefficients sent
// and writes dir/output/report.txt. dir "" or "." is the working directory.
bool writeCalibrationReport(const std::string &dir, const Header &header, const Coefficients &coefficients,
                            std::string *error);

} // namespace calreport
