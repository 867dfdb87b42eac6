/*
 * Writes files by name in two ways: replace() swaps in complete content and turns the outcome into
 * a readable message, while openNoFollow() hands the caller an open QFile whose target was checked
 * on its descriptor.
 */
#include "tapfit_base/SafeFile.h"

#include "safefile/PendingFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace safefile {

namespace {

void fail(QString *error, const QString &what, int err)
{
    // Callers that don't need the reason pass null.
    if (error)
        *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
}

} // namespace

bool replace(const QString &path, const QByteArray &data, QString *error)
{
    const safefile::Outcome r = safefile::replaceFile(QFile::encodeName(path).toStdString(), data.constData(),
                                                      std::size_t(data.size()), 0644);
    switch (r.failure) {
    case safefile::Failure::None:
        return true;
    case safefile::Failure::Create:
        fail(error, QStringLiteral("cannot create a file beside ") + path, r.error);
        break;
    case safefile::Failure::Replace:
    case safefile::Failure::Exists:
        fail(error, QStringLiteral("cannot replace ") + path, r.error);
        break;
    default:
        fail(error, QStringLiteral("cannot write ") + path, r.error);
        break;
    }
    return false;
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
    // Tested on the open descriptor rather than the name, so the file checked is the one written
    // even if the name is changed in between.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // AutoCloseHandle gives fd to the QFile only when this open succeeds; on failure it is still
    // ours and has to be closed here.
    if (!file.open(fd, mode | QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace safefile
