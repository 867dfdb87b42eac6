#include "safefile/PendingFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace safefile {

namespace {

std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens a new file under a name no one can have planted: created
// exclusively, the kernel applying the umask to `mode`.
int createUnique(const std::string &stem, mode_t mode, std::string &name)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 pick(seed());
    std::uniform_int_distribution<int> letter(0, int(sizeof letters) - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = stem;
        for (int i = 0; i < 6; ++i)
            name += letters[letter(pick)];
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

void syncFolder(const std::string &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::string Outcome::reason() const
{
    return std::strerror(error);
}

PendingFile::PendingFile(std::string path, mode_t newMode)
    : m_path(std::move(path)), m_folder(folderOf(m_path)), m_newMode(newMode)
{
    std::string name;
    // The name's start is enough to tell whose temporary it is, and keeps a
    // long name within the file system's limit.
    m_fd = createUnique(m_folder + "/." + baseOf(m_path).substr(0, 64) + ".", m_newMode, name);
    m_outcome.temporary = name;
    if (m_fd < 0)
        fail(Failure::Create, errno);
}

PendingFile::~PendingFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_placed && !m_outcome.temporary.empty() && m_outcome.failure != Failure::Create)
        ::unlink(m_outcome.temporary.c_str());
}

Outcome PendingFile::fail(Failure f, int error)
{
    m_outcome.failure = f;
    m_outcome.error = error;
    return m_outcome;
}

bool PendingFile::write(const void *data, std::size_t size)
{
    if (m_fd < 0 || !m_outcome.ok())
        return false;
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(Failure::Write, n == 0 ? EIO : errno);
            return false;
        }
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

// Mode and contents on disk before the name changes: after a crash the
// name holds the old file or the complete new one.
bool PendingFile::finish(bool keepMode)
{
    if (m_synced)
        return true;
    if (m_fd < 0 || !m_outcome.ok())
        return false;
    // A plain file at the name keeps its permissions (never set-id bits);
    // a link there says nothing about the file that replaces it.
    struct stat st;
    if (keepMode && ::lstat(m_path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::fchmod(m_fd, st.st_mode & 0777);
    // EINVAL: a file system without synchronisation; nothing more to do.
    if (::fsync(m_fd) != 0 && errno != EINVAL) {
        fail(Failure::Sync, errno);
        return false;
    }
    m_synced = true;
    return true;
}

Outcome PendingFile::place(bool keepOpen)
{
    if (!finish(true))
        return m_outcome;
    if (!keepOpen) {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            return fail(Failure::Close, errno);
    }
    if (::rename(m_outcome.temporary.c_str(), m_path.c_str()) != 0)
        return fail(Failure::Replace, errno);
    m_placed = true;
    syncFolder(m_folder);
    return m_outcome;
}

Outcome PendingFile::placeNew(const std::string &name)
{
    if (m_outcome.failure == Failure::Exists)
        m_outcome = Outcome{Failure::None, 0, m_outcome.temporary};
    if (!finish(false))
        return m_outcome;
    if (m_fd >= 0) {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            return fail(Failure::Close, errno);
    }
    // link() never replaces what is there, not even a dangling symlink.
    if (::link(m_outcome.temporary.c_str(), name.c_str()) != 0)
        return fail(errno == EEXIST ? Failure::Exists : Failure::Replace, errno);
    ::unlink(m_outcome.temporary.c_str());
    m_placed = true;
    syncFolder(m_folder);
    return m_outcome;
}

int PendingFile::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

Outcome replaceFile(const std::string &path, const void *data, std::size_t size, mode_t newMode)
{
    PendingFile file(path, newMode);
    if (!file.write(data, size))
        return file.outcome();
    return file.place();
}

Outcome replaceFile(const std::string &path, const std::string &data, mode_t newMode)
{
    return replaceFile(path, data.data(), data.size(), newMode);
}

Outcome createFile(const std::string &path, const std::string &data, mode_t newMode)
{
    PendingFile file(path, newMode);
    if (!file.write(data.data(), data.size()))
        return file.outcome();
    return file.placeNew(path);
}

} // namespace safefile
