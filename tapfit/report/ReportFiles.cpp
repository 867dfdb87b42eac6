/*
 * Gathers the point pairs and screen size from an exchange folder and puts the finished report
 * back into the same folder. writeCalibrationReport copies the header into a ReportInput, has
 * readExchangePoints fill in the rest, and hands the formatted text to writeReportFile. A failed
 * read returns before the write, so an earlier report stays as it was. Standard exceptions thrown
 * on the way come back as false with their text.
 */
#include "tapfit_report/ReportFiles.h"

#include "calib/ExchangeFiles.h"
#include "coordfit/FileReplace.h"
#include "tapfit_report/ReportText.h"

#include <algorithm>
#include <exception>

namespace calreport {

std::string pathIn(const std::string &dir, const std::string &name)
{
    return dir.empty() || dir == "." ? name : dir + "/" + name;
}

bool readExchangePoints(const std::string &dir, ReportInput &in, std::string *error)
{
    using namespace calib::exchange;
    const char *const names[4] = {kTargetX, kTargetY, kTouchX, kTouchY};
    std::vector<double> lists[4];
    std::size_t n = kMaxPairs;
    for (int i = 0; i < 4; ++i) {
        lists[i] = readNumberFile(pathIn(dir, names[i]), kMaxPairs).values;
        // The shortest list sets the count: sizes 9, 9, 8 and 9 give 8 pairs, and one empty list
        // gives none.
        n = std::min(n, lists[i].size());
    }
    const std::vector<double> screen = readNumberFile(pathIn(dir, kScreenDef), kScreenDefSlots).values;
    in.pairs.clear();
    for (std::size_t k = 0; k < n; ++k)
        in.pairs.push_back({lists[0][k], lists[1][k], lists[2][k], lists[3][k]});
    // Fewer than two numbers leave 0 x 0, which usableScreen rejects below.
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
        // The blank line keeps the note apart from the report's title.
        const std::string note = header.note.empty() ? std::string() : header.note + "\n\n";
        return writeReportFile(pathIn(dir, calib::exchange::kReport), note + formatReport(in), error);
    } catch (const std::exception &e) {
        if (error)
            *error = e.what();
        return false;
    }
}

} // namespace calreport
