#include "SingleInstanceLock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace touchtune {

SingleInstanceLock::SingleInstanceLock(const QString &key, const QString &folder)
    : m_path(QDir(folder.isEmpty() ? QDir::tempPath() : folder).filePath(key + QStringLiteral(".lock")))
{
}

SingleInstanceLock::~SingleInstanceLock()
{
    release();
}

SingleInstanceLock::State SingleInstanceLock::tryAcquire()
{
    if (m_fd >= 0)
        return State::Acquired;
    const QByteArray path = QFile::encodeName(m_path);
    // Close-on-exec: a child still running (a dump, tapfit) must not keep the
    // lock once this process is gone. No symlink following in a shared folder.
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); // another user's file
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return State::Unavailable;
    }
    int result;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return State::HeldElsewhere;
        m_error = QString::fromLocal8Bit(std::strerror(error));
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
