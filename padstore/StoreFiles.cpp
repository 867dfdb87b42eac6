#include "StoreFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

std::tm utc(Clock::time_point t)
{
    const std::time_t s = Clock::to_time_t(t);
    std::tm tm{};
    ::gmtime_r(&s, &tm);
    return tm;
}

std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool writeAll(int fd, const std::string &data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

// A complete temporary file beside its final name; empty on failure.
std::string writeTemp(const std::string &dir, const std::string &data, std::string *error)
{
    std::string name = dir + "/.padstore-XXXXXX";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    const int fd = ::mkstemp(buf.data()); // O_EXCL: never through a planted name
    if (fd < 0) {
        setError(error, "cannot create a file in " + dir + ": " + std::strerror(errno));
        return {};
    }
    name = buf.data();
    const bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, data) && ::fsync(fd) == 0;
    const int saved = errno;
    if (::close(fd) != 0 || !ok) {
        setError(error, "cannot write " + name + ": " + std::strerror(ok ? errno : saved));
        ::unlink(name.c_str());
        return {};
    }
    return name;
}

void syncFolder(const std::string &dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool hasStampForm(const std::string &name, const std::string &suffix)
{
    // 20261216T120000.123Z
    static const char form[] = "ddddddddTdddddd.dddZ";
    const std::size_t n = sizeof(form) - 1;
    if (name.size() != n + suffix.size() || name.compare(n, std::string::npos, suffix) != 0)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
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
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms < 0 ? ms + 1000 : ms));
    return text;
}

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

bool readSmallFile(const std::string &path, std::size_t maxBytes, std::string &out, std::string *error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        setError(error, "cannot open " + path + ": " + std::strerror(errno));
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        setError(error, path + " is not a regular file");
        return false;
    }
    out.clear();
    char buf[16384];
    while (true) {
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
    const std::string dir = folderOf(path);
    const std::string temp = writeTemp(dir, data, error);
    if (temp.empty())
        return false;
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        setError(error, "cannot write " + path + ": " + std::strerror(errno));
        ::unlink(temp.c_str());
        return false;
    }
    syncFolder(dir);
    return true;
}

bool writeNewFile(const std::string &path, const std::string &data, std::string *error)
{
    const std::string dir = folderOf(path);
    const std::string temp = writeTemp(dir, data, error);
    if (temp.empty())
        return false;
    // link() never replaces what is there, not even a dangling symlink.
    const bool ok = ::link(temp.c_str(), path.c_str()) == 0;
    const int saved = errno;
    ::unlink(temp.c_str());
    if (!ok) {
        setError(error, saved == EEXIST ? path + " already exists"
                                        : "cannot write " + path + ": " + std::strerror(saved));
        return false;
    }
    syncFolder(dir);
    return true;
}

std::string writeNewStamped(const std::string &dir, const std::string &suffix, const std::string &data,
                            std::string *error)
{
    const std::string temp = writeTemp(dir, data, error);
    if (temp.empty())
        return {};
    Clock::time_point t = Clock::now();
    for (int attempt = 0; attempt < 1000; ++attempt, t += std::chrono::milliseconds(1)) {
        const std::string path = dir + "/" + utcFileStamp(t) + suffix;
        // link() never replaces: a name taken in the same millisecond
        // moves this file to the next one.
        if (::link(temp.c_str(), path.c_str()) == 0) {
            ::unlink(temp.c_str());
            syncFolder(dir);
            return path;
        }
        if (errno != EEXIST) {
            setError(error, "cannot write " + path + ": " + std::strerror(errno));
            ::unlink(temp.c_str());
            return {};
        }
    }
    ::unlink(temp.c_str());
    setError(error, "no free file name in " + dir);
    return {};
}

std::vector<std::string> stampedNames(const std::string &dir, const std::string &suffix)
{
    std::vector<std::string> names;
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
    const std::size_t keepOthers = keep > 0 ? keep - 1 : 0;
    for (std::size_t i = keepOthers; i < others.size(); ++i)
        ::unlink((dir + "/" + others[i].name).c_str());
}

} // namespace padstore
