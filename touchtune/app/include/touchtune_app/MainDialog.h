// The settings window: connection status, threshold, noise-rejection option
// and Calibrate on one tab, the controller's identity on the other. It wires
// the widgets to DialogLogic, which decides when a change is applied; plug
// and unplug, and every write, reload the controller's data on the worker
// while the waiting bar runs.
#pragma once

#include "touchtune_app/WriteConfirmation.h"
#include "touchtune_core/DeviceRecord.h"
#include "touchtune_core/DeviceSequences.h"
#include "touchtune_core/DialogLogic.h"
#include "touchtune_discovery/DiscoveryBackend.h"
#include "touchtune_discovery/HotplugMonitor.h"
#include "touchtune_discovery/HotplugPolicy.h"
#include "touchtune_discovery/HotplugWatcher.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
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
    QString screen;
    // The system tick; null: the monotonic clock.
    std::function<std::uint32_t()> tickCount;
    // Notifications; null: those of `discovery`. The dialog takes ownership.
    HotplugMonitor *monitor = nullptr;
    // Where the controller is looked for, chosen once at start-up; the same
    // backend as hooks.findController's. Unset with no monitor: no
    // notifications.
    std::optional<DiscoveryBackend> discovery;
    // The worker and the waiting dialog of the start-up; null: the dialog
    // makes its own.
    DumpThread *worker = nullptr;
    WaitingDialog *waiting = nullptr;
    // A line shown under the tabs (what the start repaired); none: the
    // window as laid out.
    QString notice;
};

class MainDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 500;

    explicit MainDialog(DeviceRecord &record, const DialogContext &context = DialogContext(),
                        QWidget *parent = nullptr);
    ~MainDialog() override;

    void refreshSettingsTab();
    void refreshAboutTab();

    // A device-change notification, as the monitor delivers it.
    void hotplugEvent(HotplugEvent event);

    bool isReloading() const { return logic.isReloading(); }
    bool hasPendingChange() const { return logic.hasPending(); }
    std::uint32_t lastChangeTick() const { return logic.lastChangeTick(); }

    // A waiting change is applied first, then the window closes.
    void done(int result) override;

Q_SIGNALS:
    // A reload has ended and the shown tab is refreshed.
    void reloadFinished();
    // An apply has ended (whatever its outcome) and its box was answered.
    void applyFinished();
    // tapfit has ended; the program ends with it.
    void calibrationEnded();
    // Undo has put the backup back or failed, and the chips are being read
    // again (reloadFinished follows); also when it was refused or declined.
    void undoFinished();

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
    void undoLastWrite();

private:
    void setOption(int index);
    void refreshShownTab();
    void startReload();
    void finishReload();
    // What follows an apply: the chips are read again (always, only when
    // the write failed, or not at all because the window goes).
    using AfterApply = DialogLogic::AfterApply;
    // Applies the change DialogLogic has handed out; true when it reached
    // the controller.
    bool applyTaken(AfterApply after);
    void loadFailedBox(const LoadResult &result);
    void showThreshold();
    // The option buttons: the one the chips hold is checked and bold.
    void showActiveOption();
    // Buttons a finger can hit at this screen's density.
    void layOutThresholdRow();
    void showStatus(const QString &text, const QString &styleSheet);
    bool usable() const;
    // The line under the tabs confirming the last write, with its Undo; the
    // window grows to hold it.
    void buildConfirmationRow();
    void showConfirmation();
    ChipsRead chipsNowRead() const;

    std::unique_ptr<Ui::MainDialog> ui;
    DeviceRecord *record;
    DialogContext context;
    QTimer *timer = nullptr;
    HotplugWatcher *watcher = nullptr;
    std::unique_ptr<DumpThread> ownWorker;
    std::unique_ptr<WaitingDialog> ownWaiting;
    DumpThread *worker = nullptr;
    WaitingDialog *waiting = nullptr;
    DialogLogic logic;
    WriteConfirmation confirmation;
    QWidget *lastWriteRow = nullptr;
    QLabel *labelLastWrite = nullptr;
    QPushButton *buttonUndo = nullptr;
    // The window's height without the confirmation row.
    int heightWithoutRow = 0;
    // Showing the record's values never counts as a user's move.
    bool showingRecord = false;
};

} // namespace touchtune
