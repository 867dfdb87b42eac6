// The load sequence (find the controller, dump its images, read them) and
// the apply sequence (patch the images, hand them to the update tool, read
// the master image back).
#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>

class DeviceRecord;

// What the sequences use from outside; tests replace parts of it.
struct SequenceHooks
{
    // Sleeps the given milliseconds; null: a real sleep.
    void (*sleepMs)(int ms) = nullptr;
    // Searches the controller; null: the HID discovery.
    bool (*findController)(std::uint16_t usagePage, std::uint16_t usage, std::atomic<int> &type) = nullptr;
    // Runs a tool and waits for it; null: touchtune::runTool.
    bool (*runTool)(const QString &program, const QStringList &arguments) = nullptr;
    // Folder holding romgrab and romwrite when the current directory has no
    // AUXEXE copies; empty: the running program's folder.
    QString toolFolder;
};

// How long a newly found controller is given to settle before it is dumped.
constexpr int kSettleDelayMs = 1300;

namespace touchtune {

void loadDeviceData(DeviceRecord &record, const SequenceHooks &hooks = SequenceHooks());
void applyParameters(DeviceRecord &record, const SequenceHooks &hooks = SequenceHooks());

} // namespace touchtune
