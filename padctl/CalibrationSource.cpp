/*
 * Turns a path into coefficients plus the screen size they belong to. readText loads the text
 * under a size cap, and its opening bytes choose the route: a history file goes to the padstore
 * reader, any other text must be eight numbers. On the second route the caller's screen size is
 * used, or folderOf climbs two levels to find the pattern folder. The error pointer must be valid,
 * since failures write through it.
 */
#include "CalibrationSource.h"

#include "calib/ExchangeFiles.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

constexpr std::size_t kMaxResultBytes = 4096;

bool readText(const std::string &path, std::string &text, std::string *error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    // One byte beyond the limit is asked for, so a longer file shows up as 4097 bytes without
    // being read whole.
    text.assign(kMaxResultBytes + 1, '\0');
    in.read(&text[0], std::streamsize(text.size()));
    text.resize(std::size_t(in.gcount()));
    if (text.size() > kMaxResultBytes) {
        *error = path + " is too large for a calibration";
        return false;
    }
    return true;
}

std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    // A slash at index 0 is kept, so "/result.txt" gives "/" and not an empty path.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

} // namespace

SourceStatus readCalibrationSource(const std::string &path, int screenW, int screenH, CalibrationSource &out,
                                   std::string *error)
{
    std::string text;
    if (!readText(path, text, error))
        return SourceStatus::Unreadable;
    if (text.rfind("padsuite-calibration", 0) == 0) {
        if (!padstore::readCalibrationFile(path, out.record, error))
            return SourceStatus::Unreadable;
        out.fromHistory = true;
        return SourceStatus::Ok;
    }

    // A result file: exactly eight finite numbers and nothing else.
    std::istringstream words(text);
    std::string word;
    std::size_t count = 0;
    while (words >> word)
        ++count;
    // Words and parsed numbers must both come to eight: "1 2 3 4 5 6 7 8 x" has nine words and is
    // refused whatever the parser returns.
    const std::vector<double> v = calib::exchange::parseNumbers(text, 9);
    if (count != 8 || v.size() != 8) {
        *error = path + " is neither a calibration history file nor a result file of eight numbers";
        return SourceStatus::Unreadable;
    }
    for (std::size_t i = 0; i < 8; ++i) {
        if (!std::isfinite(v[i])) {
            *error = path + " holds a number that is not finite";
            return SourceStatus::Unreadable;
        }
        out.record.coef[i] = v[i];
    }
    if (screenW <= 0 || screenH <= 0) {
        // output/result.txt -> pattern/OSscreen_DEF.txt beside output/.
        const std::string def = folderOf(folderOf(path)) + "/" + calib::exchange::kScreenDef;
        const calib::exchange::NumberFile f = calib::exchange::readNumberFile(def, 2);
        // The ranges are negated so that NaN, which fails every comparison, is refused too, before
        // the casts to int.
        if (!f.opened || f.values.size() != 2 || !(f.values[0] >= 1 && f.values[0] <= 65535)
            || !(f.values[1] >= 1 && f.values[1] <= 65535)) {
            *error = "the screen size " + path + " was fitted for is unknown (no " + def
                + "); give it with --screen WIDTHxHEIGHT";
            return SourceStatus::NeedsScreen;
        }
        screenW = int(f.values[0]);
        screenH = int(f.values[1]);
    }
    out.record.screenW = screenW;
    out.record.screenH = screenH;
    out.fromHistory = false;
    return SourceStatus::Ok;
}
