#include "SafeFile.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace safefile {

namespace {

void fail(QString *error, const QString &what)
{
    if (error)
        *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

bool writeAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

bool replace(const QString &path, const QByteArray &data, QString *error)
{
    const QByteArray target = QFile::encodeName(path);
    const QFileInfo info(path);
    QByteArray temp = QFile::encodeName(info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        fail(error, QStringLiteral("cannot create a file beside ") + path);
        return false;
    }
    bool ok = ::fchmod(fd, 0644) == 0 && writeAll(fd, data) && ::fsync(fd) == 0;
    if (!ok)
        fail(error, QStringLiteral("cannot write ") + path);
    if (::close(fd) != 0 && ok) {
        fail(error, QStringLiteral("cannot write ") + path);
        ok = false;
    }
    if (ok && ::rename(temp.constData(), target.constData()) != 0) {
        fail(error, QStringLiteral("cannot replace ") + path);
        ok = false;
    }
    if (!ok)
        ::unlink(temp.constData());
    return ok;
}

bool openNoFollow(QFile &file, const QString &path, QIODevice::OpenMode mode)
{
    if (file.isOpen())
        file.close();
    // Non-blocking so a FIFO planted at the name cannot hold the open.
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    flags |= (mode & QIODevice::Append) ? O_APPEND : O_TRUNC;
    const int fd = ::open(QFile::encodeName(path).constData(), flags, 0644);
    if (fd < 0)
        return false;
    // A name that is not a plain file (a FIFO, a device) is not written.
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, mode | QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace safefile
