#include "touchtune_discovery/EmulatorHotplugMonitor.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>
#include <sys/stat.h>

EmulatorHotplugMonitor::EmulatorHotplugMonitor(const QString &socketPath, QObject *parent, int pollMs)
    : HotplugMonitor(parent)
    , m_socketPath(socketPath)
    , m_folder(QFileInfo(socketPath).absolutePath())
    , m_pollMs(pollMs)
{
}

bool EmulatorHotplugMonitor::start()
{
    if (isActive())
        return true;
    if (m_socketPath.isEmpty())
        return false;
    m_seen = look();
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &EmulatorHotplugMonitor::check);
    watchFolder();
    // The watch is lost when the folder goes away, and may not be possible at
    // all; a slow poll keeps the monitor working either way.
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, [this] {
        watchFolder();
        check();
    });
    m_timer->start(m_pollMs);
    return true;
}

bool EmulatorHotplugMonitor::isActive() const
{
    return m_timer != nullptr;
}

void EmulatorHotplugMonitor::watchFolder()
{
    if (m_watcher->directories().isEmpty() && QFileInfo::exists(m_folder))
        m_watcher->addPath(m_folder);
}

EmulatorHotplugMonitor::Seen EmulatorHotplugMonitor::look() const
{
    Seen s;
    struct stat st;
    const QByteArray path = QFile::encodeName(m_socketPath);
    if (::stat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        s.present = true;
        s.inode = std::uint64_t(st.st_ino);
        s.changeNs = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    }
    return s;
}

void EmulatorHotplugMonitor::check()
{
    const Seen now = look();
    if (now == m_seen)
        return;
    const Seen before = m_seen;
    m_seen = now;
    if (before.present)
        Q_EMIT removal();
    // A socket replaced between two looks is a removal and an arrival, as a
    // device that re-enumerates.
    if (now.present)
        Q_EMIT arrival();
}
