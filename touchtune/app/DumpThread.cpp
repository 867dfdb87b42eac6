/*
 * Loads the device record on a thread of its own; finish() waits for its end while the caller's
 * events are still handled.
 */
#include "touchtune_app/DumpThread.h"

#include <QEventLoop>

namespace touchtune {

DumpThread::DumpThread(DeviceRecord &record, const SequenceHooks &hooks, QObject *parent)
    : QThread(parent)
    , m_record(record)
    , m_hooks(hooks)
{
}

void DumpThread::run()
{
    m_result = loadDeviceData(m_record, m_hooks);
    Q_EMIT done();
}

} // namespace touchtune

namespace touchtune {

void DumpThread::finish()
{
    QEventLoop loop;
    // Connected before the check, so an end in between still quits the loop.
    connect(this, &QThread::finished, &loop, &QEventLoop::quit);
    if (isRunning())
        loop.exec();
    wait();
}

} // namespace touchtune
