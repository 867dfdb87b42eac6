/*
 * Runs the settings window: it shows the held record, takes threshold and option changes, and
 * carries out writes, undo, reloads and calibration. A change goes into the record first;
 * detect_change(), driven by a timer, writes it on the GUI thread once DialogLogic reports it due.
 * Reloads run on the DumpThread, whose finished signal leads to finishReload(). The worker writes
 * the record meanwhile, so the handlers ask the logic whether a reload or the closing is under way
 * before they act.
 */
#include "touchtune_app/MainDialog.h"

#include <QLabel>

#include "TickClock.h"
#include "fwimage/ControllerParams.h"
#include "touchtune_app/CalibrationLauncher.h"
#include "touchtune_app/DisplayText.h"
#include "touchtune_app/DumpThread.h"
#include "touchtune_app/HeldValues.h"
#include "touchtune_app/StartupSteps.h"
#include "touchtune_app/WaitingDialog.h"
#include "touchtune_core/ImageOperations.h"
#include "ui_MainDialog.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <cstdio>

// The pictures live in this static library; make sure they are linked in.
static void initPictures()
{
    // Q_INIT_RESOURCE can't be used inside a namespace, so this function stands outside touchtune.
    Q_INIT_RESOURCE(touchtune);
}

namespace touchtune {

namespace {

const QString kRefusedText = QStringLiteral("The device is being updated or is not connected.\n Please try again later!");
const QString kReadFailedText = QStringLiteral("The device parameter read failed.\n Please restart the board setting parameters!");
const QString kNotWrittenText = QStringLiteral("The change did not reach the controller (%1).\n"
                                               " The values shown are read from the controller again.");
const QString kLoadFailedText = QStringLiteral("Chip %1 of the controller could not be read (%2: %3).\n"
                                               " Nothing can be changed until its data loads;\n"
                                               " unplug the controller and plug it in again to retry.");
const QString kUndoFailedText = QStringLiteral("The backup could not be put back:\n %1");
const QString kDumpNotWrittenText = QStringLiteral("The data of chip %1 could not be written to %2 (%3).\n"
                                                   " Nothing can be changed until its data loads;\n"
                                                   " make room for %2 in the working folder, then unplug\n"
                                                   " the controller and plug it in again to retry.");

// The box blocks its caller until it is closed, but timers and signals are still delivered
// meanwhile. State checked before a box may have changed after it.
void infoBox(const QString &title, const QString &text, QMessageBox::StandardButtons buttons)
{
    QMessageBox::information(nullptr, title, text, buttons, QMessageBox::Yes);
}

void warningBox(const QString &text)
{
    infoBox(QStringLiteral("warning"), text, QMessageBox::Yes | QMessageBox::No);
}

// A clock set in the context takes precedence over the free function tickCount().
DialogLogic::Clock clockOf(const DialogContext &context)
{
    if (context.tickCount)
        return context.tickCount;
    return [] { return tickCount(); };
}

} // namespace

MainDialog::MainDialog(DeviceRecord &record, const DialogContext &context, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::MainDialog>())
    , record(&record)
    , context(context)
    , logic(record, clockOf(context))
{
    initPictures();
    ui->setupUi(this);
    // The threshold's range is the controller's, not the form's.
    ui->threshSlider->setRange(fwimage::kThresholdMin, fwimage::kThresholdMax);
    ui->label_thrValue->setText(QString::number(fwimage::kThresholdMin));
    // A stray Enter never presses a button: every write is a deliberate click.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);

    // The built-in icon comes from the form; a readable logo.jpg replaces it.
    QPixmap logo;
    if (QFileInfo::exists(QStringLiteral("logo.jpg")) && logo.load(QStringLiteral("logo.jpg")))
        setWindowIcon(QIcon(logo));
    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &MainDialog::switchTab);
    // Done before the notice is placed: the row can lengthen the tabs, and the notice goes under
    // their bottom edge.
    layOutThresholdRow();
    if (!context.notice.isEmpty()) {
        // Under the tabs, the window grown to hold it.
        auto *line = new QLabel(context.notice, this);
        line->setObjectName(QStringLiteral("labelNotice"));
        line->setWordWrap(true);
        line->setStyleSheet(QStringLiteral("color:rgb(0,0,160)"));
        const int top = ui->tabWidget->geometry().bottom() + 1;
        // The wrapped text's height depends on the width, so it is asked for at the width the
        // label gets.
        line->setGeometry(6, top, width() - 12, line->heightForWidth(width() - 12) + 6);
        resize(width(), line->geometry().bottom() + 4);
    }
    // The height with the notice but without the confirmation row. showConfirmation() returns to
    // it when there is nothing to confirm, so it is taken after all other layout steps.
    heightWithoutRow = height();
    buildConfirmationRow();
    setFixedSize(size());

    // A worker or waiting dialog from the context is borrowed and has to outlive this dialog,
    // whose destructor still waits for the worker. Whatever the context leaves out is created and
    // owned here.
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
    // When both come from the context their connection is the caller's task, as in
    // runApplication(); another one here would call Stop twice.
    if (ownWorker || ownWaiting)
        connect(worker, &DumpThread::done, waiting, &WaitingDialog::Stop);
    // Uses finished and not done: done is emitted from inside run(), while the thread is still
    // active and could not be started again.
    connect(worker, &QThread::finished, this, &MainDialog::finishReload);

    // A monitor given in the context wins over one made by discovery. With neither there is no
    // watcher, and the message below is printed.
    HotplugMonitor *monitor = context.monitor                ? context.monitor
                              : context.discovery.has_value() ? context.discovery->makeMonitor()
                                                              : nullptr;
    if (monitor)
        watcher = new HotplugWatcher(monitor, [this](HotplugEvent event) { hotplugEvent(event); }, this);
    if (!watcher || !watcher->start())
        std::fprintf(stderr, "touchtune: no plug notifications; plugging or unplugging the controller goes unnoticed\n");

    timer = new QTimer(this);
    // Ticks come through the event loop, so none is delivered before the connection to
    // detect_change() further down.
    timer->start(kTickMs);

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
    // Shown only while the chips hold different thresholds.
    ui->labelChipWarning->setStyleSheet(QStringLiteral("color:#b34700"));
    ui->labelChipWarning->setFont(font());
    ui->labelChipThresholds->setVisible(false);
    ui->labelChipWarning->setVisible(false);
    setWindowTitle(QStringLiteral("QL Controller"));
    for (QPushButton *b : {ui->pushButton_param1, ui->pushButton_param2, ui->pushButton_param3})
        b->setCheckable(true);

    // Fills the window from the record as it stands; no load is started here.
    refreshSettingsTab();

    // The start-up load failed on a chip: say so once the window is up.
    if (context.worker && worker->isFinished() && worker->result().failed()) {
        // Copied into the lambda, because the box opens later, when a new reload may have replaced
        // the worker's result. With this dialog as the context object, the call is dropped if the
        // dialog is gone by then.
        const LoadResult failed = worker->result();
        QTimer::singleShot(0, this, [this, failed] { loadFailedBox(failed); });
    } else if (context.worker && worker->isFinished() && !worker->result().chipsWarning.isEmpty()) {
        const QString text = worker->result().chipsWarning;
        QTimer::singleShot(0, this, [text] { warningBox(text); });
    }
}

// wait() returns at once when the thread isn't running. An owned worker is destroyed after this
// body, and a QThread must not be destroyed while it runs.
MainDialog::~MainDialog()
{
    // A reload may still be writing the record.
    if (worker)
        worker->wait();
}

bool MainDialog::usable() const
{
    return logic.usable();
}

void MainDialog::showThreshold()
{
    // Without a controller read there is no value: the slider's minimum
    // would look like one, so the controls are greyed and the label says "--".
    const bool read = record->present == 1;
    ui->threshSlider->setEnabled(read);
    ui->threshButtonSub->setEnabled(read);
    ui->threshButtonAdd->setEnabled(read);
    if (read) {
        // Clamped to the slider's range; the label shows the stored value as it is.
        const QSignalBlocker quiet(ui->threshSlider);
        // Filling the slider from the record must not count as a user's change: the blocker
        // silences valueChanged, and the flag makes threshold_changed() return early.
        showingRecord = true;
        ui->threshSlider->setValue(record->thresholdBytes[0]);
        showingRecord = false;
    }
    // Chips that disagree show each one's value, not the master's as if it
    // were all of them; "+" or "-" then writes one value to every chip.
    const bool split = read && chipsDisagree(record->chipThresholds);
    // If the chips hold 40 and 42, this label says "--" and the two labels below it show the
    // single values and the warning.
    ui->label_thrValue->setText(thresholdValueText(read, record->thresholdBytes[0], record->chipThresholds));
    ui->labelChipThresholds->setText(split ? chipThresholdsText(record->chipThresholds) : QString());
    ui->labelChipWarning->setText(split ? chipsDisagreeWarning() : QString());
    ui->labelChipThresholds->setVisible(split);
    ui->labelChipWarning->setVisible(split);
}

void MainDialog::layOutThresholdRow()
{
    const QScreen *shown = screen();
    // Without a screen the density passed is 0, which fingerSizePx() replaces by 96.
    const ThresholdRow row = thresholdRow(fingerSizePx(shown ? shown->physicalDotsPerInch() : 0));
    ui->threshButtonSub->setGeometry(row.sub);
    ui->threshSlider->setGeometry(row.slider);
    ui->threshButtonAdd->setGeometry(row.add);
    ui->label_thrValue->setGeometry(row.value);
    ui->labelChipThresholds->move(ui->labelChipThresholds->x(), row.chipLabelsY);
    if (row.extra == 0)
        return;
    // Everything below the row shifts by the same amount: with extra at 17 this group grows by 17,
    // the next one moves down 17, and tabs and window grow by 17.
    ui->groupBox_3->resize(ui->groupBox_3->width(), ui->groupBox_3->height() + row.extra);
    ui->groupBox_2->move(ui->groupBox_2->x(), ui->groupBox_2->y() + row.extra);
    ui->tabWidget->resize(ui->tabWidget->width(), ui->tabWidget->height() + row.extra);
    resize(width(), height() + row.extra);
}

// Creates the row hidden and without a geometry; showConfirmation() lays it out when there is
// text. The widgets belong to their Qt parents, which delete them.
void MainDialog::buildConfirmationRow()
{
    lastWriteRow = new QWidget(this);
    lastWriteRow->setObjectName(QStringLiteral("lastWriteRow"));
    labelLastWrite = new QLabel(lastWriteRow);
    labelLastWrite->setObjectName(QStringLiteral("labelLastWrite"));
    labelLastWrite->setWordWrap(true);
    // The backup's path can be copied from the line.
    labelLastWrite->setTextInteractionFlags(Qt::TextSelectableByMouse);
    buttonUndo = new QPushButton(QStringLiteral("Undo"), lastWriteRow);
    buttonUndo->setObjectName(QStringLiteral("buttonUndo"));
    buttonUndo->setAutoDefault(false);
    connect(buttonUndo, &QPushButton::clicked, this, &MainDialog::undoLastWrite);
    lastWriteRow->hide();
}

// Lays the row out anew from the confirmation's present state, so it has to be called after each
// change of that state. The window has a fixed size and is resized here to fit.
void MainDialog::showConfirmation()
{
    const QString text = confirmation.text();
    if (text.isEmpty()) {
        lastWriteRow->hide();
        setFixedSize(width(), heightWithoutRow);
        return;
    }
    constexpr int kMargin = 6;
    // Below the tabs, which reach past the form's own height.
    const int top = std::max(heightWithoutRow, ui->tabWidget->geometry().bottom() + 1);
    // During an undo the button stays visible but disabled, so the text keeps its width and the
    // line doesn't jump.
    const bool undo = confirmation.canUndo() || confirmation.state() == WriteConfirmation::State::Undoing;
    buttonUndo->setVisible(undo);
    buttonUndo->setEnabled(confirmation.canUndo());
    const QSize button = undo ? buttonUndo->sizeHint() : QSize(0, 0);
    const int rowWidth = width() - 2 * kMargin;
    // For a window 320 wide and a button 80 wide, the row is 308, the label 222, and the button
    // starts at x 228.
    const int labelWidth = rowWidth - (undo ? button.width() + kMargin : 0);
    labelLastWrite->setText(text);
    labelLastWrite->setToolTip(confirmation.backup());
    // Known only once the label's width is settled, since a narrower label wraps into more lines.
    const int labelHeight = labelLastWrite->heightForWidth(labelWidth);
    const int rowHeight = std::max(labelHeight, button.height());
    lastWriteRow->setGeometry(kMargin, top, rowWidth, rowHeight);
    labelLastWrite->setGeometry(0, 0, labelWidth, labelHeight);
    buttonUndo->setGeometry(labelWidth + kMargin, 0, button.width(), button.height());
    lastWriteRow->show();
    setFixedSize(width(), top + rowHeight + 4);
}

// Collects what the last load found, for the confirmation to compare with. Without a present
// controller or chip thresholds, read stays false and the other fields are not filled.
ChipsRead MainDialog::chipsNowRead() const
{
    ChipsRead chips;
    chips.read = record->present == 1 && !record->chipThresholds.empty();
    if (!chips.read)
        return chips;
    chips.thresholds = record->chipThresholds;
    chips.threshold = record->thresholdBytes[0];
    chips.option = activeOption(*record);
    return chips;
}

void MainDialog::showActiveOption()
{
    const int active = record->present == 1 ? activeOption(*record) : -1;
    const QList<QPushButton *> buttons = {ui->pushButton_param1, ui->pushButton_param2, ui->pushButton_param3};
    // Sets all three buttons, which also takes back the toggle a click has just made. With active
    // at -1 none is checked or bold.
    for (int i = 0; i < buttons.size(); ++i) {
        buttons[i]->setChecked(i == active);
        QFont f = font();
        f.setBold(i == active);
        buttons[i]->setFont(f);
    }
}

void MainDialog::showStatus(const QString &text, const QString &styleSheet)
{
    ui->labelDevice->setText(text);
    if (ui->labelDevice->styleSheet() == styleSheet)
        return;
    // A new style sheet polishes the label again, and Qt then gives it the
    // application's font instead of the form's: keep the form's, or
    // "Connected" no longer fits.
    ui->labelDevice->setStyleSheet(styleSheet);
    ui->labelDevice->setFont(font());
}

void MainDialog::refreshSettingsTab()
{
    if (record->present == 1) {
        ui->labelGraph->setPixmap(QPixmap(QStringLiteral(":/USB/USB_ACTIVE")));
        showStatus(QStringLiteral("Connected"), QStringLiteral("color:green"));
        showActiveOption();
    } else {
        showActiveOption();
        ui->labelGraph->setPixmap(QPixmap(QStringLiteral(":/USB/USB_INACTIVE")));
        showStatus(QStringLiteral("N/A"), QStringLiteral("color:black"));
    }
    showThreshold();
}

void MainDialog::refreshAboutTab()
{
    if (record->present == 1) {
        ui->labelTouchPoints->setText(QString::number(record->touchPoints));
        ui->labelFirmwareVersion->setText(QString::number(record->firmwareVersion));
        ui->labelCtrlVersion->setText(QStringLiteral("3.3"));
        ui->labelLayout->setText(
            layoutText(record->rxCount, record->txCount, record->layoutTagNumber, record->layoutTagChar));
        ui->labelChips->setText(chipCountText(record->type.load()));
        ui->labelUsbIds->setText(usbIdsText(record->type.load()));
        ui->labelAboutThresholds->setText(chipThresholdLines(record->chipThresholds));
    } else {
        ui->labelChips->setText(QStringLiteral("N/A"));
        ui->labelUsbIds->setText(QStringLiteral("N/A"));
        ui->labelAboutThresholds->setText(QStringLiteral("N/A"));
        ui->labelTouchPoints->setText(QStringLiteral("N/A"));
        ui->labelFirmwareVersion->setText(QStringLiteral("N/A"));
        ui->labelCtrlVersion->setText(QStringLiteral("N/A"));
        ui->labelLayout->setText(QStringLiteral("N/A"));
    }
}

// Index 0 is the settings tab; any other index is treated as the about tab.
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
    if (!logic.isReloading())
        refreshShownTab();
}

void MainDialog::threshold_sub()
{
    // Only the slider moves here; its valueChanged signal brings the new value to
    // threshold_changed(). At the end of the range the value stays, and no signal follows.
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
    if (showingRecord)
        return;
    const int value = ui->threshSlider->value();
    // The logic decides whether the move is taken. During a reload a refused move doesn't redraw
    // from the record, which the worker is writing; finishReload() refreshes the shown tab
    // afterwards.
    if (!logic.thresholdMoved(value, record->thresholdBytes[0], usable())) {
        // Not taken: the slider goes back to what the record holds.
        if (record->present == 1 && !logic.isReloading())
            showThreshold();
        return;
    }
    // The value goes into the record, and applyTaken() later hands that record to
    // applyParameters().
    setThreshold(*record, static_cast<std::uint8_t>(value));
    ui->label_thrValue->setText(QString::number(value));
}

// Runs at every timer tick and is where a waiting change gets written in normal use; calibration
// and closing take it through takePending() instead.
void MainDialog::detect_change()
{
    if (logic.isClosing())
        return;
    switch (logic.tick()) {
    case DialogLogic::TickAction::Nothing:
        break;
    case DialogLogic::TickAction::ShowWait:
        ui->labelDevice->setText(QStringLiteral("Wait..."));
        break;
    case DialogLogic::TickAction::Apply:
        applyTaken(AfterApply::Reload);
        break;
    }
}

// Writes the change that the caller has already taken from the logic, by tick() or takePending().
// Returns whether it reached the controller; the parameter tells the logic what should follow the
// write.
bool MainDialog::applyTaken(AfterApply after)
{
    // Kept for the message at the end. A negative value gives no success box; index 1 is announced
    // as option 2.
    const int option = logic.takenOption();
    logic.writeStarted();
    ui->labelDevice->setText(QStringLiteral("Wait..."));
    // The apply blocks this thread: show "Wait..." before it starts.
    ui->labelDevice->repaint();
    const ApplyResult result = applyParameters(*record, context.hooks);
    const bool reached = result.reachedController();
    if (result.outcome == ApplyResult::Outcome::Written) {
        // Confirmed once the chips are read again.
        confirmation.written(result.backup);
        showConfirmation();
    }
    // The reload starts before the boxes below open, so the chips are read while the user is still
    // reading. finishReload() may therefore run inside one of these boxes.
    if (logic.applyEnded(after, reached, result.needsReload()))
        startReload();
    else
        refreshShownTab();
    // A write that was not run passes without a box. A failed one is reported even while the
    // dialog closes, whereas the success box is left out then.
    if (!reached && result.outcome != ApplyResult::Outcome::NotRun)
        warningBox(kNotWrittenText.arg(result.reason));
    else if (reached && option >= 0 && !logic.isClosing())
        infoBox(QStringLiteral("Noise Rejection"),
                QStringLiteral("Set Noise Rejection Option %1 success").arg(option + 1), QMessageBox::Yes);
    Q_EMIT applyFinished();
    return reached;
}

// The buttons are numbered from 1, the record's options from 0.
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
    // Leaves before the record is read, as the worker may be writing it during a reload.
    if (logic.isReloading() || logic.isClosing())
        return;
    const bool valid = record->optionValid[std::size_t(index)] == 1;
    switch (logic.optionChosen(index, usable(), valid)) {
    case DialogLogic::OptionVerdict::Refused:
        warningBox(kRefusedText);
        break;
    case DialogLogic::OptionVerdict::ReadFailed:
        warningBox(kReadFailedText);
        break;
    case DialogLogic::OptionVerdict::Chosen:
        // Written at the next due tick; its box follows the write.
        selectOption(*record, index);
        showActiveOption();
        return;
    }
    // A click toggles the button itself: show again what the chips hold.
    showActiveOption();
    // Called after the box was closed, so the logic learns of the end of the refusal and not of
    // its start; ticks go on while the box is open.
    logic.choiceRefused();
}

// Applies a waiting change, hides the window and stays in this call until tapfit has ended. The
// dialog then closes and calibrationEnded is emitted.
void MainDialog::threshold_Calib()
{
    if (logic.isReloading() || logic.isClosing())
        return;
    // A change of our own that waits does not refuse: it is applied first.
    if (logic.calibrateRefused()) {
        warningBox(kRefusedText);
        return;
    }
    // Without a waiting change takePending() is false, applyTaken() isn't called and calibration
    // goes on. A change that can't be written stops it here, with the window still open.
    if (logic.takePending() && !applyTaken(AfterApply::ReloadOnFailure))
        return;   // the box said so; the chips are read again
    // tapfit owns the screen until it ends, and touchtune ends with it.
    logic.closeStarted();
    // The logic already counts as closing, so plug events are ignored from here on and done()
    // would neither wait for a reload nor write.
    timer->stop();
    hide();
    runCalibrationTool(context.hooks.toolFolder, context.mouseTouch, context.screen);
    close();
    Q_EMIT calibrationEnded();
}

// Puts the backup of the last write back after asking the user. undoFinished is emitted whether
// the undo ran, was refused or was declined, but not on the first return below.
void MainDialog::undoLastWrite()
{
    if (logic.isReloading() || logic.isClosing() || !confirmation.canUndo())
        return;
    // A change that waits would be written over the restored values.
    if (logic.undoRefused()) {
        warningBox(kRefusedText);
        Q_EMIT undoFinished();
        return;
    }
    // No is the default button, so a stray Enter leaves the controller as it is.
    const QMessageBox::StandardButton answer = QMessageBox::question(
        nullptr, QStringLiteral("Undo"), confirmation.undoQuestion(), QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // The controller may have gone, or a reload begun, while the box was open.
    if (answer != QMessageBox::Yes || logic.undoRefused()) {
        Q_EMIT undoFinished();
        return;
    }
    // Both states are set before the row is redrawn, so the line and the disabled button are in
    // place when the blocking restore begins.
    logic.writeStarted();
    confirmation.undoStarted();
    showConfirmation();
    ui->labelDevice->setText(QStringLiteral("Wait..."));
    // The restore blocks this thread: show "Wait..." before it starts.
    ui->labelDevice->repaint();
    labelLastWrite->repaint();
    const RestoreResult result = restoreBackup(*record, confirmation.backup(), context.hooks);
    confirmation.undoEnded(result.error);
    showConfirmation();
    // Whatever padctl did, the chips are read again and the line says what
    // they hold.
    startReload();
    // Shown after the reload has started, so the chips are being read again while the box is open.
    if (!result.restored)
        warningBox(kUndoFailedText.arg(result.error));
    Q_EMIT undoFinished();
}

// QDialog ends here for accept and reject alike. The first pass settles a running reload and a
// waiting change; once closing has begun, a further pass only ends the dialog.
void MainDialog::done(int result)
{
    if (!logic.isClosing()) {
        logic.closeStarted();
        // A reload that runs ends first; a change that waits is written.
        if (logic.isReloading()) {
            // finish() handles events, so the queued finished signal may already have run
            // finishReload(). The direct call covers the case where it has not; whichever comes
            // second returns at once.
            worker->finish();
            finishReload();
        }
        // Comes after the reload has ended, because finishReload() drops the waiting change if the
        // controller went away or was read anew.
        if (logic.takePending())
            applyTaken(AfterApply::Nothing);
        timer->stop();
    }
    QDialog::done(result);
}

void MainDialog::hotplugEvent(HotplugEvent event)
{
    if (logic.isClosing())
        return;
    // The logic weighs the event against whether a controller is present now, and a true answer
    // asks for a reload.
    if (logic.plugEvent(event, record->present))
        startReload();
}

void MainDialog::startReload()
{
    // Set before the thread starts, so that handlers see the reload and keep away from the record.
    logic.reloadStarted();
    // The bar shows when chips are dumped; a search alone is quick.
    if (record->present == 0 || !record->imagesFresh) {
        waiting->setWindowTitle(QStringLiteral("Loading data..."));
        waiting->resize(300, 60);
        waiting->startProgress(kProgressIntervalMs, progressMaximum(record->type.load()));
        waiting->show();
    }
    // Comes last: the record is read above for the progress bar, and from here on the worker
    // writes it. start() does nothing on a running thread, so an earlier run must have ended.
    worker->start();
}

void MainDialog::finishReload()
{
    // finished also arrives for a load this dialog didn't start, and again after done() has called
    // this method directly; neither has anything left to settle.
    if (!logic.isReloading())
        return;
    // Makes sure the thread is really over, so that startReload() below can start it again.
    worker->wait();
    const LoadResult result = worker->result();
    // A change made for a controller that went away or was read anew is void.
    if (result.dumped || record->present == 0)
        logic.discardPending();
    // True asks for another round. Boxes, confirmation and reloadFinished are then left to that
    // round, so the user isn't told about values already out of date.
    const bool again = logic.reloadEnded(record->present);
    refreshShownTab();
    if (again && !logic.isClosing()) {
        startReload();
        return;
    }
    if (confirmation.state() != WriteConfirmation::State::None) {
        // Only now does the confirmation learn what the chips hold, and its text may change, so
        // the row is laid out again.
        confirmation.chipsRead(chipsNowRead());
        showConfirmation();
    }
    // A failed load takes precedence: its box replaces the chips' warning, and one reload opens at
    // most one of the two.
    if (result.failed() && !logic.isClosing())
        loadFailedBox(result);
    else if (!result.chipsWarning.isEmpty() && !logic.isClosing())
        warningBox(result.chipsWarning);
    Q_EMIT reloadFinished();
}

void MainDialog::loadFailedBox(const LoadResult &result)
{
    const QString &text = result.notWritten ? kDumpNotWrittenText : kLoadFailedText;
    // All three texts go in with a single arg() call, so a percent sign in the reason is not taken
    // for a placeholder. Both uses of %2 in the text about the unwritten dump get the image's
    // name.
    warningBox(text.arg(result.failedChip, result.failedImage, result.reason));
}

} // namespace touchtune
