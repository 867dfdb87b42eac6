// The emulator's socket appearing and disappearing, as arrival and removal.
#pragma once

#include "touchtune_discovery/HotplugMonitor.h"

#include <QString>
#include <cstdint>

class QFileSystemWatcher;
class QTimer;

class EmulatorHotplugMonitor : public HotplugMonitor
{
    Q_OBJECT
public:
    // pollMs: the fallback check for when the folder cannot be watched.
    explicit EmulatorHotplugMonitor(const QString &socketPath, QObject *parent = nullptr, int pollMs = 500);

    bool start() override;
    bool isActive() const override;

private:
    struct Seen
    {
        bool present = false;
        std::uint64_t inode = 0;
        std::int64_t changeNs = 0;
        bool operator==(const Seen &o) const
        {
            return present == o.present && inode == o.inode && changeNs == o.changeNs;
        }
    };

    Seen look() const;
    void check();
    void watchFolder();

    QString m_socketPath;
    QString m_folder;
    int m_pollMs;
    Seen m_seen;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_timer = nullptr;
};
