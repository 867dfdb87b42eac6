#include "MainDialog.h"

#include "CalibrationLauncher.h"
#include "DisplayText.h"
#include "DumpThread.h"
#include "HotplugSource.h"
#include "ImageOperations.h"
#include "StartupSteps.h"
#include "TickClock.h"
#include "WaitingDialog.h"
#include "ui_MainDialog.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

// The pictures live in this static library; make sure they are linked in.
static void initPictures()
{
    Q_INIT_RESOURCE(touchtune);
}

namespace touchtune {

namespace {

const QString kRefusedText = QStringLiteral("The device is being updated or is not connected.\n Please try again later!");
const QString kReadFailedText = QStringLiteral("The device parameter read failed.\n Please restart the board setting parameters!");

void infoBox(const QString &title, const QString &text, QMessageBox::StandardButtons buttons)
{
    QMessageBox::information(nullptr, title, text, buttons, QMessageBox::Yes);
}

void warningBox(const QString &text)
{
    infoBox(QStringLiteral("warning"), text, QMessageBox::Yes | QMessageBox::No);
}

} // namespace

MainDialog::MainDialog(DeviceRecord &record, const DialogContext &context, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::MainDialog>())
    , record(&record)
    , context(context)
{
    initPictures();
    ui->setupUi(this);

    // The built-in icon comes from the form; a readable logo.jpg replaces it.
    QPixmap logo;
    if (QFileInfo::exists(QStringLiteral("logo.jpg")) && logo.load(QStringLiteral("logo.jpg")))
        setWindowIcon(QIcon(logo));
    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &MainDialog::switchTab);
    setFixedSize(size());

    worker = context.worker;
    waiting = context.waiting;
    if (!worker) {
        ownWorker = std::make_unique<DumpThread>(record, context.hooks);
        worker = ownWorker.get();
    }
    if (!waiting) {
        ownWaiting = std::make_unique<WaitingDialog>();
        waiting = ownWaiting.get();
    }
    if (ownWorker || ownWaiting)
        connect(worker, &DumpThread::done, waiting, &WaitingDialog::Stop);
    connect(worker, &QThread::finished, this, &MainDialog::finishReload);

    HotplugMonitor *monitor = context.monitor ? context.monitor : createHotplugMonitor();
    watcher = new HotplugWatcher(monitor, [this](HotplugEvent event) { hotplugEvent(event); }, this);
    if (!watcher->start())
        std::fprintf(stderr, "touchtune: no device-change notifications; plug and unplug go unnoticed\n");

    timer = new QTimer(this);
    timer->start(kTickMs);
    pending = 0;
    // No change yet: an option chosen first is due at the next tick.
    lastChange = now() - kApplyDelayMs - 1;

    connect(ui->threshButtonSub, &QPushButton::clicked, this, &MainDialog::threshold_sub);
    connect(ui->threshButtonAdd, &QPushButton::clicked, this, &MainDialog::threshold_add);
    connect(ui->threshSlider, &QSlider::valueChanged, this, &MainDialog::threshold_changed);
    connect(ui->pushButton_param1, &QPushButton::clicked, this, &MainDialog::threshold_setParam1);
    connect(ui->pushButton_param2, &QPushButton::clicked, this, &MainDialog::threshold_setParam2);
    connect(ui->pushButton_param3, &QPushButton::clicked, this, &MainDialog::threshold_setParam3);
    connect(ui->buttonCalib, &QPushButton::clicked, this, &MainDialog::threshold_Calib);
    connect(timer, &QTimer::timeout, this, &MainDialog::detect_change);

    ui->label_product_name->setText(productName(record.type.load()));
    ui->labelFirmwareVersion->setText(QStringLiteral("N/A"));
    ui->labelCtrlVersion->setText(QStringLiteral("N/A"));
    ui->labelTouchPoints->setText(QStringLiteral("N/A"));
    ui->labelLayout->setText(QStringLiteral("N/A"));
    ui->labelDevice->setText(QStringLiteral("N/A"));
    setWindowTitle(QStringLiteral("QL Controller"));

    refreshSettingsTab();
}

MainDialog::~MainDialog()
{
    // A reload may still be writing the record.
    if (worker)
        worker->wait();
}

std::uint32_t MainDialog::now() const
{
    return context.tickCount ? context.tickCount() : tickCount();
}

bool MainDialog::usable() const
{
    return !reloading && record->present == 1 && record->busy == 0;
}

void MainDialog::refreshSettingsTab()
{
    if (record->present == 1) {
        ui->labelGraph->setPixmap(QPixmap(QStringLiteral(":/USB/USB_ACTIVE")));
        ui->labelDevice->setText(QStringLiteral("Connected"));
        ui->labelDevice->setStyleSheet(QStringLiteral("color:green"));
        // Clamped to the slider's range; a new value runs threshold_changed.
        ui->threshSlider->setValue(record->thresholdBytes[0]);
        ui->label_thrValue->setText(QString::number(record->thresholdBytes[0]));
    } else {
        ui->labelGraph->setPixmap(QPixmap(QStringLiteral(":/USB/USB_INACTIVE")));
        ui->labelDevice->setText(QStringLiteral("N/A"));
        ui->labelDevice->setStyleSheet(QStringLiteral("color:black"));
    }
}

void MainDialog::refreshAboutTab()
{
    if (record->present == 1) {
        ui->labelTouchPoints->setText(QString::number(record->touchPoints));
        ui->labelFirmwareVersion->setText(QString::number(record->firmwareVersion));
        ui->labelCtrlVersion->setText(QStringLiteral("3.3"));
        ui->labelLayout->setText(
            layoutText(record->rxCount, record->txCount, record->layoutTagNumber, record->layoutTagChar));
    } else {
        ui->labelTouchPoints->setText(QStringLiteral("N/A"));
        ui->labelFirmwareVersion->setText(QStringLiteral("N/A"));
        ui->labelCtrlVersion->setText(QStringLiteral("N/A"));
        ui->labelLayout->setText(QStringLiteral("N/A"));
    }
}

void MainDialog::refreshShownTab()
{
    if (ui->tabWidget->currentIndex() == 0)
        refreshSettingsTab();
    else
        refreshAboutTab();
}

void MainDialog::switchTab()
{
    // During a reload the shown tab is refreshed once it ends.
    if (!reloading)
        refreshShownTab();
}

void MainDialog::threshold_sub()
{
    if (usable())
        ui->threshSlider->setValue(ui->threshSlider->value() - 1);
}

void MainDialog::threshold_add()
{
    if (usable())
        ui->threshSlider->setValue(ui->threshSlider->value() + 1);
}

void MainDialog::threshold_changed()
{
    const int value = ui->threshSlider->value();
    if (reloading || value == record->thresholdBytes[0] || record->busy == 1 || record->present == 0)
        return;
    setThreshold(*record, static_cast<std::uint8_t>(value));
    ui->label_thrValue->setText(QString::number(value));
    pending = 1;
    lastChange = now();
}

void MainDialog::detect_change()
{
    if (pending == 0 || reloading)
        return;
    const std::uint32_t elapsed = now() - lastChange;
    if (elapsed > kApplyDelayMs) {
        pending = 0;
        applyParameters(*record, context.hooks);
        refreshShownTab();
    } else if (elapsed > kWaitNoticeMs) {
        ui->labelDevice->setText(QStringLiteral("Wait..."));
        record->busy = 1;
    }
}

void MainDialog::threshold_setParam1()
{
    setOption(0);
}

void MainDialog::threshold_setParam2()
{
    setOption(1);
}

void MainDialog::threshold_setParam3()
{
    setOption(2);
}

void MainDialog::setOption(int index)
{
    if (reloading)
        return;
    if (record->present == 0 || record->busy == 1) {
        warningBox(kRefusedText);
    } else {
        record->busy = 1;
        if (record->optionValid[std::size_t(index)] == 1) {
            selectOption(*record, index);
            pending = 1;
            infoBox(QStringLiteral("Noise Rejection"),
                    QStringLiteral("Set Noise Rejection Option %1 success").arg(index + 1), QMessageBox::Yes);
        } else {
            warningBox(kReadFailedText);
        }
    }
    // A reload started while the box was open owns the record until it ends.
    if (!reloading)
        record->busy = 0;
}

void MainDialog::threshold_Calib()
{
    if (reloading)
        return;
    if (record->present != 1 || record->busy != 0) {
        warningBox(kRefusedText);
        return;
    }
    runCalibrationTool(context.hooks.toolFolder, context.mouseTouch);
    close();
    Q_EMIT calibrationEnded();
}

void MainDialog::hotplugEvent(HotplugEvent event)
{
    if (reloading) {
        missedArrival = missedArrival || event == HotplugEvent::Arrival;
        missedRemoval = missedRemoval || event == HotplugEvent::Removal;
        return;
    }
    HotplugPolicy::handle(event, record->present, [this] { startReload(); });
}

void MainDialog::startReload()
{
    reloading = true;
    missedArrival = false;
    missedRemoval = false;
    waiting->setWindowTitle(QStringLiteral("Loading data..."));
    waiting->resize(300, 60);
    waiting->startProgress(kProgressIntervalMs, progressMaximum(record->type.load()));
    waiting->show();
    worker->start();
}

void MainDialog::finishReload()
{
    if (!reloading)
        return;
    worker->wait();
    reloading = false;
    refreshShownTab();
    // An arrival or removal during the reload may have come after its search.
    const bool again = (missedArrival && HotplugPolicy::shouldReload(HotplugEvent::Arrival, record->present))
                       || (missedRemoval && HotplugPolicy::shouldReload(HotplugEvent::Removal, record->present));
    missedArrival = false;
    missedRemoval = false;
    if (again)
        startReload();
    else
        Q_EMIT reloadFinished();
}

} // namespace touchtune
