/*
 * Supplies the time stamps, number parsing and whole-file input and output that the store builds
 * on. Writes go through safefile, whose outcomes failureText turns into messages. The stamped-file
 * functions form a set: writeNewStamped names files with utcFileStamp, stampedNames recognises
 * them through hasStampForm, and pruneStamped deletes from that list. The stamp layout in
 * utcFileStamp and the pattern in hasStampForm must therefore change together, or saved files
 * would no longer be listed or pruned.
 */
#include "StoreFiles.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "safefile/PendingFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace padstore {

namespace {

void setError(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
}

// gmtime_r fills the caller's own struct, whereas gmtime would return a shared static one.
std::tm utc(Clock::time_point t)
{
    const std::time_t s = Clock::to_time_t(t);
    std::tm tm{};
    ::gmtime_r(&s, &tm);
    return tm;
}

std::string folderOf(const std::string &path)
{
    // "a.txt" gives ".", "/a.txt" gives "/", and "/x/a.txt" gives "/x".
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Backups and the history are the user's own: private unless a file already
// at the name says otherwise.
constexpr mode_t kPrivate = 0600;

// The message for a failed step; `path` is the name the file was meant for.
std::string failureText(const safefile::Outcome &r, const std::string &path)
{
    // The message names whatever the failed step was working on: the folder for creation, the
    // temporary file for writing, and the intended path otherwise.
    switch (r.failure) {
    case safefile::Failure::Create:
        return "cannot create a file in " + folderOf(path) + ": " + r.reason();
    case safefile::Failure::Write:
    case safefile::Failure::Sync:
    case safefile::Failure::Close:
        return "cannot write " + r.temporary + ": " + r.reason();
    case safefile::Failure::Exists:
        return path + " already exists";
    default:
        return "cannot write " + path + ": " + r.reason();
    }
}

// In the pattern 'd' stands for a digit and every other character for itself. The name must be
// exactly these 20 characters plus the suffix; whether the digits make a real date is not checked.
bool hasStampForm(const std::string &name, const std::string &suffix)
{
    // 20261216T120000.123Z
    static const char form[] = "ddddddddTdddddd.dddZ";
    const std::size_t n = sizeof(form) - 1;
    if (name.size() != n + suffix.size() || name.compare(n, std::string::npos, suffix) != 0)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        // The cast is needed because isdigit is undefined for negative values, which a plain char
        // can hold.
        const bool digit = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
        if (form[i] == 'd' ? !digit : name[i] != form[i])
            return false;
    }
    return true;
}

} // namespace

std::string utcTimeText(Clock::time_point t)
{
    const std::tm tm = utc(t);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::string utcFileStamp(Clock::time_point t)
{
    const std::tm tm = utc(t);
    // The remainder takes the sign of the count, so a time before 1970 can give a negative one: -1
    // ms is written as 999.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms < 0 ? ms + 1000 : ms));
    return text;
}

// Tests the layout only, not the calendar: "2026-99-99T99:99:99Z" passes.
bool isUtcTimeText(const std::string &text)
{
    static const char form[] = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != sizeof(form) - 1)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (form[i] == 'd' ? !digit : text[i] != form[i])
            return false;
    }
    return true;
}

bool parseDigits(const std::string &word, int &v)
{
    // Nine digits reach at most 999999999, which fits a 32-bit int, so atoi below cannot overflow.
    // Signs and blanks are refused, and v is left alone on failure.
    if (word.empty() || word.size() > 9)
        return false;
    for (char c : word)
        if (c < '0' || c > '9')
            return false;
    v = std::atoi(word.c_str());
    return true;
}

bool readSmallFile(const std::string &path, std::size_t maxBytes, std::string &out, std::string *error)
{
    // O_NONBLOCK keeps the open from waiting when the name is a FIFO without a writer; the file
    // type is tested right after.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        setError(error, "cannot open " + path + ": " + std::strerror(errno));
        return false;
    }
    struct stat st;
    // fstat asks about the descriptor already open, so the file tested is the one that gets read
    // even if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        setError(error, path + " is not a regular file");
        return false;
    }
    out.clear();
    char buf[16384];
    while (true) {
        // Reads until end of file instead of trusting st_size, which is 0 for the /proc files that
        // ProcessMark reads through here.
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            setError(error, "cannot read " + path + ": " + std::strerror(errno));
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        out.append(buf, std::size_t(n));
        // Exactly maxBytes is still accepted. The test follows the append, so out can briefly
        // exceed the limit by up to one buffer, and after a failure it may hold partial data.
        if (out.size() > maxBytes) {
            ::close(fd);
            setError(error, path + " is too large (more than " + std::to_string(maxBytes) + " bytes)");
            return false;
        }
    }
    ::close(fd);
    return true;
}

bool replaceFile(const std::string &path, const std::string &data, std::string *error)
{
    const safefile::Outcome r = safefile::replaceFile(path, data, kPrivate);
    if (!r.ok())
        setError(error, failureText(r, path));
    return r.ok();
}

bool writeNewFile(const std::string &path, const std::string &data, std::string *error)
{
    const safefile::Outcome r = safefile::createFile(path, data, kPrivate);
    if (!r.ok())
        setError(error, failureText(r, path));
    return r.ok();
}

std::string writeNewStamped(const std::string &dir, const std::string &suffix, const std::string &data,
                            std::string *error)
{
    Clock::time_point t = Clock::now();
    // The data is written once, to a pending file; the loop below only looks for a free name to
    // place it under.
    safefile::PendingFile file(dir + "/" + utcFileStamp(t) + suffix, kPrivate);
    if (!file.write(data.data(), data.size())) {
        setError(error, failureText(file.outcome(), dir + "/" + suffix));
        return {};
    }
    // Covers 1000 consecutive millisecond stamps: if .123 is taken, .124 is next.
    for (int attempt = 0; attempt < 1000; ++attempt, t += std::chrono::milliseconds(1)) {
        const std::string path = dir + "/" + utcFileStamp(t) + suffix;
        // A name taken in the same millisecond moves this file to the next one.
        const safefile::Outcome r = file.placeNew(path);
        if (r.ok())
            return path;
        // Only a taken name is worth another try; any other failure would not be cured by a later
        // stamp.
        if (r.failure != safefile::Failure::Exists) {
            setError(error, failureText(r, path));
            return {};
        }
    }
    setError(error, "no free file name in " + dir);
    return {};
}

std::vector<std::string> stampedNames(const std::string &dir, const std::string &suffix)
{
    std::vector<std::string> names;
    // A folder that cannot be opened yields an empty list, the same as one without matching files.
    DIR *d = ::opendir(dir.c_str());
    if (!d)
        return names;
    while (const dirent *e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (!hasStampForm(name, suffix))
            continue;
        struct stat st;
        if (::lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.push_back(name);
    }
    ::closedir(d);
    // Sorting through reverse iterators gives descending order. The stamps have fixed width, so
    // comparing the text compares the times.
    std::sort(names.rbegin(), names.rend());
    return names;
}

void pruneStamped(const std::string &dir, const std::string &suffix, std::size_t keep,
                  const std::string &justSaved)
{
    struct Entry {
        std::string name;
        struct timespec written;
    };
    std::vector<Entry> others;
    for (const std::string &name : stampedNames(dir, suffix)) {
        if (name == justSaved)
            continue;
        struct stat st;
        // A file that disappeared after the listing is simply left out.
        if (::lstat((dir + "/" + name).c_str(), &st) == 0)
            others.push_back({name, st.st_mtim});
    }
    // Most recently written first; the name breaks ties.
    std::sort(others.begin(), others.end(), [](const Entry &a, const Entry &b) {
        if (a.written.tv_sec != b.written.tv_sec)
            return a.written.tv_sec > b.written.tv_sec;
        if (a.written.tv_nsec != b.written.tv_nsec)
            return a.written.tv_nsec > b.written.tv_nsec;
        return a.name > b.name;
    });
    // One of the kept places is reserved for justSaved, even if it was not in the listing: keep 10
    // leaves nine others. The test for 0 prevents the unsigned subtraction from wrapping.
    const std::size_t keepOthers = keep > 0 ? keep - 1 : 0;
    // The result is ignored, so a file that cannot be removed does not stop the rest from being
    // pruned.
    for (std::size_t i = keepOthers; i < others.size(); ++i)
        ::unlink((dir + "/" + others[i].name).c_str());
}

bool parseDouble(const std::string &word, double &v)
{
    // For an empty word strtod would stop at once on the terminator, and the end test below would
    // take that for success.
    if (word.empty())
        return false;
    char *end = nullptr;
    // strtod does not reset errno on success, so an old ERANGE would otherwise make a good number
    // fail.
    errno = 0;
    v = std::strtod(word.c_str(), &end);
    // The end test refuses trailing text such as "1.5x", and isfinite refuses "inf" and "nan",
    // which strtod accepts. v has been written even when this returns false.
    return *end == '\0' && errno != ERANGE && std::isfinite(v);
}

std::vector<std::string> words(const std::string &text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    std::string w;
    // Runs of whitespace count as one separator, so blank text gives an empty vector.
    while (in >> w)
        out.push_back(w);
    return out;
}

std::string number(double v)
{
    char text[40];
    // Seventeen significant digits are enough to restore any IEEE double: 0.1 is written as
    // 0.10000000000000001.
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

} // namespace padstore
