/*
 * Finds the suite's per-user state folder, and either creates it or only checks it. Both entry
 * points validate the name, work out the base from the environment, then check the padsuite level
 * and the one below it. Levels above padsuite are followed through symlinks, while the suite's own
 * two are examined with lstat and held to stricter rules. Nothing is cached, so each call reads
 * the environment and the file system again.
 */
#include "StateDir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace padstore {

namespace {

void setError(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
}

// HOME counts only when it is an absolute path; otherwise the password entry of the effective user
// is tried under the same condition. Empty means neither gave one.
std::string homeFolder()
{
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    if (const passwd *pw = ::getpwuid(::geteuid()))
        if (pw->pw_dir && pw->pw_dir[0] == '/')
            return pw->pw_dir;
    return {};
}

// A lone "/" is kept: "/home/me//" becomes "/home/me", but "/" stays "/".
std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Levels above the suite's own folder may be symlinks (a moved home is
// common); they only have to lead to a folder.
bool makeBase(const std::string &path, std::string *error)
{
    // Starts past the leading slash, so "/home/me/.local" is visited as "/home", "/home/me" and
    // "/home/me/.local", each parent before its child.
    std::size_t pos = 1;
    while (true) {
        const std::size_t slash = path.find('/', pos);
        const std::string level = path.substr(0, slash);
        if (!level.empty()) {
            struct stat st;
            if (::stat(level.c_str(), &st) != 0) {
                // EEXIST is accepted because another process may create the same level between the
                // stat and the mkdir.
                if (errno != ENOENT || (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST)) {
                    setError(error, "cannot create " + level + ": " + std::strerror(errno));
                    return false;
                }
            } else if (!S_ISDIR(st.st_mode)) {
                setError(error, level + " is not a folder");
                return false;
            }
        }
        if (slash == std::string::npos)
            return true;
        pos = slash + 1;
    }
}

bool makeOwnLevel(const std::string &path, std::string *error)
{
    struct stat st;
    // lstat looks at the name itself, so a symlink is seen as one instead of being followed.
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT || (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)) {
            setError(error, "cannot create " + path + ": " + std::strerror(errno));
            return false;
        }
        // Examined again after mkdir, since with EEXIST the entry came from elsewhere. This also
        // fills st for the tests below.
        if (::lstat(path.c_str(), &st) != 0) {
            setError(error, "cannot examine " + path + ": " + std::strerror(errno));
            return false;
        }
    }
    if (S_ISLNK(st.st_mode)) {
        setError(error, path + " is a symbolic link; refusing to keep files there");
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        setError(error, path + " is not a folder");
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        setError(error, path + " belongs to another user; refusing to keep files there");
        return false;
    }
    // Only the write bits matter here: mode 0755 passes, 0775 is refused.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        setError(error, path + " can be written by other users; refusing to keep files there");
        return false;
    }
    return true;
}

} // namespace

namespace {

// The base folder: $XDG_STATE_HOME, or ~/.local/state ("" for "/").
bool stateBase(std::string &base, std::string *error)
{
    const char *xdg = std::getenv("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is invalid and is ignored.
    if (xdg && xdg[0] == '/') {
        base = withoutTrailingSlashes(xdg);
    } else {
        const std::string home = homeFolder();
        if (home.empty()) {
            setError(error, "no home folder: set HOME or XDG_STATE_HOME");
            return false;
        }
        base = withoutTrailingSlashes(home) + "/.local/state";
    }
    // Clearing "/" makes the later join give "/padsuite" instead of "//padsuite"; stateDir then
    // skips makeBase, as the root needs no creating.
    if (base == "/")
        base.clear();
    return true;
}

bool validSub(const std::string &sub, std::string *error)
{
    // The name is joined on as a single path level, so a slash or ".." would lead outside the
    // padsuite folder.
    if (sub.empty() || sub == "." || sub == ".." || sub.find('/') != std::string::npos) {
        setError(error, "invalid state folder name '" + sub + "'");
        return false;
    }
    return true;
}

} // namespace

std::string stateDir(const std::string &sub, std::string *error)
{
    std::string base;
    if (!validSub(sub, error) || !stateBase(base, error))
        return {};
    if (!base.empty() && !makeBase(base, error))
        return {};
    const std::string suite = base + "/padsuite";
    const std::string dir = suite + "/" + sub;
    // The order matters: mkdir creates one level at a time, so padsuite must exist before the
    // folder inside it.
    if (!makeOwnLevel(suite, error) || !makeOwnLevel(dir, error))
        return {};
    return dir;
}

std::string existingStateDir(const std::string &sub, std::string *error)
{
    std::string base;
    if (!validSub(sub, error) || !stateBase(base, error))
        return {};
    const std::string suite = base + "/padsuite";
    const std::string dir = suite + "/" + sub;
    struct stat st;
    // An lstat failure here returns empty with *error untouched, which lets a caller tell an
    // absent folder from a refused one. It also comes before makeOwnLevel, which would create what
    // is not there.
    if (::lstat(dir.c_str(), &st) != 0)
        return {};
    if (!makeOwnLevel(suite, error) || !makeOwnLevel(dir, error))
        return {};
    return dir;
}

} // namespace padstore
