// The worker that runs the load sequence off the GUI thread: once at
// start-up and again for each hot-plug reload.
#pragma once

#include "touchtune_core/DeviceRecord.h"
#include "touchtune_core/DeviceSequences.h"

#include <QThread>

namespace touchtune {

class DumpThread : public QThread
{
    Q_OBJECT
public:
    // The record and the sequence's hooks are given so tests can use their own.
    explicit DumpThread(DeviceRecord &record, const SequenceHooks &hooks = SequenceHooks(),
                        QObject *parent = nullptr);

    // Returns once run() has ended, keeping this thread's events flowing
    // meanwhile; at once when it is not running.
    void finish();

    // What the last load found; read once the thread has ended.
    const LoadResult &result() const { return m_result; }

Q_SIGNALS:
    void done();

protected:
    void run() override;

private:
    DeviceRecord &m_record;
    SequenceHooks m_hooks;
    LoadResult m_result;
};

} // namespace touchtune
