// Every calibration written into a controller, one small text file each,
// so a later run or padctl can send a previous one again.
#pragma once

#include "ControllerIdentity.h"

#include <string>
#include <vector>

namespace padstore {

// How the verification of a calibration ended; Unknown for a calibration
// never verified and for files written before the mark existed.
enum class Verdict { Unknown, Pass, Fail };

struct CalibrationRecord {
    std::string time;            // UTC, "2026-12-16T12:00:00Z"
    ControllerIdentity id;
    int screenW = 0, screenH = 0;
    double coef[8] = {0, 0, 0, 0, 0, 0, 0, 0}; // Ax Bx Dx Ay By Dy R1 R2 (result-file order)
    double rms = -1, worst = -1; // verification figures when known, -1 otherwise
    Verdict verdict = Verdict::Unknown;
    // Where it was calibrated, one line each (empty: not recorded): the
    // monitor, X's mapping of the touch device, the orientation flags.
    std::string monitor, mapping, orientation;
    std::string path;            // file it was read from
};

class CalibrationHistory
{
public:
    static constexpr std::size_t kKeep = 50;

    explicit CalibrationHistory(std::string dir);
    // The user's history folder, stateDir("calibrations"); on failure the
    // folder is empty and every add fails.
    static CalibrationHistory userDefault(std::string *error);

    const std::string &dir() const { return m_dir; }

    // Writes r as a new file (an empty r.time becomes now), keeps the
    // newest kKeep and fills r.path.
    bool add(CalibrationRecord &r, std::string *error);
    // Puts the verification figures into an existing file, atomically; the
    // first form keeps the file's verdict.
    bool updateVerification(const std::string &path, double rms, double worst, std::string *error);
    bool updateVerification(const std::string &path, double rms, double worst, Verdict verdict,
                            std::string *error);
    // Newest first; files that cannot be read are skipped.
    std::vector<CalibrationRecord> list(const ControllerIdentity *only = nullptr) const;

    // The run's reports kept beside an entry: for "<stamp>.cal" and the
    // name "report.txt" or "report.png", "<stamp>.report.txt" and so on.
    // Empty for any other name or a path that is not an entry's.
    static std::string reportPath(const std::string &entryPath, const std::string &name);
    // Puts data under reportPath(entryPath, name) in one step, replacing
    // what an earlier write of the same run left. The entry must be one of
    // this folder's. Reports go when their entry is pruned.
    bool keepReport(const std::string &entryPath, const std::string &name, const std::string &data,
                    std::string *error) const;

private:
    std::string m_dir;
};

// "PASS", "FAIL", or "" for Unknown.
const char *verdictText(Verdict v);

// The text form (format in padstore/README.md).
std::string formatCalibration(const CalibrationRecord &r);
bool parseCalibration(const std::string &text, CalibrationRecord &r, std::string *error);
bool readCalibrationFile(const std::string &path, CalibrationRecord &r, std::string *error);

} // namespace padstore
