// The settings dialog in-process (offscreen): its form, the refresh of both
// tabs, the threshold controls and the 2-second apply, the option boxes,
// Calibrate, the confirmation of a write and its Undo, and the hot-plug
// reload on the worker, against a prepared working directory or a private
// emulator.
#include "identity.h"
#include "touchtune_core/DeviceRecord.h"
#include "touchtune_discovery/ControllerFinder.h"
#include "touchtune_core/DeviceSequences.h"
#include "DialogTestSupport.h"
#include "touchtune_app/DisplayText.h"
#include "touchtune_app/HeldValues.h"
#include "touchtune_app/DumpThread.h"
#include "fwimage/ImageLayout.h"
#include "touchtune_core/ImageOperations.h"
#include "touchtune_app/MainDialog.h"
#include "PadsimFixture.h"
#include "TestSupport.h"

#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QSemaphore>
#include <QSlider>
#include <QTabWidget>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <type_traits>

using namespace touchtune;

namespace {

// Builds the settings dialog over a device record and checks it through its widgets, the record,
// the traces the tools leave and the bytes the chips hold. A test fills the record with
// prepareRecord(), where files in chips/ play the controller, or with startController() and
// loadDeviceData() against an emulator; makeDialog() then joins record, hooks, clock and monitor.
// Tests set the clock themselves and call tick() for the dialog's periodic check. The search and
// tool hooks are plain functions, so they share state with the tests through globals that init()
// and prepareRecord() set again.
QString binDir()
{
    return qEnvironmentVariable("PAD_BIN_DIR");
}

// Given as the sleepMs hook, so the pauses that the load and apply sequences ask for take no time.
void noSleep(int) {}

// The real search over the emulator the test exported.
bool realSearch(std::uint16_t usagePage, std::uint16_t usage, std::atomic<int> &type)
{
    // The environment is read at each search, so the emulator exported last is the one looked for.
    return findController(DiscoveryBackend::fromEnvironment(), usagePage, usage, type);
}

// A search the test can hold after it has looked, to let a notification
// come in between the search and the end of the reload.
QSemaphore gSearchDone;
QSemaphore gSearchRelease;
// The test waits for gSearchDone, which proves that the worker already has its answer, changes the
// controller's state, and then releases gSearchRelease. The worker goes on with the answer from
// before the change. Each held search needs a release of its own, or its reload does not end.
bool heldSearch(std::uint16_t usagePage, std::uint16_t usage, std::atomic<int> &type)
{
    const bool found = realSearch(usagePage, usage, type);
    gSearchDone.release();
    gSearchRelease.acquire();
    return found;
}

// A search that finds a controller of the type the test prepared, while it
// is plugged in.
int gFakeType = 1;
bool gFakePlugged = true;
bool fakeFound(std::uint16_t, std::uint16_t, std::atomic<int> &type)
{
    // The type is stored whether or not the controller is plugged in; the returned value alone
    // says if it was found.
    type = gFakeType;
    return gFakePlugged;
}

// An emulator to unplug once romwrite has committed its first block (the
// master's): the apply stops half-way, as when the cable is pulled.
PadsimFixture *gUnplugMidWrite = nullptr;

// The tool runs on the calling thread while a second thread asks the emulator for its commit count
// every 2 ms and unplugs it at the first rise. `ended` stops the polling when the tool is quicker.
// The join must come before the return, since the thread works on this function's local variables.
ToolResult runUnpluggingMidWrite(PadsimFixture &padsim, const QString &program, const QStringList &arguments)
{
    // Read before the tool starts, because the counter may already stand above zero: with 7
    // commits so far, the unplug comes when it shows 8 or more.
    const qint64 base = padsim.counter("commits");
    std::atomic<bool> ended{false};
    std::atomic<bool> unplugged{false};
    std::thread watcher([&] {
        while (!ended) {
            if (padsim.counter("commits") > base) {
                padsim.ctl({"unplug"});
                unplugged = true;
                return;
            }
            QThread::msleep(2);
        }
    });
    const ToolResult result = runTool(program, arguments);
    ended = true;
    watcher.join();
    if (!unplugged)
        qWarning("romwrite ended before the emulator could be unplugged");
    return result;
}

// A tool runner that notes what the status label shows while a tool runs.
QLabel *gStatusLabel = nullptr;
QStringList gStatusDuringTools;
ToolResult notingRunTool(const QString &program, const QStringList &arguments)
{
    // Noted before the tool starts, as "romwrite:Wait...", so a test can filter by tool and see
    // which status the user had in view during that run.
    if (gStatusLabel)
        gStatusDuringTools << QFileInfo(program).fileName() + ":" + gStatusLabel->text();
    if (gUnplugMidWrite && QFileInfo(program).fileName().contains("romwrite", Qt::CaseInsensitive)) {
        // Disarmed before the run, so one armed unplug cuts one write short and a later write in
        // the same test goes through.
        PadsimFixture *padsim = gUnplugMidWrite;
        gUnplugMidWrite = nullptr;
        return runUnpluggingMidWrite(*padsim, program, arguments);
    }
    return runTool(program, arguments);
}

// The threshold byte a chip holds; -1 while the controller is away.
int chipThreshold(const PadsimFixture &padsim, const QString &chip)
{
    // Reads the first of the image's threshold places. A controller that is away yields no byte,
    // which becomes -1; the cast to quint8 keeps a byte of 128 or more from turning negative.
    const QByteArray b = padsim.peek(chip, int(fwimage::kThresholdOffsets[0]), 1);
    return b.size() == 1 ? int(quint8(b.at(0))) : -1;
}

QImage picture(const QString &resource)
{
    // Converted to an image because images can be compared by content and pixmaps cannot.
    return QPixmap(resource).toImage();
}

} // namespace

// init() gives each test a fresh working folder and record and puts the switches below back to
// their defaults. makeDialog() reads m_mouseTouch, m_realTools, m_search and m_tools at the moment
// it is called, so a test sets them before that call.
class TestMainDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void form_data();
    void form();
    void windowSettings();
    void logoReplacesTheIcon_data();
    void logoReplacesTheIcon();

    void refreshBothTabs_data();
    void refreshBothTabs();
    void plusAndMinus_data();
    void plusAndMinus();
    void twoChangesOneApart();
    void thresholdOutOfRangeOnOpening_data();
    void thresholdOutOfRangeOnOpening();
    void optionBoxes_data();
    void optionBoxes();
    void optionChosenFirstIsAppliedAtTheNextTick_data();
    void optionChosenFirstIsAppliedAtTheNextTick();

    void calibrate_data();
    void calibrate();

    void failedLoadIsShownAndRefusesChanges();
    void dumpWithNowhereToGoIsNamedSo();
    void presentIsSharedWithTheWorkerSafely();
    void unplugDuringTheLoadShowsNotConnected();
    void failedWriteIsReportedAndReloaded_data();
    void failedWriteIsReportedAndReloaded();
    void optionBoxAnsweredByAKeyWritesOnce();
    void pendingChangeIsWrittenBeforeLeaving_data();
    void pendingChangeIsWrittenBeforeLeaving();

    void reloadKeepsTheWindowResponsive();
    void notificationDuringAReloadIsNotLost();
    void resetAfterAnApplyReloadsAndClearsBusy();
    void chipThresholdsText_data();
    void chipThresholdsText();
    void thresholdValueText_data();
    void thresholdValueText();
    void thresholdShowsNoValueWithoutAController_data();
    void thresholdShowsNoValueWithoutAController();
    void chipsThatDisagreeAreShownAfterTheReload();
    void showsWhatTheChipsHold_data();
    void showsWhatTheChipsHold();
    void writeIsConfirmedAndCanBeUndone_data();
    void writeIsConfirmedAndCanBeUndone();

private:
    bool startController(int type, const QStringList &extra = {});
    SequenceHooks hooks() const;
    // A record that holds the given master image as if it had been loaded.
    void prepareRecord(int type, int threshold);
    std::unique_ptr<MainDialog> makeDialog(bool fakeMonitor = true, DumpThread *startupWorker = nullptr);
    void tick(MainDialog &dialog, std::uint32_t at);
    template<typename T>
    T *child(MainDialog &dialog, const char *name)
    {
        T *w = dialog.findChild<T *>(QLatin1String(name));
        // Stops the whole run with the widget's name; a null pointer handed back would crash in
        // the caller without saying which widget is missing.
        if (!w)
            qFatal("no %s", name);
        return w;
    }

    std::unique_ptr<TempCurrentDir> m_cwd;
    std::unique_ptr<PadsimFixture> m_padsim;
    std::unique_ptr<DeviceRecord> m_record;
    std::unique_ptr<ToolFolder> m_tools;
    FakeClock m_clock;
    // Set by makeDialog() so that a test can fire plug events at the dialog; null when the test
    // asked for the real notifications.
    FakeHotplugMonitor *m_monitor = nullptr;
    bool m_mouseTouch = false;
    // Set by startController(): with an emulator to talk to, the tool folder wraps the real
    // programs; without one its scripts copy files to and from chips/.
    bool m_realTools = false;
    // The search that hooks() hands out; null stands for realSearch().
    bool (*m_search)(std::uint16_t, std::uint16_t, std::atomic<int> &) = nullptr;
};

void TestMainDialog::initTestCase()
{
    // Checked once up front: a failure here makes Qt Test skip the test functions, so a missing
    // build shows as one clear message instead of many failed loads.
    QVERIFY2(QFileInfo(binDir() + "/romgrab").isExecutable(), "romgrab is not built");
    QVERIFY2(QFileInfo(binDir() + "/romwrite").isExecutable(), "romwrite is not built");
}

void TestMainDialog::init()
{
    // Comes first because the images, chips/ and logo.jpg are relative names and must land in a
    // folder of this test's own.
    m_cwd = std::make_unique<TempCurrentDir>();
    QVERIFY(m_cwd->isValid());
    m_record = std::make_unique<DeviceRecord>();
    m_clock.now = 100000;
    m_mouseTouch = false;
    m_realTools = false;
    m_search = nullptr;
    m_tools.reset();
    gStatusLabel = nullptr;
    gStatusDuringTools.clear();
    gUnplugMidWrite = nullptr;
    gFakePlugged = true;
    // Takes away the permits an earlier test left. cleanup() releases four on gSearchRelease; with
    // those still there, the next held search would run straight through and its test would lose
    // control of the order of events.
    gSearchDone.tryAcquire(gSearchDone.available());
    gSearchRelease.tryAcquire(gSearchRelease.available());
}

void TestMainDialog::cleanup()
{
    // A held search must not keep a failed test's worker waiting.
    gSearchRelease.release(4);
    m_record.reset();
    if (m_padsim)
        m_padsim->stop();
    m_padsim.reset();
    m_tools.reset();
    m_cwd.reset();
    // Otherwise the next test would look for an emulator that has been stopped, as both
    // realSearch() and makeDialog() read this variable.
    qunsetenv(padproto::kEmulatorVariable);
}

bool TestMainDialog::startController(int type, const QStringList &extra)
{
    m_padsim = std::make_unique<PadsimFixture>();
    PadsimFixture::Options options;
    options.type = type;
    options.extraArgs = extra;
    if (!m_padsim->start(options))
        return false;
    // Must happen before the first load and before makeDialog(), since both choose where to look
    // for the controller from the environment.
    m_padsim->exportToThisProcess();
    m_realTools = true;
    return true;
}

SequenceHooks TestMainDialog::hooks() const
{
    SequenceHooks h;
    h.sleepMs = noSleep;
    h.findController = m_search ? m_search : realSearch;
    h.runTool = notingRunTool;
    // Before a tool folder exists the real tools are used directly. A loadDeviceData() call ahead
    // of makeDialog() therefore leaves no trace, and the run counts that tests check start with
    // the dialog.
    h.toolFolder = m_tools ? m_tools->path() : binDir();
    return h;
}

void TestMainDialog::prepareRecord(int type, int threshold)
{
    // The chips (see ToolFolder) hold the image; the record holds it as if
    // this load had dumped it.
    FixtureImage image;
    // The image keeps its threshold in several places; all get the same value, so it does not
    // contradict itself.
    for (quint32 at : fwimage::kThresholdOffsets)
        image.u8(at, threshold);
    QDir().mkpath("chips");
    // Saved twice under the same name: the copy in chips/ is what the controller holds, the one in
    // the working folder is the dump made of it.
    for (const QString &name : imageNames(type)) {
        QVERIFY(image.save("chips/" + name));
        QVERIFY(image.save(name));
    }
    loadImage(*m_record, "fw_M.bin");
    parseImage(*m_record);
    m_record->type = type;
    m_record->present = 1;
    m_record->busy = 0;
    // Marks the files just saved as a current dump. A test that wants the reload to dump again
    // sets this to false.
    m_record->imagesFresh = true;
    // Option 3 is left out so that a test can click an option whose values were not read; a test
    // that needs it sets the flag itself.
    m_record->optionValid = {1, 1, 0};
    for (int i = 0; i < 3; ++i) {
        m_record->optionSets[std::size_t(i)] = m_record->activeSet;
        // Makes the three sets differ from the active one and from each other: an active value of
        // 5 gives 6, 7 and 8. Choosing an option is then a real change, and the byte found in a
        // chip's file tells which option was written.
        m_record->optionSets[std::size_t(i)].value3 = std::uint8_t(m_record->activeSet.value3 + 1 + i);
    }
    // A reload started by the dialog searches again, and with no emulator running fakeFound() must
    // report the type prepared here.
    gFakeType = type;
    m_search = fakeFound;
}

std::unique_ptr<MainDialog> TestMainDialog::makeDialog(bool fakeMonitor, DumpThread *startupWorker)
{
    // The folder must exist before hooks() is called below; otherwise the dialog would run the
    // tools from binDir() and leave no trace. A test that needs the same folder for a start-up
    // worker has made it already, and that one is kept.
    if (!m_tools)
        m_tools = std::make_unique<ToolFolder>(binDir(), m_realTools);
    DialogContext context;
    context.hooks = hooks();
    context.mouseTouch = m_mouseTouch;
    context.tickCount = m_clock.function();
    context.worker = startupWorker;
    // With no monitor in the context the dialog takes its notifications from the chosen discovery
    // source.
    m_monitor = fakeMonitor ? new FakeHotplugMonitor : nullptr;
    context.monitor = m_monitor;
    context.discovery = DiscoveryBackend::fromEnvironment();
    auto dialog = std::make_unique<MainDialog>(*m_record, context);
    // The test gives the ticks itself, at the times it chooses.
    for (QTimer *t : dialog->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
        t->stop();
    // From now on notingRunTool() reads this dialog's status; init() clears the pointer again
    // before the next test.
    gStatusLabel = dialog->findChild<QLabel *>("labelDevice");
    return dialog;
}

void TestMainDialog::tick(MainDialog &dialog, std::uint32_t at)
{
    // The clock is set first, because the slot compares it with the time of the last change. The
    // slot is called by name and runs to its end before the call returns, including a message box
    // it opens, so a test can check the outcome on the next line.
    m_clock.now = at;
    QVERIFY(QMetaObject::invokeMethod(&dialog, "detect_change"));
}

void TestMainDialog::form_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");   // null: placed by a layout
    QTest::addColumn<QString>("text");
    // A default QRect() marks a widget whose place a layout decides; form() then compares parent
    // and text but not geometry.
    auto row = [](const char *name, const char *parent, QRect geometry, const char *text) {
        QTest::newRow(name) << QString(name) << QString(parent) << geometry << QString(text);
    };
    // The threshold row's buttons are finger-sized at this screen's density;
    // the rows below move down to make room.
    const ThresholdRow t = thresholdRow(fingerSizePx(QGuiApplication::primaryScreen()->physicalDotsPerInch()));
    // `extra` is the height the larger buttons add. With 10, this height becomes 261, the
    // threshold group grows from 61 to 71, and the noise rejection group below moves from 153 to
    // 163.
    row("tabWidget", "MainDialog", QRect(0, 0, 311, 251 + t.extra), "");
    row("groupBox", "tabSettings", QRect(11, 13, 281, 61), "Status");
    row("labelGraph", "groupBox", QRect(30, 23, 61, 21), "");
    // Wider than drawn for the original's font, so "Connected" fits in ours.
    row("labelDevice", "groupBox", QRect(105, 26, 64, 12), "N/A");
    row("buttonCalib", "groupBox", QRect(184, 23, 71, 21), "Calibrate");
    row("groupBox_3", "tabSettings", QRect(11, 83, 281, 61 + t.extra), "Threshold");
    row("threshButtonSub", "groupBox_3", t.sub, "-");
    row("threshSlider", "groupBox_3", t.slider, "");
    row("threshButtonAdd", "groupBox_3", t.add, "+");
    // No controller read: no value, rather than the slider's minimum.
    row("label_thrValue", "groupBox_3", t.value, "--");
    row("groupBox_2", "tabSettings", QRect(11, 153 + t.extra, 281, 61), "Noise Rejection");
    row("widget", "groupBox_2", QRect(21, 22, 239, 25), "");
    row("pushButton_param1", "widget", QRect(), "Option 1");
    row("pushButton_param2", "widget", QRect(), "Option 2");
    row("pushButton_param3", "widget", QRect(), "Option 3");
    row("verticalLayoutWidget", "tabAbout", QRect(5, 5, 141, 222), "");
    row("verticalLayoutWidget_3", "tabAbout", QRect(157, 5, 141, 206), "");
    row("label_pn", "verticalLayoutWidget", QRect(), "Product Name");
    row("label_product_name", "verticalLayoutWidget", QRect(), "QLB TOUCH");
    row("label_16", "verticalLayoutWidget", QRect(), "");
    row("label_fwVer", "verticalLayoutWidget", QRect(), "Firmware Version");
    row("labelFirmwareVersion", "verticalLayoutWidget", QRect(), "N/A");
    row("label_19", "verticalLayoutWidget", QRect(), "");
    row("label_ctrlver", "verticalLayoutWidget", QRect(), "Ctrl Version");
    row("labelCtrlVersion", "verticalLayoutWidget", QRect(), "N/A");
    row("label_4", "verticalLayoutWidget", QRect(), "");
    row("label_tp", "verticalLayoutWidget", QRect(), "Touch Points");
    row("labelTouchPoints", "verticalLayoutWidget", QRect(), "N/A");
    row("label_ly", "verticalLayoutWidget_3", QRect(), "Layout");
    row("labelLayout", "verticalLayoutWidget_3", QRect(), "N/A");
    row("labelLayout_3", "verticalLayoutWidget_3", QRect(), "");
}

void TestMainDialog::form()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    // Absent, so the construction texts stay.
    m_record->type = 3;
    m_record->present = 0;
    auto dialog = makeDialog();
    QWidget *w = dialog->findChild<QWidget *>(name);
    QVERIFY(w);
    QCOMPARE(w->parentWidget()->objectName(), parent);
    if (!geometry.isNull())
        QCOMPARE(w->geometry(), geometry);
    // A group box keeps its caption in `title`, other widgets in `text`. Widgets with neither,
    // such as the slider, are left to the geometry check.
    if (auto *box = qobject_cast<QGroupBox *>(w))
        QCOMPARE(box->title(), text);
    else if (w->metaObject()->indexOfProperty("text") >= 0)
        QCOMPARE(w->property("text").toString(), text);
}

void TestMainDialog::windowSettings()
{
    m_record->type = 1;
    auto dialog = makeDialog();
    QCOMPARE(dialog->objectName(), QStringLiteral("MainDialog"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("QL Controller"));
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QVERIFY(dialog->isModal());
    QVERIFY(!dialog->isSizeGripEnabled());
    const int extra = thresholdRow(fingerSizePx(QGuiApplication::primaryScreen()->physicalDotsPerInch())).extra;
    // Equal minimum and maximum sizes keep the user from resizing the window; the height includes
    // the room for the larger buttons.
    QCOMPARE(dialog->minimumSize(), QSize(309, 247 + extra));
    QCOMPARE(dialog->maximumSize(), QSize(309, 247 + extra));
    auto *tabs = child<QTabWidget>(*dialog, "tabWidget");
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Settings"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("About"));
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(tabs->widget(0)->objectName(), QStringLiteral("tabSettings"));
    QCOMPARE(tabs->widget(1)->objectName(), QStringLiteral("tabAbout"));
    auto *slider = child<QSlider>(*dialog, "threshSlider");
    QCOMPARE(slider->orientation(), Qt::Horizontal);
    QCOMPARE(slider->minimum(), 6);
    QCOMPARE(slider->maximum(), 30);
    QCOMPARE(slider->pageStep(), 4);
    // The 500 ms timer runs from construction on.
    MainDialog running(*m_record, [] {
        DialogContext c;
        c.monitor = new FakeHotplugMonitor;
        return c;
    }());
    // Asked of a dialog built directly, because makeDialog() stops the timers of those it returns.
    // Finding one timer also shows that makeDialog() silences the periodic check and nothing else.
    const auto timers = running.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(timers.size(), 1);
    QVERIFY(timers.first()->isActive());
    QCOMPARE(timers.first()->interval(), 500);
    QVERIFY(!running.hasPendingChange());
    // The pictures are built in at their sizes.
    QCOMPARE(QPixmap(":/USB/USB_ACTIVE").size(), QSize(48, 23));
    QCOMPARE(QPixmap(":/USB/USB_INACTIVE").size(), QSize(48, 23));
    QCOMPARE(QPixmap(":/ICO/ICO_TITLE").size(), QSize(201, 188));
}

void TestMainDialog::logoReplacesTheIcon_data()
{
    QTest::addColumn<QByteArray>("logo");   // empty: no file
    QTest::addColumn<QSize>("iconSize");
    QByteArray jpeg;
    {
        // The picture is made in memory at 32 x 24, a size the built-in icon of 201 x 188 does not
        // have, so the size alone tells which one is in use.
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(Qt::red);
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
    }
    QTest::newRow("no logo.jpg: the built-in icon") << QByteArray() << QSize(201, 188);
    QTest::newRow("logo.jpg") << jpeg << QSize(32, 24);
    QTest::newRow("unreadable logo.jpg keeps the built-in icon") << QByteArray("not a picture") << QSize(201, 188);
}

void TestMainDialog::logoReplacesTheIcon()
{
    QFETCH(QByteArray, logo);
    QFETCH(QSize, iconSize);
    // The file has to be in the working folder before the dialog is built, as the icon is checked
    // right after construction.
    if (!logo.isEmpty()) {
        QFile f("logo.jpg");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(logo);
    }
    m_record->type = 1;
    auto dialog = makeDialog();
    QCOMPARE(dialog->windowIcon().availableSizes(), QList<QSize>{iconSize});
}

void TestMainDialog::refreshBothTabs_data()
{
    QTest::addColumn<int>("type");   // 0: no emulator, the record says absent
    QTest::newRow("type 1 present") << 1;
    QTest::newRow("type 2 present") << 2;
    QTest::newRow("type 3 present") << 3;
    QTest::newRow("absent") << 0;
}

void TestMainDialog::refreshBothTabs()
{
    QFETCH(int, type);
    // A real load through the emulator for types 1 to 3. The row with 0 starts none and describes
    // an absent type-3 controller by hand, which is why the product name below is expected for
    // type 3.
    if (type) {
        QVERIFY2(startController(type), qPrintable(m_padsim->log()));
        loadDeviceData(*m_record, hooks());
        QCOMPARE(int(m_record->present), 1);
    } else {
        m_record->type = 3;
        m_record->present = 0;
    }
    auto dialog = makeDialog();
    const bool present = type != 0;
    auto *graph = child<QLabel>(*dialog, "labelGraph");
    auto *device = child<QLabel>(*dialog, "labelDevice");
    auto *slider = child<QSlider>(*dialog, "threshSlider");
    auto *value = child<QLabel>(*dialog, "label_thrValue");
    QCOMPARE(graph->pixmap(Qt::ReturnByValue).toImage(), picture(present ? ":/USB/USB_ACTIVE" : ":/USB/USB_INACTIVE"));
    QCOMPARE(device->text(), present ? QStringLiteral("Connected") : QStringLiteral("N/A"));
    QCOMPARE(device->styleSheet(), present ? QStringLiteral("color:green") : QStringLiteral("color:black"));
    // Taken from the record rather than written as a number, since the value comes from whatever
    // the emulator's chips hold.
    const int threshold = m_record->thresholdBytes[0];
    if (present)
        QCOMPARE(slider->value(), threshold);
    QCOMPARE(slider->isEnabled(), present);
    QCOMPARE(value->text(), present ? QString::number(threshold) : QStringLiteral("--"));
    QCOMPARE(child<QLabel>(*dialog, "label_product_name")->text(), productName(type ? type : 3));
    QVERIFY(!dialog->hasPendingChange());

    // The About tab is filled when it is shown.
    const QList<QLabel *> about = {child<QLabel>(*dialog, "labelTouchPoints"), child<QLabel>(*dialog, "labelFirmwareVersion"),
                   child<QLabel>(*dialog, "labelCtrlVersion"), child<QLabel>(*dialog, "labelLayout")};
    // Even with a controller loaded the page still has its construction texts, as nobody has
    // opened it yet.
    for (QLabel *l : about)
        QCOMPARE(l->text(), QStringLiteral("N/A"));
    child<QTabWidget>(*dialog, "tabWidget")->setCurrentIndex(1);
    const QStringList expected =
        present ? QStringList{QString::number(m_record->touchPoints), QString::number(m_record->firmwareVersion),
                              "3.3",
                              layoutText(m_record->rxCount, m_record->txCount, m_record->layoutTagNumber,
                                         m_record->layoutTagChar)}
                : QStringList{"N/A", "N/A", "N/A", "N/A"};
    QStringList shown;
    for (QLabel *l : about)
        shown << l->text();
    QCOMPARE(shown, expected);
    if (present)
        QVERIFY(shown.last().startsWith("RX:"));

    // Back to Settings after the controller went away: the status follows,
    // and the threshold no longer shows a value the controller may not hold.
    m_record->present = 0;
    // The record changed without a plug event, so the switch of tabs alone must make the dialog
    // read it again.
    child<QTabWidget>(*dialog, "tabWidget")->setCurrentIndex(0);
    QCOMPARE(device->text(), QStringLiteral("N/A"));
    QCOMPARE(graph->pixmap(Qt::ReturnByValue).toImage(), picture(":/USB/USB_INACTIVE"));
    QCOMPARE(value->text(), QStringLiteral("--"));
    QVERIFY(!slider->isEnabled());
}

void TestMainDialog::plusAndMinus_data()
{
    QTest::addColumn<int>("threshold");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("present");
    QTest::addColumn<int>("busy");
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("changed");
    // At either end of the range 6 to 30 the click moves nothing, so no change may be left pending
    // and no write follows.
    QTest::newRow("+ at 30") << 30 << "threshButtonAdd" << 1 << 0 << 30 << false;
    QTest::newRow("- at 6") << 6 << "threshButtonSub" << 1 << 0 << 6 << false;
    QTest::newRow("+ at 12") << 12 << "threshButtonAdd" << 1 << 0 << 13 << true;
    QTest::newRow("- at 12") << 12 << "threshButtonSub" << 1 << 0 << 11 << true;
    QTest::newRow("+ while busy") << 12 << "threshButtonAdd" << 1 << 1 << 12 << false;
    QTest::newRow("- while absent") << 12 << "threshButtonSub" << 0 << 0 << 12 << false;
}

void TestMainDialog::plusAndMinus()
{
    QFETCH(int, threshold);
    QFETCH(QString, button);
    QFETCH(int, present);
    QFETCH(int, busy);
    QFETCH(int, shown);
    QFETCH(bool, changed);
    prepareRecord(1, threshold);
    auto dialog = makeDialog();
    // Changed after the dialog has opened on a present, idle controller, so the buttons are still
    // enabled. The refusal has to come from the handling of the click and not from a greyed
    // control.
    m_record->present = std::uint8_t(present);
    m_record->busy = std::uint8_t(busy);
    // Moves the clock away from the opening time; otherwise a change stamped with the time of
    // opening would pass the last check too.
    m_clock.now += 700;
    QTest::mouseClick(dialog->findChild<QPushButton *>(button), Qt::LeftButton);
    QCOMPARE(child<QSlider>(*dialog, "threshSlider")->value(), shown);
    QCOMPARE(child<QLabel>(*dialog, "label_thrValue")->text(), QString::number(shown));
    QCOMPARE(dialog->hasPendingChange(), changed);
    // The record takes the new value at the click, well before it is written to the chips; a
    // refused click leaves the record as it was.
    QCOMPARE(int(m_record->thresholdBytes[0]), changed ? shown : threshold);
    if (changed)
        QCOMPARE(dialog->lastChangeTick(), m_clock.now);
}

void TestMainDialog::twoChangesOneApart()
{
    QVERIFY2(startController(1), qPrintable(m_padsim->log()));
    loadDeviceData(*m_record, hooks());
    const int start = m_record->thresholdBytes[0];
    // Leaves room for both clicks: from 28 they reach 30, the slider's maximum.
    QVERIFY(start < 29);
    auto dialog = makeDialog();
    auto *add = child<QPushButton>(*dialog, "threshButtonAdd");
    auto *device = child<QLabel>(*dialog, "labelDevice");

    m_clock.now = 1000;
    QTest::mouseClick(add, Qt::LeftButton);
    // Half a second after the first change nothing is due yet.
    tick(*dialog, 1500);
    m_clock.now = 2000;   // one second after the first change
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(dialog->lastChangeTick(), 2000u);

    // Ticks every 500 ms: "Wait..." after 1.4 s, the apply after 2 s.
    QSignalSpy reloaded(dialog.get(), &MainDialog::reloadFinished);
    const struct
    {
        std::uint32_t at;
        const char *label;
        int busy;
        int runs;
    } steps[] = {
        {2500, "Connected", 0, 0},
        {3000, "Connected", 0, 0},
        {3500, "Wait...", 1, 0},
        {4000, "Wait...", 1, 0},   // exactly 2 s: not yet
        {4500, "Wait...", 1, 1},   // written; the chips are read again
    };
    // The wait counts from the second click at 2000. At 3000 two seconds have passed since the
    // first click and nothing happens; at 3500 the age is 1500 ms and "Wait..." shows; at 4000 it
    // is exactly 2000 and still too young; at 4500 it is 2500 and both clicks go out in a single
    // write.
    for (const auto &s : steps) {
        tick(*dialog, s.at);
        QCOMPARE(device->text(), QString(s.label));
        QCOMPARE(int(m_record->busy), s.busy);
        QCOMPARE(m_tools->romwriteRuns(), s.runs);
    }
    // A type-1 controller has the master chip alone, so one image is passed.
    QCOMPARE(m_tools->romwriteArguments(), QStringList{"fw_M.bin /r /j"});
    // "Wait..." showed while the update tool ran.
    QCOMPARE(gStatusDuringTools.filter("romwrite"), QStringList{"romwrite:Wait..."});
    // The controller holds the second value; the reload after the reset
    // dumps it again and the dialog shows it.
    QTRY_COMPARE_WITH_TIMEOUT(reloaded.count(), 1, 30000);
    QCOMPARE(chipThreshold(*m_padsim, "M"), start + 2);
    QCOMPARE(int(m_record->thresholdBytes[0]), start + 2);
    QCOMPARE(child<QSlider>(*dialog, "threshSlider")->value(), start + 2);
    QCOMPARE(device->text(), QStringLiteral("Connected"));
    QCOMPARE(int(m_record->busy), 0);
    // The write made the old dumps stale; the reload that followed has replaced them.
    QVERIFY(m_record->imagesFresh);

    // Later ticks write nothing more; the controls take input again.
    tick(*dialog, 10000);
    // Ticks long after the write must find nothing pending, or the same image would be written
    // again and again.
    tick(*dialog, 20000);
    QCOMPARE(m_tools->romwriteRuns(), 1);
    m_clock.now = 21000;
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(child<QSlider>(*dialog, "threshSlider")->value(), start + 3);
    QVERIFY(dialog->hasPendingChange());
}

void TestMainDialog::thresholdOutOfRangeOnOpening_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("slider");
    QTest::newRow("above 30") << 48 << 30;
    QTest::newRow("below 6") << 3 << 6;
    QTest::newRow("inside") << 17 << 17;
}

void TestMainDialog::thresholdOutOfRangeOnOpening()
{
    // Showing a value never writes it: the label shows what the chips hold,
    // the slider as near as its range allows, and nothing is applied.
    QFETCH(int, stored);
    QFETCH(int, slider);
    // With 48 stored the slider stops at 30 while the label says 48; with 3 it stops at 6. Should
    // moving the slider into range count as a change, the ticks below would write a value nobody
    // chose.
    prepareRecord(3, stored);
    m_clock.now = 50000;
    auto dialog = makeDialog();
    QCOMPARE(child<QSlider>(*dialog, "threshSlider")->value(), slider);
    QCOMPARE(child<QLabel>(*dialog, "label_thrValue")->text(), QString::number(stored));
    QVERIFY(!dialog->hasPendingChange());
    // Twenty ticks over ten seconds, far beyond the 2 s after which a threshold change would be
    // applied.
    for (std::uint32_t at = 50500; at <= 60000; at += 500)
        tick(*dialog, at);
    // Switching tabs shows the values again, and still writes nothing.
    child<QTabWidget>(*dialog, "tabWidget")->setCurrentIndex(1);
    child<QTabWidget>(*dialog, "tabWidget")->setCurrentIndex(0);
    tick(*dialog, 70000);
    QCOMPARE(m_tools->romwriteRuns(), 0);
    QVERIFY(!dialog->hasPendingChange());
    QCOMPARE(int(m_record->thresholdBytes[0]), stored);
    // Looks at the last slave's file in chips/, which stands for the controller itself, so this
    // does not rest on the record or the run count.
    QCOMPARE(int(quint8(readAll("chips/fw_S3.bin").at(int(fwimage::kThresholdOffsets[0])))), stored);
}

void TestMainDialog::optionBoxes_data()
{
    QTest::addColumn<int>("present");
    QTest::addColumn<int>("busy");
    QTest::addColumn<int>("option");   // 0..2; option 3 (index 2) is not valid
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("twoButtons");
    QTest::addColumn<bool>("selected");
    const QString refused = "The device is being updated or is not connected.\n Please try again later!";
    const QString failed = "The device parameter read failed.\n Please restart the board setting parameters!";
    QTest::newRow("option 1") << 1 << 0 << 0 << "Noise Rejection" << "Set Noise Rejection Option 1 success"
                              << false << true;
    QTest::newRow("option 2") << 1 << 0 << 1 << "Noise Rejection" << "Set Noise Rejection Option 2 success"
                              << false << true;
    QTest::newRow("option 3 not read") << 1 << 0 << 2 << "warning" << failed << true << false;
    QTest::newRow("absent") << 0 << 0 << 0 << "warning" << refused << true << false;
    QTest::newRow("busy") << 1 << 1 << 1 << "warning" << refused << true << false;
}

void TestMainDialog::optionBoxes()
{
    QFETCH(int, present);
    QFETCH(int, busy);
    QFETCH(int, option);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, twoButtons);
    QFETCH(bool, selected);
    prepareRecord(1, 20);
    m_clock.now = 1000;
    auto dialog = makeDialog();
    QSignalSpy reloaded(dialog.get(), &MainDialog::reloadFinished);
    // Set once the dialog is open, so the click finds an enabled button and the dialog must refuse
    // it by asking the record.
    m_record->present = std::uint8_t(present);
    m_record->busy = std::uint8_t(busy);
    const auto before = m_record->activeSet;
    // Needed before the click: a refusal opens its box inside the click, which would not return
    // until somebody answers it.
    BoxCatcher boxes;
    const char *names[] = {"pushButton_param1", "pushButton_param2", "pushButton_param3"};
    QTest::mouseClick(child<QPushButton>(*dialog, names[option]), Qt::LeftButton);
    QCOMPARE(dialog->hasPendingChange(), selected);
    QCOMPARE(m_record->activeSet == m_record->optionSets[std::size_t(option)], selected);
    if (selected) {
        // The success box comes only once the write has succeeded.
        QCOMPARE(boxes.seen.size(), 0);
        // Only 500 ms after the click. An option chosen with no threshold change before it does
        // not wait out the 2 s.
        tick(*dialog, 1500);
        QCOMPARE(m_tools->romwriteRuns(), 1);
        QTRY_COMPARE(reloaded.count(), 1);
        QCOMPARE(int(quint8(readAll("chips/fw_M.bin").at(int(fwimage::kValue3)))),
                 int(m_record->optionSets[std::size_t(option)].value3));
    } else {
        QCOMPARE(m_record->activeSet, before);
        tick(*dialog, 1500);
        QCOMPARE(m_tools->romwriteRuns(), 0);
    }
    // One box in each row: success after the write, or the refusal at the click. The tick after a
    // refusal adds none.
    QCOMPARE(boxes.seen.size(), 1);
    const SeenBox box = boxes.seen.first();
    QCOMPARE(box.title, title);
    QCOMPARE(box.text, text);
    QCOMPARE(box.buttons, twoButtons ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::StandardButtons(QMessageBox::Yes));
    QCOMPARE(box.defaultButton, QMessageBox::Yes);
    QVERIFY(!box.hasParent);
    // This includes the row that began with busy at 1 and wrote nothing: after the click and one
    // tick the flag is down again.
    QCOMPARE(int(m_record->busy), 0);   // in every case
}

void TestMainDialog::optionChosenFirstIsAppliedAtTheNextTick_data()
{
    // The clock is an unsigned 32-bit count that may stand anywhere when the window opens. The
    // small values would expose an option measured from a last change at zero: opened at 0, the
    // tick comes at 500, which is less than 2 s after zero.
    QTest::addColumn<quint32>("opened");
    QTest::newRow("tick 0") << 0u;
    QTest::newRow("tick 1000") << 1000u;
    QTest::newRow("tick 1999") << 1999u;
    QTest::newRow("just before the wrap") << 0xFFFFFF00u;
    QTest::newRow("middle") << 0x80000000u;
}

void TestMainDialog::optionChosenFirstIsAppliedAtTheNextTick()
{
    // No threshold change yet: the option is due at the first tick after it.
    QFETCH(quint32, opened);
    prepareRecord(1, 20);
    m_clock.now = opened;
    auto dialog = makeDialog();
    QSignalSpy reloaded(dialog.get(), &MainDialog::reloadFinished);
    m_clock.now = opened + 100;
    BoxCatcher boxes;
    QTest::mouseClick(child<QPushButton>(*dialog, "pushButton_param2"), Qt::LeftButton);
    QCOMPARE(boxes.seen.size(), 0);
    QVERIFY(dialog->hasPendingChange());
    QCOMPARE(m_tools->romwriteRuns(), 0);
    // For 0xFFFFFF00 the sum wraps to 0xF4 while the click was at 0xFFFFFF64; their unsigned
    // difference is still 400 ms. A plain comparison of the two times would put the tick before
    // the click.
    tick(*dialog, opened + 500);
    QCOMPARE(m_tools->romwriteRuns(), 1);
    QVERIFY(!dialog->hasPendingChange());
    // The box opened and was answered inside the tick, so it can be counted at once, before the
    // reload has ended.
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen.first().text, QStringLiteral("Set Noise Rejection Option 2 success"));
    // The chip now holds option 2's values.
    QTRY_COMPARE(reloaded.count(), 1);
    QCOMPARE(int(quint8(readAll("chips/fw_M.bin").at(int(fwimage::kValue3)))), int(m_record->optionSets[1].value3));
    QCOMPARE(int(m_record->activeSet.value3), int(m_record->optionSets[1].value3));
}

void TestMainDialog::calibrate_data()
{
    QTest::addColumn<int>("present");
    QTest::addColumn<bool>("mouseTouch");
    QTest::newRow("plain") << 1 << false;
    QTest::newRow("mouse presses as touches") << 1 << true;
    QTest::newRow("absent: refused") << 0 << false;
}

void TestMainDialog::calibrate()
{
    QFETCH(int, present);
    QFETCH(bool, mouseTouch);
    prepareRecord(1, 20);
    // Set before the dialog is built, so the refused row opens on an absent controller, yet
    // Calibrate can still be clicked and answers with a box.
    m_record->present = std::uint8_t(present);
    m_mouseTouch = mouseTouch;
    auto dialog = makeDialog();
    dialog->show();
    QSignalSpy ended(dialog.get(), &MainDialog::calibrationEnded);
    BoxCatcher boxes;
    QTest::mouseClick(child<QPushButton>(*dialog, "buttonCalib"), Qt::LeftButton);
    if (present) {
        // Counted straight after the click, without waiting: the tool was started and had ended
        // before the click returned.
        QCOMPARE(ended.count(), 1);
        QVERIFY(!dialog->isVisible());
        // The script writes "args:" followed by its arguments, so a bare "args:" proves a run
        // without arguments, which an empty list would not.
        QCOMPARE(m_tools->tapfitArguments(), QStringList{mouseTouch ? "args:--mouse-touch" : "args:"});
        QVERIFY(boxes.seen.isEmpty());
        QCOMPARE(m_tools->romwriteRuns(), 0);
    } else {
        QCOMPARE(ended.count(), 0);
        QVERIFY(dialog->isVisible());
        QVERIFY(m_tools->tapfitArguments().isEmpty());
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen.first().title, QStringLiteral("warning"));
    }
}

void TestMainDialog::failedLoadIsShownAndRefusesChanges()
{
    // Images of another panel lie in the working folder, and every read of
    // the controller fails: the dialog opens on nothing, says which chip
    // could not be read, and writes nothing.
    QVERIFY2(startController(3), qPrintable(m_padsim->log()));
    FixtureImage other(42);
    for (quint32 at : fwimage::kThresholdOffsets)
        other.u8(at, 48);
    // Saved before the load under the names it dumps to. If a failed dump went unnoticed, these
    // files would be taken for the controller's data and the window would show 48.
    for (const QString &name : imageNames(3))
        QVERIFY(other.save(name));
    const int held = chipThreshold(*m_padsim, "S2");
    QCOMPARE(m_padsim->ctl({"fault", "read-fail", "15"}), QString());

    // Made here rather than in makeDialog(), because the start-up worker's hooks need it first.
    m_tools = std::make_unique<ToolFolder>(binDir(), true);
    DumpThread startup(*m_record, hooks());
    // The load is run to its end before the dialog exists; the dialog gets the worker through its
    // context and learns of the failure from its result.
    startup.start();
    startup.finish();
    QVERIFY(startup.result().failed());
    BoxCatcher boxes;
    auto dialog = makeDialog(true, &startup);
    dialog->show();
    // Waited for because the box opens from the event loop once the window is shown.
    QTRY_COMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen.first().title, QStringLiteral("warning"));
    QVERIFY2(boxes.seen.first().text.contains("Chip M of the controller could not be read"),
             qPrintable(boxes.seen.first().text));
    QVERIFY(logLines().filter("dump error : fw_M.bin").size() == 1);
    QCOMPARE(child<QLabel>(*dialog, "labelDevice")->text(), QStringLiteral("N/A"));

    // "+", the options and Calibrate are refused.
    m_clock.now += 100;
    QTest::mouseClick(child<QPushButton>(*dialog, "threshButtonAdd"), Qt::LeftButton);
    QVERIFY(!dialog->hasPendingChange());
    QTest::mouseClick(child<QPushButton>(*dialog, "pushButton_param1"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(*dialog, "buttonCalib"), Qt::LeftButton);
    // The failed load, the option and Calibrate make three boxes; the refused "+" stays silent.
    QTRY_COMPARE(boxes.seen.size(), 3);
    QCOMPARE(boxes.seen.at(1).text, QStringLiteral("The device is being updated or is not connected.\n Please try again later!"));
    QCOMPARE(boxes.seen.at(2).text, boxes.seen.at(1).text);
    for (std::uint32_t at = m_clock.now; at < m_clock.now + 5000; at += 500)
        tick(*dialog, at);
    QCOMPARE(m_tools->romwriteRuns(), 0);
    QVERIFY(m_tools->tapfitArguments().isEmpty());
    QCOMPARE(chipThreshold(*m_padsim, "S2"), held);

    // Plugged in again with the fault gone: the load succeeds and the
    // window shows what the chips hold.
    QCOMPARE(m_padsim->ctl({"fault", "clear"}), QString());
    QSignalSpy reloaded(dialog.get(), &MainDialog::reloadFinished);
    m_monitor->fireArrival();
    QTRY_COMPARE_WITH_TIMEOUT(reloaded.count(), 1, 30000);
    QCOMPARE(child<QLabel>(*dialog, "labelDevice")->text(), QStringLiteral("Connected"));
    // Compared with the chip itself, which shows that the new dump has replaced the other panel's
    // images.
    QCOMPARE(child<QLabel>(*dialog, "label_thrValue")->text(), QString::number(chipThreshold(*m_padsim, "M")));
}

void TestMainDialog::dumpWithNowhereToGoIsNamedSo()
{
    // A folder named like the master's image: the chip can be read, its
    // image cannot be written. The box says that, not a failed read.
    QVERIFY2(startController(1), qPrintable(m_padsim->log()));
    QVERIFY(QDir().mkdir(QStringLiteral("fw_M.bin")));
    m_tools = std::make_unique<ToolFolder>(binDir(), true);
    DumpThread startup(*m_record, hooks());
    startup.start();
    startup.finish();
    // The result keeps this cause apart from a failed read, and the box can then name the right
    // one.
    QVERIFY(startup.result().notWritten);
    BoxCatcher boxes;
    auto dialog = makeDialog(true, &startup);
    dialog->show();
    QTRY_COMPARE(boxes.seen.size(), 1);
    const QString text = boxes.seen.first().text;
    QVERIFY2(text.contains("The data of chip M could not be written to fw_M.bin (a folder is in the way)"),
             qPrintable(text));
    QVERIFY2(!text.contains("could not be read"), qPrintable(text));
    QCOMPARE(child<QLabel>(*dialog, "labelDevice")->text(), QStringLiteral("N/A"));
}

void TestMainDialog::presentIsSharedWithTheWorkerSafely()
{
    // The worker sets them while a plug event on the GUI thread reads them.
    QVERIFY((std::is_same<decltype(DeviceRecord::present), std::atomic<std::uint8_t>>::value));
    // Checks the type instead of provoking a race, which a test would catch only by luck. The
    // inner parentheses keep the comma between the template arguments from splitting the macro's
    // argument.
    QVERIFY((std::is_same<decltype(DeviceRecord::busy), std::atomic<std::uint8_t>>::value));
}

void TestMainDialog::unplugDuringTheLoadShowsNotConnected()
{
    // The controller goes away after the search found it, before the dumps.
    QVERIFY2(startController(2), qPrintable(m_padsim->log()));
    loadDeviceData(*m_record, hooks());
    // Set after the first load, whose search would otherwise wait for a release that nobody gives.
    m_search = heldSearch;
    auto dialog = makeDialog();
    QSignalSpy reloaded(dialog.get(), &MainDialog::reloadFinished);
    BoxCatcher boxes;
    // An apply left the images stale: the reload dumps.
    m_record->imagesFresh = false;
    // Serves to start a reload: the controller is still plugged in, so the search answers that it
    // is there, and the unplug below makes that answer out of date before the first dump.
    m_monitor->fireRemoval();
    QVERIFY(gSearchDone.tryAcquire(1, 10000));
    QCOMPARE(m_padsim->ctl({"unplug"}), QString());
    gSearchRelease.release();
    QTRY_COMPARE_WITH_TIMEOUT(reloaded.count(), 1, 30000);
    QCOMPARE(int(m_record->present), 0);
    QCOMPARE(child<QLabel>(*dialog, "labelDevice")->text(), QStringLiteral("N/A"));
    // The failure has been reported and its box answered by the time the reload counts as
    // finished.
    QCOMPARE(boxes.seen.size(), 1);
    QVERIFY(boxes.seen.first().text.contains("could not be read"));
}

void TestMainDialog::failedWriteIsReportedAndReloaded_data()
{
    QTest::addColumn<int>("option");   // -1: a threshold move
    QTest::newRow("threshold") << -1;
    QTest::newRow("option 2") << 1;
}

void TestMainDialog::failedWriteIsReportedAndReloaded()
{
    // The controller refuses the write: the box says the change did not
    // reach it, no success box, and the window shows what the chips hold.
    QFETCH(int, option);
    QVERIFY2(startController(2), qPrintable(m_padsim->log()));
    loadDeviceData(*m_record, hooks());
    const int start = m_record->thresholdBytes[0];
    const auto startSet = m_record->activeSet;
    auto dialog = makeDialog();
    QSignalSpy reloaded(dialog.get(), &MainDialog::reloadFinished);
    // Armed after the load, so the dialog opens on a working controller and the write is the first
    // to meet the fault.
    QCOMPARE(m_padsim->ctl({"fault", "info-refuse", "10"}), QString());
    BoxCatcher boxes;
    m_clock.now = 1000;
    if (option < 0) {
        QTest::mouseClick(child<QPushButton>(*dialog, "threshButtonAdd"), Qt::LeftButton);
        QCOMPARE(child<QLabel>(*dialog, "label_thrValue")->text(), QString::number(start + 1));
    } else {
        // If the chips already held option 2, choosing it would change nothing and the checks
        // below would prove nothing.
        QVERIFY(m_record->optionSets[std::size_t(option)] != m_record->activeSet);
        QTest::mouseClick(child<QPushButton>(*dialog, "pushButton_param2"), Qt::LeftButton);
    }
    // 2500 ms after the click: late enough for a threshold change, which waits 2 s, and for an
    // option, which is due at once.
    tick(*dialog, 3500);
    QCOMPARE(m_tools->romwriteRuns(), 1);
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen.first().title, QStringLiteral("warning"));
    QVERIFY2(boxes.seen.first().text.startsWith("The change did not reach the controller"),
             qPrintable(boxes.seen.first().text));
    QTRY_COMPARE_WITH_TIMEOUT(reloaded.count(), 1, 30000);
    QCOMPARE(chipThreshold(*m_padsim, "M"), start);
    QCOMPARE(int(m_record->thresholdBytes[0]), start);
    // The record took the new set at the click; the reload must have put the chips' own values
    // back in its place.
    QCOMPARE(m_record->activeSet.value3, startSet.value3);
    // The master refused every try and romwrite stopped there: the slave
    // keeps its value too, and the window shows the one value both hold.
    QCOMPARE(chipThreshold(*m_padsim, "S0"), start);
    QCOMPARE(child<QLabel>(*dialog, "label_thrValue")->text(), QString::number(start));
    QCOMPARE(child<QLabel>(*dialog, "labelChipThresholds")->text(), QString());
    QCOMPARE(child<QSlider>(*dialog, "threshSlider")->value(), start);
    QCOMPARE(child<QLabel>(*dialog, "labelDevice")->text(), QStringLiteral("Connected"));
    QVERIFY(logLines().filter("update error : romwrite ended with status").size() == 1);
    // Counted again after the reload: the chips agree, so reading them adds no second box.
    QCOMPARE(boxes.seen.size(), 1);
}

void TestMainDialog::optionBoxAnsweredByAKeyWritesOnce()
{
    // The success box answered with Enter: one write, no more; Enter on the
    // window presses nothing; the window closes.
    prepareRecord(3, 20);
    m_clock.now = 1000;
    auto dialog = makeDialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QSignalSpy reloaded(dialog.get(), &MainDialog::reloadFinished);
    // prepareRecord() leaves option 3 marked as not read, and a click on it would be refused.
    m_record->optionValid[2] = 1;
    QTest::mouseClick(child<QPushButton>(*dialog, "pushButton_param3"), Qt::LeftButton);
    QVERIFY(dialog->hasPendingChange());
    QString answered;
    // Queued before the tick, because the tick does not return while the box is open. The lambda
    // runs in the box's own event loop and waits there until the box is the active window. No
    // BoxCatcher is used, as it would press the button before the key could.
    QTimer::singleShot(0, [&] {
        // Inside the write's box: answer it with the Enter key.
        QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        answered = box->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    tick(*dialog, 1500);
    QCOMPARE(answered, QStringLiteral("Set Noise Rejection Option 3 success"));
    QTRY_COMPARE(reloaded.count(), 1);
    // Fifty-odd further ticks: a change left pending by the key press would be written during one
    // of them.
    for (std::uint32_t at = 2000; at <= 30000; at += 500)
        tick(*dialog, at);
    // Enter where the focus is (the button last clicked) presses nothing.
    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : dialog.get();
    // Return and the keypad's Enter are separate keys in Qt, so both are tried.
    QTest::keyClick(focus, Qt::Key_Return);
    QTest::keyClick(focus, Qt::Key_Enter);
    for (std::uint32_t at = 30500; at <= 40000; at += 500)
        tick(*dialog, at);
    QCOMPARE(m_tools->romwriteRuns(), 1);
    QVERIFY(dialog->close());
    QVERIFY(!dialog->isVisible());
}

void TestMainDialog::pendingChangeIsWrittenBeforeLeaving_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("window closed") << "close";
    QTest::newRow("Calibrate") << "Calibrate";
    QTest::newRow("Calibrate in the Wait... phase") << "Calibrate after Wait";
}

void TestMainDialog::pendingChangeIsWrittenBeforeLeaving()
{
    // A move less than 2 s before leaving is written first, with "Wait...".
    QFETCH(QString, how);
    prepareRecord(2, 20);
    m_clock.now = 1000;
    auto dialog = makeDialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    BoxCatcher boxes;
    QTest::mouseClick(child<QPushButton>(*dialog, "threshButtonSub"), Qt::LeftButton);
    if (how.endsWith("after Wait")) {
        // 1500 ms after the click: past the point where "Wait..." appears, before the write at 2
        // s.
        tick(*dialog, 2500);
        QCOMPARE(child<QLabel>(*dialog, "labelDevice")->text(), QStringLiteral("Wait..."));
    }
    // The change is then 200 ms old, or 1700 ms in the "Wait..." row. Both are under 2 s, so it is
    // the leaving that causes the write and not the timer.
    m_clock.now += 200;
    if (how == "Esc")
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
    else if (how == "close")
        QVERIFY(dialog->close());
    else
        QTest::mouseClick(child<QPushButton>(*dialog, "buttonCalib"), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(m_tools->romwriteRuns(), 1);
    QCOMPARE(gStatusDuringTools.filter("romwrite"), QStringList{"romwrite:Wait..."});
    // Both chips of a type-2 controller must hold 20 - 1 = 19; an update of the master alone would
    // leave them different.
    for (const QString &name : imageNames(2))
        QCOMPARE(int(quint8(readAll("chips/" + name).at(int(fwimage::kThresholdOffsets[0])))), 19);
    // Calibration must start after the write has ended, since both work on the same controller.
    if (how.startsWith("Calibrate"))
        QCOMPARE(m_tools->order(), (QStringList{"romwrite", "tapfit"}));
    QVERIFY(boxes.seen.isEmpty());
    // Nothing is written again afterwards.
    tick(*dialog, 10000);
    QCOMPARE(m_tools->romwriteRuns(), 1);
}

void TestMainDialog::reloadKeepsTheWindowResponsive()
{
    // Slow reports make the five dumps take seconds.
    QVERIFY2(startController(3, {"--latency-us", "150"}), qPrintable(m_padsim->log()));
    loadDeviceData(*m_record, hooks());
    auto dialog = makeDialog();
    dialog->show();
    QSignalSpy finished(dialog.get(), &MainDialog::reloadFinished);
    auto *slider = child<QSlider>(*dialog, "threshSlider");
    const int threshold = slider->value();

    // Unplugged: one reload; the second removal during it starts nothing.
    QCOMPARE(m_padsim->ctl({"unplug"}), QString());
    m_monitor->fireRemoval();
    m_monitor->fireRemoval();
    // Both removals together end in one finished signal.
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(int(m_record->present), 0);
    QCOMPARE(m_record->type.load(), 0);
    QCOMPARE(child<QLabel>(*dialog, "labelDevice")->text(), QStringLiteral("N/A"));

    // Plugged in again: the dumps run on the worker, the window goes on.
    for (const char *f : {"fw_M.bin", "fw_S0.bin", "fw_S1.bin", "fw_S2.bin", "fw_S3.bin"})
        QFile::remove(f);
    QCOMPARE(m_padsim->ctl({"plug"}), QString());
    // The search would miss an emulator that does not listen yet, and the arrival would then end
    // in "N/A".
    QVERIFY(m_padsim->waitForSocket(true));
    // The timer lives on the GUI thread, so it counts only while that thread handles events. More
    // than 20 beats, about 400 ms, would not come together if the dumps ran there.
    int beats = 0;
    QTimer heartbeat;
    connect(&heartbeat, &QTimer::timeout, [&] { ++beats; });
    heartbeat.start(20);
    m_monitor->fireArrival();
    QVERIFY(dialog->isReloading());
    QWidget *waiting = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QLatin1String("Loading data...") && w->isVisible())
            waiting = w;
    QVERIFY(waiting);
    QCOMPARE(waiting->size(), QSize(300, 60));

    // Inputs during the reload are ignored, silently.
    BoxCatcher boxes;
    // Cleared by hand so that the clicks below are turned away because of the reload itself and
    // not because of the busy flag.
    m_record->busy = 0;
    QTest::mouseClick(child<QPushButton>(*dialog, "threshButtonAdd"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(*dialog, "pushButton_param1"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(*dialog, "buttonCalib"), Qt::LeftButton);
    // Moving the slider from code raises its change signal as a drag does; the reload must bring
    // it back to the chips' value and leave nothing pending.
    slider->setValue(threshold - 2);
    m_monitor->fireArrival();
    child<QTabWidget>(*dialog, "tabWidget")->setCurrentIndex(1);
    QCOMPARE(child<QLabel>(*dialog, "labelLayout")->text(), QStringLiteral("N/A"));
    QVERIFY(!dialog->hasPendingChange());

    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 60000);
    QVERIFY2(beats > 20, qPrintable(QStringLiteral("only %1 heartbeats during the reload").arg(beats)));
    QVERIFY(!waiting->isVisible());
    QVERIFY(boxes.seen.isEmpty());
    QVERIFY(m_tools->tapfitArguments().isEmpty());
    QCOMPARE(int(m_record->present), 1);
    QCOMPARE(m_record->type.load(), 3);
    // The files were deleted before the replug, so five files of full size can only come from this
    // reload's dumps.
    for (const char *f : {"fw_M.bin", "fw_S0.bin", "fw_S1.bin", "fw_S2.bin", "fw_S3.bin"})
        QCOMPARE(QFileInfo(f).size(), qint64(fwimage::kImageSize));
    // The tab shown at the end is refreshed; the Settings tab on the next switch.
    QVERIFY(child<QLabel>(*dialog, "labelLayout")->text().startsWith("RX:"));
    child<QTabWidget>(*dialog, "tabWidget")->setCurrentIndex(0);
    QCOMPARE(child<QLabel>(*dialog, "labelDevice")->text(), QStringLiteral("Connected"));
    QCOMPARE(slider->value(), threshold);
    QVERIFY(!dialog->hasPendingChange());
}

void TestMainDialog::notificationDuringAReloadIsNotLost()
{
    // The controller comes back after the reload's search but before the
    // reload ends: its arrival must still lead to a load.
    QVERIFY2(startController(1), qPrintable(m_padsim->log()));
    loadDeviceData(*m_record, hooks());
    m_search = heldSearch;
    auto dialog = makeDialog();
    QSignalSpy finished(dialog.get(), &MainDialog::reloadFinished);
    QCOMPARE(m_padsim->ctl({"unplug"}), QString());
    // The search now runs with the controller away and is held with that answer. Without a second
    // search the dialog would stay at "N/A" although the controller is back.
    m_monitor->fireRemoval();
    QVERIFY(gSearchDone.tryAcquire(1, 10000));
    QCOMPARE(m_padsim->ctl({"plug"}), QString());
    QVERIFY(m_padsim->waitForSocket(true));
    m_monitor->fireArrival();   // ignored for now: the reload still runs
    gSearchRelease.release();
    bool searchedAgain = false;   // the second reload's search
    // QTRY_VERIFY evaluates its condition more than once, and tryAcquire() uses up the permit when
    // it succeeds. The flag remembers that success, so a later evaluation does not wait for a
    // third search.
    QTRY_VERIFY(searchedAgain || (searchedAgain = gSearchDone.tryAcquire()));
    // The second search is held like the first and needs its own release.
    gSearchRelease.release();
    // The signal comes once for both searches, after the second one, so a listener does not see
    // the outdated result as final.
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(int(m_record->present), 1);
    QCOMPARE(child<QLabel>(*dialog, "labelDevice")->text(), QStringLiteral("Connected"));
}

void TestMainDialog::resetAfterAnApplyReloadsAndClearsBusy()
{
    // The real notifications: the update tool resets the controller, which
    // drops off the bus and comes back.
    QVERIFY2(startController(2), qPrintable(m_padsim->log()));
    loadDeviceData(*m_record, hooks());
    // No fake monitor: the dialog itself must notice the emulator leaving and coming back.
    auto dialog = makeDialog(false);
    dialog->show();
    const int start = m_record->thresholdBytes[0];
    auto *sub = child<QPushButton>(*dialog, "threshButtonSub");
    m_clock.now = 10000;
    QTest::mouseClick(sub, Qt::LeftButton);
    // 1500 ms after the click the dialog is in its "Wait..." phase: busy is set and nothing has
    // been written.
    tick(*dialog, 11500);
    QCOMPARE(int(m_record->busy), 1);
    tick(*dialog, 12500);
    QCOMPARE(m_tools->romwriteRuns(), 1);
    QCOMPARE(m_record->thresholdBytes[0], std::uint8_t(start - 1));
    // Waits for the final state instead of counting reloads, because the departure and the return
    // may each start one. The three conditions are checked together, as each may hold for a moment
    // in between.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isReloading() && m_record->present == 1 && m_record->busy == 0, 30000);
    for (const char *chip : {"M", "S0"})
        QCOMPARE(chipThreshold(*m_padsim, chip), start - 1);
    // Usable again.
    m_clock.now = 20000;
    QTest::mouseClick(sub, Qt::LeftButton);
    QCOMPARE(child<QSlider>(*dialog, "threshSlider")->value(), start - 2);
    QVERIFY(dialog->hasPendingChange());
}

void TestMainDialog::showsWhatTheChipsHold_data()
{
    QTest::addColumn<int>("option"); // 0..2, chosen through padsim before the load
    QTest::newRow("option 1") << 0;
    QTest::newRow("option 3") << 2;
}

// The option the chips hold is the one button shown checked; About shows the
// chip count, the USB ids and each chip's threshold; - and + are finger-sized.
void TestMainDialog::showsWhatTheChipsHold()
{
    QFETCH(int, option);
    QVERIFY2(startController(3), qPrintable(m_padsim->log()));
    loadDeviceData(*m_record, hooks());
    QCOMPARE(int(m_record->present), 1);
    // Changes the active set in the record, after the load and before the dialog is built; the
    // buttons are drawn from that record.
    selectOption(*m_record, option);
    auto dialog = makeDialog();
    dialog->show();
    const QList<QPushButton *> buttons = {child<QPushButton>(*dialog, "pushButton_param1"),
                                          child<QPushButton>(*dialog, "pushButton_param2"),
                                          child<QPushButton>(*dialog, "pushButton_param3")};
    // Checks the other two as well, so two buttons shown as chosen at the same time would fail.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(buttons[i]->isChecked(), i == option);
        QCOMPARE(buttons[i]->font().bold(), i == option);
    }
    // A click on another option that is refused leaves the shown one alone.
    m_record->busy = 1;
    BoxCatcher boxes;
    // Picks the next option in a circle: 0 gives 1, and 2 gives 0.
    const int other = (option + 1) % 3;
    QTest::mouseClick(buttons[other], Qt::LeftButton);
    QTRY_COMPARE(boxes.seen.size(), 1);
    QVERIFY(buttons[option]->isChecked());
    QVERIFY(!buttons[other]->isChecked());
    m_record->busy = 0;

    child<QTabWidget>(*dialog, "tabWidget")->setCurrentIndex(1);
    QCOMPARE(child<QLabel>(*dialog, "labelChips")->text(), QStringLiteral("5"));
    QCOMPARE(child<QLabel>(*dialog, "labelUsbIds")->text(), QStringLiteral("0xF0CA / 0x0C33"));
    const QString t = QString::number(m_record->thresholdBytes[0]);
    // A single arg() fills each %1, so the five chips are expected to show one common value.
    QCOMPARE(child<QLabel>(*dialog, "labelAboutThresholds")->text(),
             QString("M %1   S0 %1\nS1 %1   S2 %1\nS3 %1").arg(t));
    // Every line fits the column.
    const QLabel *thresholds = child<QLabel>(*dialog, "labelAboutThresholds");
    for (const QString &line : thresholds->text().split('\n'))
        QVERIFY(thresholds->fontMetrics().horizontalAdvance(line) <= thresholds->width());
    // Waited for, since the layout gives the label its three lines' height only after the page has
    // been shown.
    QTRY_VERIFY(thresholds->height() >= 3 * thresholds->fontMetrics().lineSpacing());

    const int finger = fingerSizePx(dialog->screen()->physicalDotsPerInch());
    // Nine millimetres turned into pixels: at 96 dots per inch 9 / 25.4 * 96 is 34.02, so at least
    // 34.
    QVERIFY(finger >= int(9.0 / 25.4 * dialog->screen()->physicalDotsPerInch()));
    for (const char *name : {"threshButtonSub", "threshButtonAdd"}) {
        const QPushButton *b = child<QPushButton>(*dialog, name);
        QVERIFY2(b->width() >= finger && b->height() >= finger, name);
        // Nothing else in the row is under it.
        QVERIFY(!b->geometry().intersects(child<QSlider>(*dialog, "threshSlider")->geometry()));
        QVERIFY(b->geometry().bottom() < child<QLabel>(*dialog, "labelChipThresholds")->geometry().top());
        QVERIFY(b->geometry().bottom() < child<QGroupBox>(*dialog, "groupBox_3")->height());
    }
}

// Needs only the class declaration, so the test bodies below it are still part of the run.
QTEST_MAIN(TestMainDialog)
void TestMainDialog::chipThresholdsText_data()
{
    QTest::addColumn<QByteArray>("chips");
    QTest::addColumn<bool>("disagree");
    QTest::addColumn<QString>("text");
    // One byte per chip in hexadecimal, master first: 0x17 is 23. A chip on its own has nothing to
    // disagree with.
    QTest::newRow("one chip") << QByteArray("\x17") << false << "M 23";
    QTest::newRow("all alike") << QByteArray("\x16\x16") << false << "M 22   S0 22";
    QTest::newRow("master ahead") << QByteArray("\x17\x16\x16\x16\x16") << true
                                  << "M 23   S0 22   S1 22   S2 22   S3 22";
    // The slaves are compared as well as the master: one that differs among five is enough.
    QTest::newRow("one slave off") << QByteArray("\x0f\x0f\x0f\x09\x0f") << true
                                   << "M 15   S0 15   S1 15   S2 9   S3 15";
    QTest::newRow("unknown") << QByteArray() << false << "";
}

void TestMainDialog::chipThresholdsText()
{
    QFETCH(QByteArray, chips);
    QFETCH(bool, disagree);
    QFETCH(QString, text);
    // Turns the possibly signed characters of the byte array into plain byte values 0 to 255.
    const std::vector<std::uint8_t> t(chips.begin(), chips.end());
    QCOMPARE(chipsDisagree(t), disagree);
    // Qualified because the test function has the same name and would hide the function under
    // test.
    QCOMPARE(touchtune::chipThresholdsText(t), text);
}

void TestMainDialog::thresholdValueText_data()
{
    QTest::addColumn<bool>("read");
    QTest::addColumn<int>("threshold");
    QTest::addColumn<QByteArray>("chips");
    QTest::addColumn<QString>("text");
    QTest::newRow("read, chips alike") << true << 17 << QByteArray("\x11\x11") << "17";
    QTest::newRow("read, chips unknown") << true << 17 << QByteArray() << "17";
    QTest::newRow("read, below the slider") << true << 3 << QByteArray("\x03") << "3";
    // With two values in the chips no single number would be true, so none is shown although the
    // load succeeded.
    QTest::newRow("read, chips differ") << true << 17 << QByteArray("\x11\x10") << "--";
    QTest::newRow("none read") << false << 6 << QByteArray() << "--";
    // A failed read outranks values left from before, even when the old ones agree.
    QTest::newRow("none read, an old value") << false << 17 << QByteArray("\x11\x11") << "--";
}

void TestMainDialog::thresholdValueText()
{
    QFETCH(bool, read);
    QFETCH(int, threshold);
    QFETCH(QByteArray, chips);
    QFETCH(QString, text);
    const std::vector<std::uint8_t> t(chips.begin(), chips.end());
    // The namespace is needed here too, as this test function shares its name with the function it
    // calls.
    QCOMPARE(touchtune::thresholdValueText(read, std::uint8_t(threshold), t), text);
}

void TestMainDialog::thresholdShowsNoValueWithoutAController_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("text");      // label_thrValue
    QTest::addColumn<bool>("controls");     // slider and +/- take input
    QTest::newRow("connected") << "connected" << "17" << true;
    QTest::newRow("chips differ") << "chips differ" << "--" << true;
    QTest::newRow("absent at opening") << "absent at opening" << "--" << false;
    QTest::newRow("unplugged") << "unplugged" << "--" << false;
    QTest::newRow("load failed") << "load failed" << "--" << false;
}

void TestMainDialog::thresholdShowsNoValueWithoutAController()
{
    // Without a controller read the slider's minimum is no value the chips
    // hold: the label says "--" and the controls are greyed until a load
    // succeeds, which shows the chips' value again.
    QFETCH(QString, state);
    QFETCH(QString, text);
    QFETCH(bool, controls);
    prepareRecord(3, 17);
    // One slave at 16 among four chips at 17. The controls stay enabled in this state, since
    // moving the threshold is how the user brings the chips together again.
    if (state == "chips differ")
        m_record->chipThresholds = {17, 17, 16, 17, 17};
    // Both are needed: the record decides what the dialog opens on, and the flag what a later
    // search finds.
    if (state == "absent at opening") {
        m_record->present = 0;
        gFakePlugged = false;
    }
    auto dialog = makeDialog();
    QSignalSpy reloaded(dialog.get(), &MainDialog::reloadFinished);
    BoxCatcher boxes;
    auto *slider = child<QSlider>(*dialog, "threshSlider");
    auto *value = child<QLabel>(*dialog, "label_thrValue");
    if (state == "unplugged") {
        QCOMPARE(value->text(), QStringLiteral("17"));
        gFakePlugged = false;
        m_monitor->fireRemoval();
        QTRY_COMPARE_WITH_TIMEOUT(reloaded.count(), 1, 30000);
    } else if (state == "load failed") {
        QCOMPARE(value->text(), QStringLiteral("17"));
        // The master can no longer be read.
        QVERIFY(QFile::rename("chips/fw_M.bin", "held_M.bin"));
        // A plug event, and stale images: the reload dumps, and fails.
        m_record->imagesFresh = false;
        m_monitor->fireRemoval();
        QTRY_COMPARE_WITH_TIMEOUT(reloaded.count(), 1, 30000);
        QCOMPARE(boxes.seen.size(), 1);
        QVERIFY(QFile::rename("held_M.bin", "chips/fw_M.bin"));
    }
    QCOMPARE(child<QLabel>(*dialog, "labelDevice")->text(),
             controls ? QStringLiteral("Connected") : QStringLiteral("N/A"));
    QCOMPARE(value->text(), text);
    QCOMPARE(slider->isEnabled(), controls);
    QCOMPARE(child<QPushButton>(*dialog, "threshButtonSub")->isEnabled(), controls);
    QCOMPARE(child<QPushButton>(*dialog, "threshButtonAdd")->isEnabled(), controls);
    if (controls)
        return;

    // Plugged in again: the value and the controls come back.
    gFakePlugged = true;
    // The states arrive here with none or one reload behind them, so the next one is counted from
    // the present number.
    const int before = reloaded.count();
    m_monitor->fireArrival();
    QTRY_COMPARE_WITH_TIMEOUT(reloaded.count(), before + 1, 30000);
    QCOMPARE(value->text(), QStringLiteral("17"));
    QCOMPARE(slider->value(), 17);
    QVERIFY(slider->isEnabled());
    QVERIFY(child<QPushButton>(*dialog, "threshButtonAdd")->isEnabled());
    QVERIFY(!dialog->hasPendingChange());
}

// The controller unplugged in the middle of a threshold apply: the master
// took the new value, the slaves kept theirs. After the replug the window
// shows each chip's value and a warning, not the master's as if all held
// it; "+" then writes one value to every chip, and the warning goes.
void TestMainDialog::chipsThatDisagreeAreShownAfterTheReload()
{
    QVERIFY2(startController(3), qPrintable(m_padsim->log()));
    loadDeviceData(*m_record, hooks());
    const int start = m_record->thresholdBytes[0];
    // A type-3 controller has five chips, and they must agree at the start for the disagreement
    // below to come from the cut write.
    QCOMPARE(m_record->chipThresholds, std::vector<std::uint8_t>(5, std::uint8_t(start)));
    auto dialog = makeDialog();
    dialog->show();
    QVERIFY(!child<QLabel>(*dialog, "labelChipWarning")->isVisible());
    QVERIFY(!child<QLabel>(*dialog, "labelChipThresholds")->isVisible());
    QSignalSpy reloaded(dialog.get(), &MainDialog::reloadFinished);
    // Slow enough a link that the unplug lands between the chips.
    QCOMPARE(m_padsim->ctl({"latency", "3000"}), QString());
    BoxCatcher boxes;
    // Armed right before the click, so the next romwrite run is the one cut short; notingRunTool()
    // disarms it.
    gUnplugMidWrite = m_padsim.get();
    m_clock.now = 1000;
    QTest::mouseClick(child<QPushButton>(*dialog, "threshButtonAdd"), Qt::LeftButton);
    tick(*dialog, 3500);
    QCOMPARE(m_tools->romwriteRuns(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(reloaded.count(), 1, 30000);
    QCOMPARE(boxes.seen.size(), 1);
    QVERIFY(boxes.seen.first().text.startsWith("The change did not reach the controller"));
    QCOMPARE(int(m_record->present), 0);

    QCOMPARE(m_padsim->ctl({"plug"}), QString());
    QCOMPARE(m_padsim->ctl({"latency", "0"}), QString());
    QVERIFY(m_padsim->waitForSocket(true));
    // Asks the emulator itself before the dialog reads it again. This confirms that the unplug
    // fell between the chips; without that the rest of the test would prove nothing.
    QCOMPARE(chipThreshold(*m_padsim, "M"), start + 1);
    for (const char *slave : {"S0", "S1", "S2", "S3"})
        QCOMPARE(chipThreshold(*m_padsim, slave), start);
    m_monitor->fireArrival();
    QTRY_COMPARE_WITH_TIMEOUT(reloaded.count(), 2, 30000);
    // The reload also names the write that the unplug cut short, each
    // chip's value, and the way back to the blocks from before it.
    QCOMPARE(boxes.seen.size(), 2);
    const QString cut = boxes.seen.at(1).text;
    // The first arg() fills %1 with the master's new value, the second fills each %2 with the
    // value the slaves kept.
    QVERIFY2(cut.startsWith(QString("The chips of the controller disagree (threshold M=%1 S0=%2 S1=%2 S2=%2 S3=%2).\n")
                                .arg(start + 1)
                                .arg(start)),
             qPrintable(cut));
    QVERIFY2(cut.contains("\nA write into the controller did not finish (romwrite "), qPrintable(cut));
    QVERIFY2(cut.contains("\nTo put every chip back as it was, run: padctl restore "), qPrintable(cut));
    QCOMPARE(child<QLabel>(*dialog, "labelDevice")->text(), QStringLiteral("Connected"));
    QCOMPARE(child<QLabel>(*dialog, "label_thrValue")->text(), QStringLiteral("--"));
    QLabel *values = child<QLabel>(*dialog, "labelChipThresholds");
    QLabel *warning = child<QLabel>(*dialog, "labelChipWarning");
    QVERIFY(values->isVisible());
    QVERIFY(warning->isVisible());
    QCOMPARE(values->text(), QString("M %1   S0 %2   S1 %2   S2 %2   S3 %2").arg(start + 1).arg(start));
    QCOMPARE(warning->text(), chipsDisagreeWarning());
    // Both lines fit where they are drawn.
    QVERIFY(values->fontMetrics().horizontalAdvance(values->text()) <= values->width());
    QVERIFY(warning->fontMetrics().horizontalAdvance(warning->text()) <= warning->width());

    // "+" brings every chip to one value.
    m_clock.now = 10000;
    QTest::mouseClick(child<QPushButton>(*dialog, "threshButtonAdd"), Qt::LeftButton);
    // The step counts from the master's value: start + 1 becomes start + 2, a value that no chip
    // holds yet, so each of the five has to be written.
    QCOMPARE(child<QLabel>(*dialog, "label_thrValue")->text(), QString::number(start + 2));
    tick(*dialog, 12500);
    QTRY_COMPARE_WITH_TIMEOUT(reloaded.count(), 3, 30000);
    for (const char *chip : {"M", "S0", "S1", "S2", "S3"})
        QCOMPARE(chipThreshold(*m_padsim, chip), start + 2);
    // Still the two boxes from before: a complete write and chips that agree leave nothing to
    // report.
    QCOMPARE(boxes.seen.size(), 2);
    QCOMPARE(child<QLabel>(*dialog, "label_thrValue")->text(), QString::number(start + 2));
    QVERIFY(!values->isVisible());
    QVERIFY(!warning->isVisible());
}

void TestMainDialog::writeIsConfirmedAndCanBeUndone_data()
{
    QTest::addColumn<QString>("undo"); // "yes", "no", or "gone": the backup removed, then yes
    QTest::newRow("confirmed: the backup is put back") << "yes";
    QTest::newRow("declined: nothing written") << "no";
    QTest::newRow("backup gone: refused and said plainly") << "gone";
}

void TestMainDialog::writeIsConfirmedAndCanBeUndone()
{
    // A write shows what the chips now hold and the backup it made; Undo
    // asks once, puts that backup back with padctl and reads the chips again.
    QFETCH(QString, undo);
    QTemporaryDir state;
    QVERIFY(state.isValid());
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    // Runs when the function is left, also after a failed check, so the next row does not inherit
    // a folder that has been deleted.
    const auto restoreState = qScopeGuard([&] { qputenv("XDG_STATE_HOME", savedState); });

    QVERIFY2(startController(2), qPrintable(m_padsim->log()));
    loadDeviceData(*m_record, hooks());
    const int start = m_record->thresholdBytes[0];
    // At 30 the click on "+" would change nothing and there would be no write to undo.
    QVERIFY(start < 30);
    auto dialog = makeDialog();
    dialog->show();
    const int plainHeight = dialog->height();
    QSignalSpy reloaded(dialog.get(), &MainDialog::reloadFinished);
    QSignalSpy undone(dialog.get(), &MainDialog::undoFinished);
    auto *line = child<QLabel>(*dialog, "labelLastWrite");
    auto *undoButton = child<QPushButton>(*dialog, "buttonUndo");
    QVERIFY(!line->isVisible());

    BoxCatcher boxes;
    m_clock.now = 1000;
    QTest::mouseClick(child<QPushButton>(*dialog, "threshButtonAdd"), Qt::LeftButton);
    tick(*dialog, 3500);
    QCOMPARE(m_tools->romwriteRuns(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(reloaded.count(), 1, 30000);
    for (const char *chip : {"M", "S0"})
        QCOMPARE(chipThreshold(*m_padsim, chip), start + 1);

    // The backup romwrite took is in the store, and the line names it.
    const QStringList backups = QDir(state.filePath("padsuite/backups")).entryList({"*.padbak"}, QDir::Files);
    // Exactly one backup, so the name looked for below cannot belong to another write.
    QCOMPARE(backups.size(), 1);
    const QString backup = state.filePath("padsuite/backups/" + backups.first());
    QVERIFY(line->isVisible());
    QVERIFY2(line->text().startsWith("Written. The controller now holds threshold " + QString::number(start + 1)
                                     + ", noise rejection "),
             qPrintable(line->text()));
    QVERIFY2(line->text().contains("Backup: " + backups.first() + " in "), qPrintable(line->text()));
    QCOMPARE(line->toolTip(), backup);
    QVERIFY(undoButton->isVisible() && undoButton->isEnabled());
    // The window grows for the line, and the check below makes sure that the line's lower edge is
    // inside it.
    QVERIFY(dialog->height() > plainHeight);
    QVERIFY(line->mapTo(dialog.get(), QPoint(0, line->height())).y() <= dialog->height());
    QVERIFY(boxes.seen.isEmpty());

    if (undo == "gone")
        QVERIFY(QFile::remove(backup));
    // Set after the write, so it applies to the Undo question. A later box without a No or Yes
    // button falls back to its default one.
    boxes.answer = undo == "no" ? QMessageBox::No : QMessageBox::Yes;
    QTest::mouseClick(undoButton, Qt::LeftButton);
    // The signal also comes when the user declines, so it marks the end of the Undo in all three
    // rows.
    QTRY_COMPARE_WITH_TIMEOUT(undone.count(), 1, 30000);
    // One question, with No as its default: a stray Enter puts nothing back.
    QVERIFY(!boxes.seen.isEmpty());
    QCOMPARE(boxes.seen.first().title, QStringLiteral("Undo"));
    QVERIFY2(boxes.seen.first().text.contains(backups.first()), qPrintable(boxes.seen.first().text));
    QCOMPARE(boxes.seen.first().buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(boxes.seen.first().defaultButton, QMessageBox::No);

    if (undo == "no") {
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(m_tools->padctlArguments(), QStringList());
        // Declining must not read the chips again: the count is still the one from the write.
        QCOMPARE(reloaded.count(), 1);
        for (const char *chip : {"M", "S0"})
            QCOMPARE(chipThreshold(*m_padsim, chip), start + 1);
        QVERIFY(line->text().startsWith("Written."));
        QVERIFY(undoButton->isEnabled());
        return;
    }
    // Holds for the missing backup too: the dialog passes the path on, and it is padctl that
    // refuses it.
    QCOMPARE(m_tools->padctlArguments(), QStringList{"restore " + backup});
    QTRY_COMPARE_WITH_TIMEOUT(reloaded.count(), 2, 30000);
    // The restore may make the controller leave and return, which can start another reload; the
    // chips are compared once that has settled.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isReloading() && m_record->present == 1, 30000);
    if (undo == "yes") {
        QCOMPARE(boxes.seen.size(), 1);
        for (const char *chip : {"M", "S0"})
            QCOMPARE(chipThreshold(*m_padsim, chip), start);
        QCOMPARE(int(m_record->thresholdBytes[0]), start);
        QCOMPARE(child<QSlider>(*dialog, "threshSlider")->value(), start);
        QVERIFY2(line->text().startsWith("Undone: the backup " + backups.first() + " in "), qPrintable(line->text()));
        QVERIFY2(line->text().contains("The controller now holds threshold " + QString::number(start) + ","),
                 qPrintable(line->text()));
        // Once the backup is back there is nothing left to undo, so the button goes away.
        QVERIFY(!undoButton->isVisible());
        QVERIFY(logLines().contains("restore : " + backup));
    } else {
        // padctl's reason in a plain box and on the line; the chips keep
        // the written value, and Undo stays offered.
        QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 2, 5000);
        QCOMPARE(boxes.seen.at(1).title, QStringLiteral("warning"));
        QVERIFY2(boxes.seen.at(1).text.startsWith("The backup could not be put back:")
                     && boxes.seen.at(1).text.contains("nothing written"),
                 qPrintable(boxes.seen.at(1).text));
        // A refused restore must leave the chips with the value of the write, not with a mixture.
        for (const char *chip : {"M", "S0"})
            QCOMPARE(chipThreshold(*m_padsim, chip), start + 1);
        QVERIFY2(line->text().startsWith("Undo failed: ") && line->text().contains("nothing written")
                     && line->text().contains("The controller now holds threshold " + QString::number(start + 1)),
                 qPrintable(line->text()));
        QVERIFY(undoButton->isVisible() && undoButton->isEnabled());
    }
    QCOMPARE(child<QLabel>(*dialog, "labelDevice")->text(), QStringLiteral("Connected"));
    // A busy flag left set by the restore would make the dialog refuse later changes.
    QCOMPARE(int(m_record->busy), 0);
}

#include "tst_maindialog.moc"
