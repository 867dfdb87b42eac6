/*
 * Guards writing into a controller with an exclusive flock on a file in a per-user runtime folder,
 * named after the target. Inside one process the lock objects share one descriptor and a depth
 * counter behind a mutex: the first acquire opens and locks the file, nested ones raise the depth,
 * and the release that brings it to zero unlocks and closes. The holder's name and pid stand in
 * the file for other processes to put in their messages.
 */
#include "ControllerLock.h"

#include "StateDir.h"
#include "identity.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace padstore {

namespace {

void setError(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
}

// FNV-1a, printed in hex: a file name for any socket path.
std::string hashText(const std::string &s)
{
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// Reads without owning the lock, so it can find the file empty, before a new holder has written
// its name or after release has cleared it; "another program" stands in then.
std::string holderOf(int fd)
{
    char buf[256];
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    std::string text = n > 0 ? std::string(buf, std::size_t(n)) : std::string();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    // Control characters inside the text become blanks, so the name fits a one-line message.
    for (char &c : text)
        if (static_cast<unsigned char>(c) < ' ')
            c = ' ';
    return text.empty() ? "another program" : text;
}

// The process's hold: flock() is per open file, so a second open in the
// same process would wait for itself.
std::mutex g_mutex;
// A valid descriptor while g_depth is above 0, and -1 otherwise. Both change under g_mutex.
int g_fd = -1;
int g_depth = 0;

} // namespace

std::string runtimeDir(std::string *error)
{
    const char *xdg = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    std::string dir;
    if (xdg && xdg[0] == '/' && ::stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
        dir = std::string(xdg) + "/padsuite";
    else // no session folder: a private one in /tmp, checked as below
        dir = "/tmp/padsuite-" + std::to_string(::geteuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        setError(error, "cannot create " + dir + ": " + std::strerror(errno));
        return {};
    }
    // lstat looks at the entry itself; stat would follow a link and describe its target.
    if (::lstat(dir.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
        setError(error, dir + " is not a folder (a symbolic link is refused)");
        return {};
    }
    // mkdir's mode has no effect on a folder that was already there, so the mode is tested too.
    // 077 covers the group and other bits: 0700 leaves 0 and passes, 0750 leaves 050 and is
    // refused.
    if (st.st_uid != ::geteuid() || (st.st_mode & 077)) {
        setError(error, dir + " belongs to another user or is open to others; refusing to keep a lock there");
        return {};
    }
    return dir;
}

ControllerLock::~ControllerLock()
{
    release();
}

std::string ControllerLock::controllerKey()
{
    const char *socket = std::getenv(padproto::kEmulatorVariable);
    if (socket && *socket)
        return "emulator-" + hashText(socket);
    return "usb";
}

std::string ControllerLock::lockPath(std::string *error)
{
    const std::string dir = runtimeDir(error);
    if (dir.empty())
        return {};
    return dir + "/controller-" + controllerKey() + ".lock";
}

bool ControllerLock::acquire(const std::string &program, std::string *error, int waitMs)
{
    // One object counts once however often it acquires, which matches the single decrement in
    // release.
    if (m_held)
        return true;
    std::lock_guard<std::mutex> guard(g_mutex);
    // A nested hold leaves the outer holder's name in the file, and waitMs plays no part.
    if (g_depth > 0) {
        ++g_depth;
        m_held = true;
        return true;
    }
    std::string why;
    const std::string path = lockPath(&why);
    if (path.empty()) {
        setError(error, "no place for the writer lock: " + why);
        return false;
    }
    // Close-on-exec: a child left running must not keep the lock.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        setError(error, "cannot open the writer lock " + path + ": " + std::strerror(errno));
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        setError(error, path + " is not a file of this user");
        return false;
    }
    // With waitMs 0 there is still one attempt. g_mutex stays locked during the wait, so other
    // threads of this process queue behind it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            setError(error, "cannot take the writer lock " + path + ": " + std::strerror(errno));
            ::close(fd);
            return false;
        }
        if (std::chrono::steady_clock::now() >= until) {
            setError(error, holderOf(fd) + " is writing into the controller; try again when it has ended");
            ::close(fd);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string who = program + " (pid " + std::to_string(::getpid()) + ")\n";
    // Truncating first keeps the tail of a longer earlier name from showing behind a shorter one.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, who.data(), who.size(), 0) != ssize_t(who.size())) {
        // Still ours; only the name a waiting writer reads is missing.
    }
    g_fd = fd;
    g_depth = 1;
    m_held = true;
    return true;
}

std::string ControllerLock::thisProgram()
{
    return program_invocation_short_name;
}

bool ControllerLock::heldElsewhere(std::string *holder)
{
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        // The probe below uses a fresh descriptor, which would collide with this process's own
        // lock and report it as foreign.
        if (g_depth > 0)
            return false;
    }
    const std::string path = lockPath(nullptr);
    if (path.empty())
        return false;
    // There is no O_CREAT here: a missing lock file is answered as not held.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // A shared request fails against an exclusive holder, yet two probes at the same moment do not
    // take each other for a writer.
    const bool busy = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (busy && holder)
        *holder = holderOf(fd);
    ::close(fd);
    return busy;
}

void ControllerLock::release()
{
    if (!m_held)
        return;
    m_held = false;
    std::lock_guard<std::mutex> guard(g_mutex);
    if (--g_depth > 0)
        return;
    // The name is cleared while the lock is still held; after unlocking, this could wipe the next
    // holder's name. The file itself stays, because a waiter may have it open and a new file at
    // the same path would be a separate lock.
    if (::ftruncate(g_fd, 0) != 0) {
        // The kernel drops the lock with the descriptor all the same.
    }
    ::flock(g_fd, LOCK_UN);
    ::close(g_fd);
    g_fd = -1;
}

} // namespace padstore
