// The single-instance lock: an exclusive flock on a file named after the key
// in the user's own runtime folder. The kernel drops the lock when the holder
// dies, however it dies, so a crashed or killed run never keeps the next one
// out; no other user can create or hold it.
#pragma once

#include <QString>

namespace touchtune {

class SingleInstanceLock
{
public:
    enum class State
    {
        Acquired,      // this process holds the lock
        HeldElsewhere, // another instance holds it
        Unavailable    // the lock cannot be taken; error() says why
    };

    // `folder` empty: the user's runtime folder (runtimeFolder()).
    explicit SingleInstanceLock(const QString &key, const QString &folder = QString());
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock &) = delete;
    SingleInstanceLock &operator=(const SingleInstanceLock &) = delete;

    State tryAcquire();
    void release();
    // The lock file; known once tryAcquire() has looked for the folder.
    QString path() const { return m_path; }
    // Why the lock could not be taken, for the Unavailable case.
    QString error() const { return m_error; }

    // $XDG_RUNTIME_DIR when set (absolute); otherwise "touchtune-<uid>" in the
    // temporary folder ($TMPDIR, else /tmp), created with mode 0700. Either
    // must be a folder of this user that no one else can enter; empty, with
    // `error` set, when it is not.
    static QString runtimeFolder(QString *error);
    // Empty when `folder` is a real folder owned by this user with no access
    // for others; otherwise why not.
    static QString checkPrivateFolder(const QString &folder);

private:
    QString m_key;
    QString m_folder;
    QString m_path;
    QString m_error;
    int m_fd = -1;
};

} // namespace touchtune
