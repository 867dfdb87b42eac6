// touchtune's real load sequence for the discovery tests: the search is the
// real one (whatever backend the environment selects), while the dump tool
// runs and the settle wait are only counted, so the reload rules are checked
// against the sequence the program runs.
#pragma once

#include "touchtune_discovery/ControllerFinder.h"
#include "touchtune_core/DeviceRecord.h"
#include "touchtune_discovery/DiscoveryBackend.h"
#include "touchtune_core/DeviceSequences.h"
#include "fwimage/ImageLayout.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

class LoadProbe
{
public:
    LoadProbe()
        : m_previous(QDir::currentPath())
        , m_entered(QDir::setCurrent(m_dir.path()))
        , record(m_dir.filePath(QStringLiteral("test.log")))
    {
        record.busy = 1;
        s_dumps = 0;
    }
    ~LoadProbe() { QDir::setCurrent(m_previous); }

    // One run of touchtune::loadDeviceData.
    void load()
    {
        ++loads;
        SequenceHooks hooks;
        hooks.sleepMs = [](int) {};
        hooks.findController = touchtune::searchIn(DiscoveryBackend::fromEnvironment());
        hooks.runTool = [](const QString &, const QStringList &arguments) {
            // One run per chip; the master's run starts a dump of the controller.
            if (arguments == QStringList{QStringLiteral("fw_M.bin")})
                ++s_dumps;
            // A whole image, as a dump leaves it (in the probe's folder).
            QFile image(arguments.last());
            if (image.open(QIODevice::WriteOnly))
                image.write(QByteArray(int(fwimage::kImageSize), '\0'));
            touchtune::ToolResult result;
            result.started = true;
            result.exitCode = 0;
            return result;
        };
        hooks.toolFolder = m_dir.path();
        touchtune::loadDeviceData(record, hooks);
    }

    // Dumps of the whole controller started so far.
    int dumps() const { return s_dumps; }

private:
    QTemporaryDir m_dir;
    QString m_previous;
    bool m_entered;
    static inline int s_dumps = 0;

public:
    DeviceRecord record;
    int loads = 0;
};
