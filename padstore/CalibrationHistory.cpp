/*
 * Stores calibrations as small text files of "key value" lines and reads them back strictly.
 * Adding an entry formats the record, parses that text as a trial, writes it under a new stamped
 * name, prunes old entries with their reports and reads the file back. Verification results come
 * later and rewrite the entry in place, while reports sit beside it under the same stamp. Reading,
 * updating and listing all go through the same parser, so formatter and parser must change
 * together.
 */
#include "CalibrationHistory.h"

#include "IdentityHeader.h"
#include "StateDir.h"
#include "StoreFiles.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace padstore {

namespace {

const char kMagic[] = "padsuite-calibration 1";
const char kSuffix[] = ".cal";
constexpr std::size_t kMaxFile = 64 * 1024;
// The names reportPath accepts and add cleans up after pruning; a report name added here is
// covered by both.
const char *const kReportNames[] = {"report.txt", "report.png"};

void setError(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
}


// Six significant digits are enough for the verification figures: 0.123456789 is stored as
// 0.123457. The coefficients go through number() instead.
std::string figure(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}



} // namespace

CalibrationHistory::CalibrationHistory(std::string dir)
    : m_dir(std::move(dir))
{
}

CalibrationHistory CalibrationHistory::userDefault(std::string *error)
{
    return CalibrationHistory(stateDir("calibrations", error));
}

const char *verdictText(Verdict v)
{
    switch (v) {
    case Verdict::Pass:
        return "PASS";
    case Verdict::Fail:
        return "FAIL";
    case Verdict::Unknown:
        break;
    }
    return "";
}

std::string formatCalibration(const CalibrationRecord &r)
{
    std::string s;
    s += std::string(kMagic) + "\n";
    s += formatIdentityHeader(r.time, r.id);
    s += "screen " + std::to_string(r.screenW) + " " + std::to_string(r.screenH) + "\n";
    s += "coefficients";
    for (double c : r.coef)
        s += " " + number(c);
    s += "\n";
    // A negative figure means not known and gets no line. NaN fails the comparison too and is left
    // out the same way.
    if (r.rms >= 0)
        s += "rms " + figure(r.rms) + "\n";
    if (r.worst >= 0)
        s += "worst " + figure(r.worst) + "\n";
    if (r.verdict != Verdict::Unknown)
        s += std::string("verdict ") + verdictText(r.verdict) + "\n";
    // Free text, kept to one line.
    const auto line = [&s](const char *key, std::string v) {
        // A line break inside the text would start a new line that the parser reads as a key of
        // its own: "A\nrms 0" is stored as "monitor A rms 0".
        for (char &ch : v)
            if (ch == '\n' || ch == '\r')
                ch = ' ';
        if (!v.empty())
            s += std::string(key) + " " + v + "\n";
    };
    line("monitor", r.monitor);
    line("mapping", r.mapping);
    line("orientation", r.orientation);
    return s;
}

// Fills a local record and copies it to out at the end, so a failed parse leaves out untouched.
bool parseCalibration(const std::string &text, CalibrationRecord &out, std::string *error)
{
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kMagic) {
        setError(error, "not a calibration file (first line is not \"" + std::string(kMagic) + "\")");
        return false;
    }
    CalibrationRecord r;
    std::map<std::string, bool> seen;
    int lineNo = 1;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty())
            continue;
        // The key ends at the first space and the value keeps any later ones. A line without a
        // space is all key, with an empty value.
        const std::size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
        const std::vector<std::string> w = words(value);
        const std::string where = "line " + std::to_string(lineNo) + ": ";
        // Looking up a new key creates it as false, so this catches a second use of a known key.
        // Unknown keys have their mark taken back below and may repeat.
        if (seen[key]) {
            setError(error, where + "'" + key + "' given twice");
            return false;
        }
        seen[key] = true;
        bool ok = true;
        // Identity keys are tried first; Other means the key is not one of them and is left to the
        // branches below.
        const HeaderField field = readIdentityField(key, w.size() == 1 ? w[0] : value, r.time, r.id);
        if (field != HeaderField::Other) {
            ok = field == HeaderField::Valid;
        } else if (key == "screen") {
            ok = w.size() == 2 && parseDigits(w[0], r.screenW) && parseDigits(w[1], r.screenH) && r.screenW > 0
                && r.screenH > 0;
        } else if (key == "coefficients") {
            ok = w.size() == 8;
            for (std::size_t i = 0; ok && i < 8; ++i)
                ok = parseDouble(w[i], r.coef[i]);
        } else if (key == "rms") {
            // A negative figure is refused because -1 stands for "not known" in the record and is
            // expressed by leaving the line out.
            ok = w.size() == 1 && parseDouble(w[0], r.rms) && r.rms >= 0;
        } else if (key == "worst") {
            ok = w.size() == 1 && parseDouble(w[0], r.worst) && r.worst >= 0;
        } else if (key == "verdict") {
            ok = w.size() == 1 && (w[0] == verdictText(Verdict::Pass) || w[0] == verdictText(Verdict::Fail));
            if (ok)
                r.verdict = w[0] == verdictText(Verdict::Pass) ? Verdict::Pass : Verdict::Fail;
        } else if (key == "monitor") {
            r.monitor = value;
        } else if (key == "mapping") {
            r.mapping = value;
        } else if (key == "orientation") {
            r.orientation = value;
        } else {
            // Keys of a later version are skipped: their file stays usable.
            seen[key] = false;
        }
        if (!ok) {
            setError(error, where + "bad value for '" + key + "'");
            return false;
        }
    }
    // The remaining keys are optional: without them the record keeps its defaults, such as -1 for
    // rms and Unknown for the verdict.
    std::vector<std::string> required(std::begin(kIdentityKeys), std::end(kIdentityKeys));
    required.insert(required.end(), {"screen", "coefficients"});
    for (const std::string &key : required) {
        if (!seen[key]) {
            setError(error, "'" + key + "' is missing");
            return false;
        }
    }
    // The path is not part of the text, so the caller's value is carried over the assignment.
    r.path = out.path;
    out = r;
    return true;
}

bool readCalibrationFile(const std::string &path, CalibrationRecord &r, std::string *error)
{
    std::string text;
    if (!readSmallFile(path, kMaxFile, text, error))
        return false;
    std::string why;
    if (!parseCalibration(text, r, &why)) {
        setError(error, path + ": " + why);
        return false;
    }
    r.path = path;
    return true;
}

bool CalibrationHistory::add(CalibrationRecord &r, std::string *error)
{
    if (m_dir.empty()) {
        setError(error, "no calibration history folder");
        return false;
    }
    // The time is filled in the caller's record and stays there even if a later step fails.
    if (r.time.empty())
        r.time = utcTimeText(Clock::now());
    CalibrationRecord check;
    std::string why;
    const std::string text = formatCalibration(r);
    // What is stored must read back: no non-finite number, no bad field.
    if (!parseCalibration(text, check, &why)) {
        setError(error, "calibration not stored: " + why);
        return false;
    }
    const std::string path = writeNewStamped(m_dir, kSuffix, text, error);
    if (path.empty())
        return false;
    pruneStamped(m_dir, kSuffix, kKeep, path.substr(m_dir.size() + 1));
    // Reports whose entry was pruned go with it.
    for (const char *report : kReportNames) {
        // For "X.report.txt" the suffix ".report.txt" is cut off and ".cal" added, giving the
        // entry "X.cal" to look for.
        const std::string suffix = std::string(".") + report;
        for (const std::string &name : stampedNames(m_dir, suffix)) {
            const std::string entry = m_dir + "/" + name.substr(0, name.size() - suffix.size()) + kSuffix;
            struct stat st{};
            // A report goes only when its entry is known to be absent; after any other lstat error
            // it stays. lstat does not follow links, so a dangling link still counts as an entry.
            if (::lstat(entry.c_str(), &st) != 0 && errno == ENOENT)
                ::unlink((m_dir + "/" + name).c_str());
        }
    }
    // Read from disk after pruning, so success means the entry is still there and parses. The
    // caller's path is set only then.
    CalibrationRecord back;
    if (!readCalibrationFile(path, back, &why)) {
        setError(error, "the calibration " + path + " does not read back: " + why);
        return false;
    }
    r.path = path;
    return true;
}

bool CalibrationHistory::updateVerification(const std::string &path, double rms, double worst,
                                            std::string *error)
{
    CalibrationRecord r;
    if (!readCalibrationFile(path, r, error))
        return false;
    // The file is read here just for its verdict; the other form reads it again and does the
    // update.
    return updateVerification(path, rms, worst, r.verdict, error);
}

bool CalibrationHistory::updateVerification(const std::string &path, double rms, double worst, Verdict verdict,
                                            std::string *error)
{
    CalibrationRecord r;
    if (!readCalibrationFile(path, r, error))
        return false;
    r.verdict = verdict;
    // An unusable figure becomes -1, which removes its line from the file: rms 0.8 with a NaN
    // worst leaves "rms 0.8" and no worst line, even if one was there before.
    r.rms = std::isfinite(rms) && rms >= 0 ? rms : -1;
    r.worst = std::isfinite(worst) && worst >= 0 ? worst : -1;
    // The file is rebuilt from the parsed record, so it holds just the keys formatCalibration
    // writes.
    return replaceFile(path, formatCalibration(r), error);
}

std::string CalibrationHistory::reportPath(const std::string &entryPath, const std::string &name)
{
    const std::string suffix = kSuffix;
    bool known = false;
    for (const char *report : kReportNames)
        known = known || name == report;
    // The size test comes first because the subtraction in compare would wrap round for a path
    // shorter than the suffix. It also refuses a bare ".cal".
    if (!known || entryPath.size() <= suffix.size()
        || entryPath.compare(entryPath.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::string();
    return entryPath.substr(0, entryPath.size() - suffix.size()) + "." + name;
}

bool CalibrationHistory::keepReport(const std::string &entryPath, const std::string &name, const std::string &data,
                                    std::string *error) const
{
    const std::string path = reportPath(entryPath, name);
    const std::size_t slash = entryPath.rfind('/');
    // The folder is compared as text, so the entry must be spelled as list and add return it: with
    // the folder "h", "h//X.cal" has the folder part "h/" and is refused.
    if (m_dir.empty() || path.empty() || slash == std::string::npos || entryPath.substr(0, slash) != m_dir) {
        setError(error, "not an entry of the calibration history: " + entryPath);
        return false;
    }
    return replaceFile(path, data, error);
}

std::vector<CalibrationRecord> CalibrationHistory::list(const ControllerIdentity *only) const
{
    std::vector<CalibrationRecord> out;
    if (m_dir.empty())
        return out;
    for (const std::string &name : stampedNames(m_dir, kSuffix)) {
        CalibrationRecord r;
        if (!readCalibrationFile(m_dir + "/" + name, r, nullptr))
            continue;
        // A null pointer lists the entries of all controllers; otherwise the whole identity must
        // match.
        if (only && r.id != *only)
            continue;
        out.push_back(r);
    }
    return out;
}

} // namespace padstore
