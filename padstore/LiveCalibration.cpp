/*
 * Keeps a small text file per controller with the last calibration sent, and combines it with the
 * history to say which calibration the controller holds. liveMarkNow builds a mark, writeLiveMark
 * stores it, readLiveMark brings it back, and liveCalibration weighs it against the newest entry
 * by time. The entries have to come newest first, since the front one is taken as the latest.
 */
#include "LiveCalibration.h"

#include "StoreFiles.h"

#include <sstream>

namespace padstore {

namespace {

const char kMagic[] = "padsuite-live 1";
const char kNeutral[] = "neutral";

std::string markPath(const std::string &dir, const ControllerIdentity &id)
{
    // Only letters and digits from the firmware text reach the name.
    std::string fw;
    for (char c : id.firmware)
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            fw += c;
    return dir + "/live-" + std::to_string(id.type) + "-" + std::to_string(id.chips) + "-" + fw + ".txt";
}

// A mark's name is compared with the baseName of an entry's path, so a name with a folder part
// could never match.
bool plainName(const std::string &name)
{
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

} // namespace

std::string baseName(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

LiveMark liveMarkNow(const std::string &entryPath)
{
    LiveMark mark;
    mark.time = utcTimeText(Clock::now());
    // The whole path decides, not its last part: a path ending in '/' gives an empty entry name
    // without being neutral, and writeLiveMark refuses such a mark.
    mark.neutral = entryPath.empty();
    mark.entry = baseName(entryPath);
    return mark;
}

bool writeLiveMark(const std::string &historyDir, const ControllerIdentity &id, const LiveMark &mark,
                   std::string *error)
{
    if (historyDir.empty()) {
        if (error)
            *error = "no calibration history folder";
        return false;
    }
    if (!mark.neutral && !plainName(mark.entry)) {
        if (error)
            *error = "no history entry named";
        return false;
    }
    std::ostringstream text;
    text << kMagic << "\ntime " << mark.time << "\ncalibration " << (mark.neutral ? kNeutral : mark.entry) << "\n";
    return replaceFile(markPath(historyDir, id), text.str(), error);
}

bool readLiveMark(const std::string &historyDir, const ControllerIdentity &id, LiveMark &mark)
{
    if (historyDir.empty())
        return false;
    std::string text;
    if (!readSmallFile(markPath(historyDir, id), 4096, text, nullptr))
        return false;
    std::istringstream in(text);
    std::string magic, key, time, cal;
    if (!std::getline(in, magic) || magic != kMagic)
        return false;
    if (!(in >> key >> time) || key != "time" || !isUtcTimeText(time))
        return false;
    if (!(in >> key >> cal) || key != "calibration" || !plainName(cal))
        return false;
    // Reached after the last check, so a false return leaves the caller's mark untouched.
    mark = LiveMark{};
    mark.time = time;
    // "neutral" is a reserved word in this place and is not taken as a file name.
    mark.neutral = cal == kNeutral;
    if (!mark.neutral)
        mark.entry = cal;
    return true;
}

CalibrationState liveCalibration(const std::vector<CalibrationRecord> &entries, const LiveMark *mark)
{
    CalibrationState s;
    // Times have one form ("2026-12-16T12:00:00Z"), so they sort as text.
    const bool markWins = mark && (entries.empty() || mark->time >= entries.front().time);
    // On equal times the mark is tried first. If the entry it names is gone, a mark of 12:00:00
    // against a newest entry of 12:00:00 falls through to that entry, while a mark of 12:00:01
    // leaves the kind Unknown.
    if (markWins) {
        if (mark->neutral) {
            s.kind = CalibrationState::Kind::Neutral;
            s.time = mark->time;
            return s;
        }
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (baseName(entries[i].path) == mark->entry) {
                s.kind = CalibrationState::Kind::Entry;
                s.index = i;
                // The time of the later send, not the time the entry itself carries.
                s.time = mark->time;
                return s;
            }
        }
        // The entry it names was pruned or removed: what is held is unknown.
        if (entries.empty() || mark->time > entries.front().time)
            return s;
    }
    if (!entries.empty()) {
        s.kind = CalibrationState::Kind::Entry;
        s.index = 0;
        s.time = entries.front().time;
    }
    return s;
}

// Coefficients are compared exactly, without tolerance, and a NaN matches nothing. The first match
// is returned, which is the newest one when the list is newest first.
int findSameCalibration(const std::vector<CalibrationRecord> &entries, const CalibrationRecord &r)
{
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CalibrationRecord &e = entries[i];
        if (e.screenW != r.screenW || e.screenH != r.screenH)
            continue;
        bool same = true;
        for (int k = 0; k < 8 && same; ++k)
            same = e.coef[k] == r.coef[k];
        if (same)
            return int(i);
    }
    return -1;
}

} // namespace padstore
