#include "touchtune_core/DeviceRecord.h"

#include "safefile/PendingFile.h"

#include <cstdio>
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
    safefile::PendingFile file(QFile::encodeName(path).toStdString(), 0644);
    const safefile::Outcome r = file.place(true);
    if (!r.ok()) {
        std::fprintf(stderr, "touchtune: cannot %s the log %s; nothing is logged\n",
                     r.failure == safefile::Failure::Create ? "create" : "replace", qPrintable(path));
        return;
    }
    const int fd = file.release();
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
