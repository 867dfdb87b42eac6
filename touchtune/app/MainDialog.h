// The settings window: connection status, threshold, noise-rejection option
// and Calibrate on one tab, the controller's identity on the other. Threshold
// changes are applied once 2 s have passed without another; plug and unplug
// reload the controller's data on the worker while the waiting bar runs.
#pragma once

#include "DeviceRecord.h"
#include "DeviceSequences.h"
#include "HotplugMonitor.h"
#include "HotplugPolicy.h"
#include "HotplugWatcher.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>

class QTimer;

namespace Ui {
class MainDialog;
}

namespace touchtune {

class DumpThread;
class WaitingDialog;

// What the dialog uses from outside; tests replace parts of it.
struct DialogContext
{
    // For the load and apply sequences; its toolFolder also holds tapfit.
    SequenceHooks hooks;
    // Handed on to tapfit.
    bool mouseTouch = false;
    // The system tick; null: the monotonic clock.
    std::function<std::uint32_t()> tickCount;
    // Notifications; null: the platform's. The dialog takes ownership.
    HotplugMonitor *monitor = nullptr;
    // The worker and the waiting dialog of the start-up; null: the dialog
    // makes its own.
    DumpThread *worker = nullptr;
    WaitingDialog *waiting = nullptr;
};

class MainDialog : public QDialog
{
    Q_OBJECT
public:
    // How long after the last threshold change it is applied, and when
    // "Wait..." shows before that.
    static constexpr std::uint32_t kApplyDelayMs = 2000;
    static constexpr std::uint32_t kWaitNoticeMs = 1400;
    static constexpr int kTickMs = 500;

    explicit MainDialog(DeviceRecord &record, const DialogContext &context = DialogContext(),
                        QWidget *parent = nullptr);
    ~MainDialog() override;

    void refreshSettingsTab();
    void refreshAboutTab();

    // A device-change notification, as the monitor delivers it.
    void hotplugEvent(HotplugEvent event);

    bool isReloading() const { return reloading; }
    bool hasPendingChange() const { return pending != 0; }
    std::uint32_t lastChangeTick() const { return lastChange; }

Q_SIGNALS:
    // A reload has ended and the shown tab is refreshed.
    void reloadFinished();
    // tapfit has ended; the program ends with it.
    void calibrationEnded();

private Q_SLOTS:
    void switchTab();
    void threshold_sub();
    void threshold_add();
    void threshold_changed();
    void detect_change();
    void threshold_setParam1();
    void threshold_setParam2();
    void threshold_setParam3();
    void threshold_Calib();

private:
    void setOption(int index);
    void refreshShownTab();
    void startReload();
    void finishReload();
    std::uint32_t now() const;
    bool usable() const;

    std::unique_ptr<Ui::MainDialog> ui;
    DeviceRecord *record;
    DialogContext context;
    QTimer *timer = nullptr;
    HotplugWatcher *watcher = nullptr;
    std::unique_ptr<DumpThread> ownWorker;
    std::unique_ptr<WaitingDialog> ownWaiting;
    DumpThread *worker = nullptr;
    WaitingDialog *waiting = nullptr;
    std::uint8_t pending = 0;
    std::uint32_t lastChange = 0;
    // A reload runs on the worker: the record is not touched here meanwhile.
    bool reloading = false;
    // Notifications that came during a reload, looked at again after it.
    bool missedArrival = false;
    bool missedRemoval = false;
};

} // namespace touchtune
