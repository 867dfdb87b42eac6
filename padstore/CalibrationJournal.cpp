/*
 * Turns a calibration journal into line-based text and back, and keeps those texts as one file per
 * controller identity in a single folder. A store derives the file's path from the identity, so
 * write, read and remove reach the same file without an index. Writing goes through format and
 * then replaceFile; reading goes through readSmallFile and parse, after which the identity inside
 * the text is compared with the one asked for or with the file's name. A failed write, read or
 * parse leaves the caller's journal as it was.
 */
#include "CalibrationJournal.h"

#include "StateDir.h"
#include "StoreFiles.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <set>
#include <sstream>
#include <unistd.h>

namespace padstore {

namespace {

const char kMagic[] = "padsuite-journal 1";
const char kPrefix[] = "calibration-";
const char kSuffix[] = ".journal";
constexpr std::size_t kMaxFile = 16 * 1024;

// A caller with no use for the reason passes null, as list does.
void setError(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
}


// Takes plain decimal digits, with no sign or blanks, and writes v only on success. The limit of
// 19 digits rules out overflow: the largest such number, 9999999999999999999, is below 2^64 (about
// 1.8e19), so strtoull needs no errno check.
bool parseUnsigned(const std::string &word, unsigned long long &v)
{
    if (word.empty() || word.size() > 19)
        return false;
    for (char c : word)
        if (c < '0' || c > '9')
            return false;
    v = std::strtoull(word.c_str(), nullptr, 10);
    return true;
}

// Nine digits at most keep the value at 999999999 or less, which fits a 32-bit int, so the cast
// loses nothing. Zero is refused here, not by parseUnsigned.
bool parseCount(const std::string &word, int &v)
{
    unsigned long long u = 0;
    if (word.size() > 9 || !parseUnsigned(word, u) || u == 0)
        return false;
    v = int(u);
    return true;
}



// A word that can stand in a file name and on a line.
bool isNameWord(const std::string &s)
{
    // A blank would split the value on its line, a '/' would lead into another folder, and a '-'
    // would blur the parts that pathFor joins with it; none of them passes.
    if (s.empty() || s.size() > 32)
        return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_'))
            return false;
    return true;
}

bool isJournalName(const std::string &name)
{
    const std::size_t p = sizeof(kPrefix) - 1, s = sizeof(kSuffix) - 1;
    // The strict size test keeps prefix and suffix from overlapping and asks for at least one
    // character between them: the 12 + 8 fixed characters alone are not enough, 21 are.
    return name.size() > p + s && name.compare(0, p, kPrefix) == 0
        && name.compare(name.size() - s, s, kSuffix) == 0;
}

} // namespace

// Checks the fields before building anything and returns an empty text on refusal, so callers test
// for emptiness. The lines have a fixed order here, while parse takes them in any order.
std::string CalibrationJournal::format(std::string *error) const
{
    if (!isUtcTimeText(started)) {
        setError(error, "journal without a start time");
        return {};
    }
    if (id.type <= 0 || id.chips <= 0 || !isNameWord(id.firmware)) {
        setError(error, "journal without a complete controller identity");
        return {};
    }
    if (!isNameWord(program) || owner.pid <= 0) {
        setError(error, "journal without its program");
        return {};
    }
    if (hasCalibration && (!isUtcTimeText(calibration.time) || calibration.screenW <= 0 || calibration.screenH <= 0)) {
        setError(error, "journal with an incomplete calibration");
        return {};
    }
    std::string s;
    s += std::string(kMagic) + "\n";
    s += "started " + started + "\n";
    s += "type " + std::to_string(id.type) + "\n";
    s += "chips " + std::to_string(id.chips) + "\n";
    s += "firmware " + id.firmware + "\n";
    s += "program " + program + "\n";
    s += "pid " + std::to_string(owner.pid) + "\n";
    s += "process-start " + std::to_string(owner.startTicks) + "\n";
    // An empty boot value is written as "-" so that the line still carries its one word; parse
    // accepts the "-" and stores nothing for it.
    s += "boot " + (owner.boot.empty() ? std::string("-") : owner.boot) + "\n";
    s += "flags " + std::to_string(flags[0]) + " " + std::to_string(flags[1]) + " " + std::to_string(flags[2]) + "\n";
    if (hasCalibration) {
        s += "calibration " + calibration.time + " " + std::to_string(calibration.screenW) + " "
            + std::to_string(calibration.screenH);
        for (double c : calibration.coef) {
            // NaN and infinity get past the checks at the top, so they are caught here and the
            // half-built text is dropped.
            if (!std::isfinite(c)) {
                setError(error, "journal with a coefficient that is not a number");
                return {};
            }
            s += " " + number(c);
        }
        s += "\n";
    } else {
        s += "calibration none\n";
    }
    return s;
}

// Fills a local journal and copies it over *this at the very end, so a refusal part way leaves the
// object unchanged. Each known key has to appear exactly once.
bool CalibrationJournal::parse(const std::string &text, std::string *error)
{
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kMagic) {
        setError(error, "not a journal (first line is not \"" + std::string(kMagic) + "\")");
        return false;
    }
    CalibrationJournal j;
    std::set<std::string> seen;
    int lineNo = 1;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty())
            continue;
        const std::size_t space = line.find(' ');
        // Without a blank in the line, space is npos and substr gives the whole line as the key.
        const std::string key = line.substr(0, space);
        const std::vector<std::string> w = words(space == std::string::npos ? std::string() : line.substr(space + 1));
        const std::string where = "line " + std::to_string(lineNo) + ": ";
        // The key is recorded before its value is looked at. Unknown keys are taken out of the set
        // again below, so those may repeat.
        if (!seen.insert(key).second) {
            setError(error, where + "'" + key + "' given twice");
            return false;
        }
        bool ok = true;
        unsigned long long u = 0;
        if (key == "started") {
            ok = w.size() == 1 && isUtcTimeText(w[0]);
            if (ok)
                j.started = w[0];
        } else if (key == "type") {
            ok = w.size() == 1 && parseCount(w[0], j.id.type);
        } else if (key == "chips") {
            ok = w.size() == 1 && parseCount(w[0], j.id.chips);
        } else if (key == "firmware") {
            ok = w.size() == 1 && isNameWord(w[0]);
            if (ok)
                j.id.firmware = w[0];
        } else if (key == "program") {
            ok = w.size() == 1 && isNameWord(w[0]);
            if (ok)
                j.program = w[0];
        } else if (key == "pid") {
            // The bound of 2^31 keeps the pid within a signed 32-bit range. The assignment below
            // also runs for a refused value, which has no effect because j is then discarded.
            ok = w.size() == 1 && parseUnsigned(w[0], u) && u > 0 && u < (1ull << 31);
            j.owner.pid = long(u);
        } else if (key == "process-start") {
            ok = w.size() == 1 && parseUnsigned(w[0], j.owner.startTicks);
        } else if (key == "boot") {
            ok = w.size() == 1;
            if (ok && w[0] != "-")
                j.owner.boot = w[0];
        } else if (key == "flags") {
            ok = w.size() == 3;
            for (std::size_t i = 0; ok && i < 3; ++i) {
                ok = parseUnsigned(w[i], u) && u <= 255;
                j.flags[i] = std::uint8_t(u);
            }
        } else if (key == "calibration") {
            if (w.size() == 1 && w[0] == "none") {
                j.hasCalibration = false;
            } else {
                // Eleven words are one time, a width, a height and eight coefficients, so
                // coefficient i is word 3 + i and the last one is w[10].
                ok = w.size() == 11 && isUtcTimeText(w[0]) && parseCount(w[1], j.calibration.screenW)
                    && parseCount(w[2], j.calibration.screenH);
                for (std::size_t i = 0; ok && i < 8; ++i)
                    ok = parseDouble(w[3 + i], j.calibration.coef[i]);
                if (ok) {
                    j.hasCalibration = true;
                    j.calibration.time = w[0];
                }
            }
        } else {
            // Keys of a later version are skipped.
            seen.erase(key);
        }
        if (!ok) {
            setError(error, where + "bad value for '" + key + "'");
            return false;
        }
    }
    // Completeness is checked by name after the loop, so a text cut off between two lines is
    // refused even though the lines it still has are good. "calibration none" satisfies the last
    // key.
    for (const char *key : {"started", "type", "chips", "firmware", "program", "pid", "process-start", "boot",
                            "flags", "calibration"}) {
        if (!seen.count(key)) {
            setError(error, std::string("'") + key + "' is missing");
            return false;
        }
    }
    // This waits for the end of the loop because the identity lines may come after the calibration
    // line.
    j.calibration.id = j.id;
    // The text holds no path, so the present one is carried over before the copy below replaces
    // the whole object.
    j.path = path;
    *this = j;
    return true;
}

// An empty folder name is an allowed state: write then fails with a message, read finds nothing,
// remove succeeds and list is empty.
JournalStore::JournalStore(std::string dir)
    : m_dir(std::move(dir))
{
}

JournalStore JournalStore::userDefault(std::string *error)
{
    return JournalStore(stateDir("journal", error));
}

JournalStore JournalStore::userExisting(std::string *error)
{
    return JournalStore(existingStateDir("journal", error));
}

// Type 3 with 5 chips and firmware 291 gives "calibration-3-5-291.journal" inside the folder.
std::string JournalStore::pathFor(const ControllerIdentity &id) const
{
    if (m_dir.empty() || id.type <= 0 || id.chips <= 0 || !isNameWord(id.firmware))
        return {};
    return m_dir + "/" + kPrefix + std::to_string(id.type) + "-" + std::to_string(id.chips) + "-" + id.firmware
        + kSuffix;
}

bool JournalStore::write(CalibrationJournal &j, std::string *error)
{
    if (m_dir.empty()) {
        setError(error, "no journal folder");
        return false;
    }
    const std::string path = pathFor(j.id);
    const std::string text = j.format(error);
    // An empty text means format has already set *error, and that message must not be overwritten.
    if (path.empty() || text.empty()) {
        if (path.empty() && !text.empty())
            setError(error, "the controller's identity cannot name a journal");
        return false;
    }
    if (!replaceFile(path, text, error))
        return false;
    // Set after the replace has succeeded, so a failed write does not change j.path.
    j.path = path;
    return true;
}

// A missing journal and a damaged one both return false. *error tells them apart, as it is left
// alone when there is no file, so the caller should pass it in empty.
bool JournalStore::read(const ControllerIdentity &id, CalibrationJournal &j, std::string *error) const
{
    const std::string path = pathFor(id);
    if (path.empty() || ::access(path.c_str(), F_OK) != 0)
        return false;
    std::string text, why;
    if (!readSmallFile(path, kMaxFile, text, &why)) {
        setError(error, why);
        return false;
    }
    CalibrationJournal found;
    // parse fills why when it fails; an empty why therefore means the text was good but names a
    // different identity.
    if (!found.parse(text, &why) || found.id != id) {
        setError(error, path + ": " + (why.empty() ? std::string("written for another controller") : why));
        return false;
    }
    found.path = path;
    j = found;
    return true;
}

bool JournalStore::remove(const ControllerIdentity &id, std::string *error)
{
    const std::string path = pathFor(id);
    if (path.empty())
        return true;
    // ENOENT counts as done, so removing twice, or removing what was never written, succeeds.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        setError(error, "cannot remove " + path + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

std::vector<CalibrationJournal> JournalStore::list() const
{
    std::vector<CalibrationJournal> out;
    if (m_dir.empty())
        return out;
    DIR *d = ::opendir(m_dir.c_str());
    if (!d)
        return out;
    std::vector<std::string> names;
    while (const dirent *e = ::readdir(d))
        if (isJournalName(e->d_name))
            names.push_back(e->d_name);
    ::closedir(d);
    // The directory is closed before the first file is opened. The result keeps the order readdir
    // gave, which is not sorted.
    for (const std::string &name : names) {
        std::string text;
        CalibrationJournal j;
        const std::string path = m_dir + "/" + name;
        // The path test drops a journal whose name and content disagree: a file named for 3-5-291
        // whose text says 4 chips is skipped, because read and remove would look for that identity
        // under 3-4-291. Files that cannot be read or parsed are passed over without a message.
        if (!readSmallFile(path, kMaxFile, text, nullptr) || !j.parse(text, nullptr) || pathFor(j.id) != path)
            continue;
        j.path = path;
        out.push_back(j);
    }
    return out;
}

} // namespace padstore
