#include "DeviceRecord.h"

DeviceRecord &DeviceRecord::instance()
{
    // Deliberately never destroyed: the worker may still use it at exit.
    static DeviceRecord *record = new DeviceRecord();
    return *record;
}

DeviceRecord::DeviceRecord(const QString &logPath)
    : logFile(logPath)
{
    if (logFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        log.setDevice(&logFile);
}

void DeviceRecord::writeLog(const QString &message)
{
    if (!log.device())
        return;
    log << message << '\n';
    log.flush();
}
