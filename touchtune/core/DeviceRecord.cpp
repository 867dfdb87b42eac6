#include "DeviceRecord.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

DeviceRecord &DeviceRecord::instance()
{
    // Deliberately never destroyed: the worker may still use it at exit.
    static DeviceRecord *record = new DeviceRecord();
    return *record;
}

DeviceRecord::DeviceRecord(const QString &logPath)
{
    openLog(logPath);
}

void DeviceRecord::openLog(const QString &path)
{
    // A fresh file renamed into place: a planted link at the name is
    // replaced, and the file it pointed to is never truncated or written.
    const QFileInfo info(path);
    QByteArray temp = QFile::encodeName(info.dir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "touchtune: cannot create the log %s; nothing is logged\n", qPrintable(path));
        return;
    }
    ::fchmod(fd, 0644);
    if (::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        std::fprintf(stderr, "touchtune: cannot replace the log %s; nothing is logged\n", qPrintable(path));
        ::unlink(temp.constData());
        ::close(fd);
        return;
    }
    if (logFile.open(fd, QIODevice::WriteOnly | QIODevice::Text, QFileDevice::AutoCloseHandle))
        log.setDevice(&logFile);
    else
        ::close(fd);
}

void DeviceRecord::writeLog(const QString &message)
{
    if (!log.device())
        return;
    log << message << '\n';
    log.flush();
}
