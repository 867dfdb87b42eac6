// touchtune chooses where it looks for the controller once: the load's
// search and the dialog's hot-plug notifications use that one choice, even
// when PADLINK_EMULATOR changes afterwards.
#include "PadsimFixture.h"
#include "identity.h"
#include "touchtune_app/Application.h"
#include "touchtune_app/MainDialog.h"
#include "touchtune_core/DeviceRecord.h"
#include "touchtune_discovery/EmulatorHotplugMonitor.h"
#include "touchtune_discovery/UdevHotplugMonitor.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace touchtune;

class TestDiscoveryChoice : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void searchAndNotificationsShareTheChoice_data();
    void searchAndNotificationsShareTheChoice();
};

void TestDiscoveryChoice::cleanup()
{
    qunsetenv(padproto::kEmulatorVariable);
}

void TestDiscoveryChoice::searchAndNotificationsShareTheChoice_data()
{
    QTest::addColumn<bool>("emulatorAtStart");
    QTest::newRow("emulator chosen, variable cleared afterwards") << true;
    QTest::newRow("hidraw chosen, variable set afterwards") << false;
}

void TestDiscoveryChoice::searchAndNotificationsShareTheChoice()
{
    QFETCH(bool, emulatorAtStart);
    PadsimFixture sim;
    PadsimFixture::Options options;
    options.type = 3;
    QVERIFY2(sim.start(options), qPrintable(sim.log()));

    if (emulatorAtStart)
        sim.exportToThisProcess();
    const DialogContext context = discoveryContext(DiscoveryBackend::fromEnvironment());
    // The environment turns the other way after the choice.
    if (emulatorAtStart)
        qunsetenv(padproto::kEmulatorVariable);
    else
        sim.exportToThisProcess();

    // The search: the emulator's type-3 controller only when it was chosen
    // (the test machine has no controller of its own on hidraw).
    QVERIFY(context.hooks.findController);
    std::atomic<int> type{-1};
    QCOMPARE(context.hooks.findController(padproto::kUsagePage, padproto::kUsage, type), emulatorAtStart);
    QCOMPARE(type.load(), emulatorAtStart ? 3 : -1);

    // The dialog's notifications come from the same source.
    QTemporaryDir dir;
    DeviceRecord record(dir.filePath(QStringLiteral("test.log")));
    record.type = 3;
    record.present = 1;
    record.busy = 0;
    MainDialog dialog(record, context);
    auto *emulator = dialog.findChild<EmulatorHotplugMonitor *>();
    auto *udev = dialog.findChild<UdevHotplugMonitor *>();
    QCOMPARE(emulator != nullptr, emulatorAtStart);
    QCOMPARE(udev != nullptr, !emulatorAtStart);
    if (!emulatorAtStart)
        return;

    // And it watches the chosen emulator's socket: unplugging it is a removal.
    QSignalSpy removals(emulator, &HotplugMonitor::removal);
    int rc = -1;
    sim.ctl({QStringLiteral("unplug")}, &rc);
    QCOMPARE(rc, 0);
    QTRY_COMPARE_WITH_TIMEOUT(removals.count(), 1, 10000);
}

QTEST_MAIN(TestDiscoveryChoice)
#include "tst_discoverychoice.moc"
