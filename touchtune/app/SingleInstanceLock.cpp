/*
 * Keeps a second copy of the program out with an exclusive flock on a file named after the key.
 * tryAcquire settles the folder, checks that it belongs to this user alone, opens the file and
 * then locks it; the open descriptor in m_fd holds the lock until release or destruction. Failures
 * leave their reason in m_error, while a lock held by another process is reported by the state
 * alone.
 */
#include "touchtune_app/SingleInstanceLock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace touchtune {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

SingleInstanceLock::SingleInstanceLock(const QString &key, const QString &folder)
    : m_key(key)
    , m_folder(folder)
{
    if (!folder.isEmpty())
        m_path = QDir(folder).filePath(key + QStringLiteral(".lock"));
}

SingleInstanceLock::~SingleInstanceLock()
{
    release();
}

QString SingleInstanceLock::checkPrivateFolder(const QString &folder)
{
    struct stat st{};
    // lstat looks at the name itself; stat would follow a link and the next test could never be
    // true.
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return folder + QStringLiteral(": ") + systemError(errno);
    if (S_ISLNK(st.st_mode))
        return folder + QStringLiteral(" is a symbolic link");
    if (!S_ISDIR(st.st_mode))
        return folder + QStringLiteral(" is not a folder");
    if (st.st_uid != ::getuid())
        return folder + QStringLiteral(" belongs to another user");
    // The mask keeps the group and other bits: mode 0750 leaves 050 and is refused, 0700 leaves 0
    // and passes.
    if (st.st_mode & 077)
        return folder + QStringLiteral(" is open to other users (mode %1)").arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'));
    return QString();
}

QString SingleInstanceLock::runtimeFolder(QString *error)
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
        folder = QDir(QDir::tempPath()).filePath(QStringLiteral("touchtune-%1").arg(::getuid()));
        // EEXIST is expected, as the folder stays from one run to the next. Whatever already has
        // that name must still pass the check below.
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
            *error = folder + QStringLiteral(": ") + systemError(errno);
            return QString();
        }
    }
    const QString why = checkPrivateFolder(folder);
    if (!why.isEmpty()) {
        *error = why;
        return QString();
    }
    return folder;
}

SingleInstanceLock::State SingleInstanceLock::tryAcquire()
{
    // A second open would get its own lock, which conflicts with the one already held here.
    if (m_fd >= 0)
        return State::Acquired;
    m_error.clear();
    QString folder = m_folder;
    if (folder.isEmpty()) {
        folder = runtimeFolder(&m_error);
        if (folder.isEmpty())
            return State::Unavailable;
    } else {
        m_error = checkPrivateFolder(folder);
        if (!m_error.isEmpty())
            return State::Unavailable;
    }
    m_path = QDir(folder).filePath(m_key + QStringLiteral(".lock"));
    const QByteArray path = QFile::encodeName(m_path);
    // Close-on-exec: a child still running (a dump, tapfit) must not keep the
    // lock once this process is gone. A link planted at the name is refused.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = m_path + QStringLiteral(": ") + systemError(errno);
        return State::Unavailable;
    }
    struct stat st{};
    // O_CREAT also opens a file that was already there, so its type and owner are checked, on the
    // descriptor rather than the path so that it is the same file that gets locked.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        m_error = m_path + QStringLiteral(" is not a file of this user");
        return State::Unavailable;
    }
    int result;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        // Saved first because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return State::HeldElsewhere;
        m_error = m_path + QStringLiteral(": ") + systemError(error);
        return State::Unavailable;
    }
    m_fd = fd;
    return State::Acquired;
}

void SingleInstanceLock::release()
{
    if (m_fd < 0)
        return;
    // The file stays: removing it would let a third start lock a new file
    // while a second still waits on the old one.
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

} // namespace touchtune
