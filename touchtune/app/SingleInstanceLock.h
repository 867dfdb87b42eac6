// The single-instance lock: an exclusive flock on a file named after the key
// in the temporary folder. The kernel drops the lock when the holder dies,
// however it dies, so a crashed or killed run never keeps the next one out.
#pragma once

#include <QString>

namespace touchtune {

class SingleInstanceLock
{
public:
    enum class State
    {
        Acquired,   // this process holds the lock
        HeldElsewhere,
        Unavailable // the lock file cannot be opened; run without the lock
    };

    // `folder` empty: QDir::tempPath() (TMPDIR, else /tmp).
    explicit SingleInstanceLock(const QString &key, const QString &folder = QString());
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock &) = delete;
    SingleInstanceLock &operator=(const SingleInstanceLock &) = delete;

    State tryAcquire();
    void release();
    QString path() const { return m_path; }
    // Why the lock file could not be opened, for the Unavailable case.
    QString error() const { return m_error; }

private:
    QString m_path;
    QString m_error;
    int m_fd = -1;
};

} // namespace touchtune
