// Discovery and hot-plug with the real hidapi and libudev code against
// mocked hidraw devices (umockdev testbed; run under umockdev-wrapper).
#include "identity.h"
#include "HidMockBed.h"
#include "UmockdevDevice.h"

#include "touchtune_discovery/ControllerFinder.h"
#include "touchtune_discovery/DiscoveryBackend.h"
#include "LoadProbe.h"
#include "touchtune_discovery/HidapiEnumerator.h"
#include "touchtune_discovery/HotplugPolicy.h"
#include "touchtune_discovery/HotplugWatcher.h"
#include "touchtune_discovery/UdevHotplugMonitor.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {

// Which top-level collections a mocked device's report descriptor holds. The searches below want
// usage page 0xFF00 with usage 0x0001, which only Vendor and TouchScreenAndVendor offer.
enum class Collection { Vendor, VendorOtherUsage, TouchScreen, TouchScreenAndVendor, Keyboard };

// One row entry for the tables: the ids decide whether a type is recognised, the collection
// whether the device matches.
struct MockDevice
{
    quint16 vid;
    quint16 pid;
    Collection collection;
};
using MockDevices = std::vector<MockDevice>;

QByteArray descriptorOf(Collection c)
{
    switch (c) {
    case Collection::Vendor:
        return HidMockBed::vendorCollection();
    case Collection::VendorOtherUsage:
        // The right page with the wrong usage, to show that the search compares both.
        return HidMockBed::vendorCollection(0xFF00, 0x02);
    case Collection::TouchScreen:
        return HidMockBed::touchScreenCollection();
    case Collection::TouchScreenAndVendor:
        // Two descriptors back to back make one device with two top-level collections. The touch
        // screen comes first, and collectionsOfOneNode() relies on that order.
        return HidMockBed::touchScreenCollection() + HidMockBed::vendorCollection();
    case Collection::Keyboard:
        return HidMockBed::keyboardCollection();
    }
    // Reached only for a value outside the enum. The switch has no default, so compilers can warn
    // when a new enumerator is left out.
    return QByteArray();
}

constexpr quint16 kVid = 0xF0CA;
const MockDevice kType1{kVid, 0x0C31, Collection::Vendor};
const MockDevice kType2{kVid, 0x0C32, Collection::Vendor};
const MockDevice kType3{kVid, 0x0C33, Collection::Vendor};
// A known product id without the wanted collection: the search recognises its type but must not
// accept it.
const MockDevice kType3TouchOnly{kVid, 0x0C33, Collection::TouchScreen};
const MockDevice kKeyboard{0x046D, 0xC52B, Collection::Keyboard};

} // namespace

// Lets the vector be a column type for addColumn and QFETCH.
Q_DECLARE_METATYPE(MockDevices)

// main() has made sure the preload is there.
#define REQUIRE_MOCK(bed) QVERIFY2((bed).isMocked(), "the umockdev testbed is not mocked")

class TestHidrawDiscovery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void search_data();
    void search();
    void collectionsOfOneNode();
    void removedDeviceIsGone();
    void monitorEvents();
    void reloadRules();
};

void TestHidrawDiscovery::initTestCase()
{
    // The hidraw path, not the emulator.
    qunsetenv(padproto::kEmulatorVariable);
}

void TestHidrawDiscovery::search_data()
{
    QTest::addColumn<MockDevices>("devices");
    QTest::addColumn<bool>("found");
    // The type after the search, from a start value of -1, so -1 means that it was never written.
    // It can be set although found is false.
    QTest::addColumn<int>("type");
    // Counts the nodes that the enumerator lists, unrelated devices included: a keyboard beside
    // the controller gives 2. The filtering happens later, in the search.
    QTest::addColumn<int>("paths");

    QTest::newRow("no HID device") << MockDevices{} << false << -1 << 0;
    QTest::newRow("type 1") << MockDevices{kType1} << true << 1 << 1;
    QTest::newRow("type 2 beside a keyboard") << MockDevices{kKeyboard, kType2} << true << 2 << 2;
    QTest::newRow("type 3") << MockDevices{kType3} << true << 3 << 1;
    QTest::newRow("unrelated device only") << MockDevices{kKeyboard} << false << -1 << 1;
    // The vendor id alone is not enough. Product 0x0C3F has no type, so nothing matches and the
    // type stays -1.
    QTest::newRow("right vendor, product outside the table")
        << MockDevices{{kVid, 0x0C3F, Collection::Vendor}} << false << -1 << 1;
    QTest::newRow("controller with another collection only: its type left behind")
        << MockDevices{kKeyboard, kType3TouchOnly} << false << 3 << 2;
    QTest::newRow("vendor page, other usage: type left behind")
        << MockDevices{{kVid, 0x0C32, Collection::VendorOtherUsage}} << false << 2 << 1;
    // A known device with the wrong collection must not end the search, and the type must be that
    // of the device that matched, 1, and not the 3 of the other one.
    QTest::newRow("other collection first, then the controller")
        << MockDevices{kType3TouchOnly, kType1} << true << 1 << 2;
    // Two collections but one path. The search has to look past the touch screen collection to the
    // vendor one on the same node.
    QTest::newRow("one node, touch screen and vendor collections")
        << MockDevices{{kVid, 0x0C32, Collection::TouchScreenAndVendor}} << true << 2 << 1;
}

void TestHidrawDiscovery::search()
{
    QFETCH(MockDevices, devices);
    QFETCH(bool, found);
    QFETCH(int, type);
    QFETCH(int, paths);

    // A testbed for each row, so the devices of one row are gone in the next and the node numbers
    // can start at 0 again.
    HidMockBed bed;
    REQUIRE_MOCK(bed);
    // A device's place in the row is its node number. addDevice() gives an empty path on failure,
    // which stops the row here and not at a puzzling count later.
    for (std::size_t n = 0; n < devices.size(); ++n)
        QVERIFY(!bed.addDevice(int(n), devices[n].vid, devices[n].pid, descriptorOf(devices[n].collection)).isEmpty());

    HidapiEnumerator e;
    const std::optional<std::vector<std::string>> list = e.paths();
    // A missing list would mean that the enumeration itself failed, which is something other than
    // finding no devices.
    QVERIFY2(list.has_value(), "an empty system must still give a list");
    QCOMPARE(int(list->size()), paths);

    std::atomic<int> t{-1};
    QCOMPARE(touchtune::findController(DiscoveryBackend::fromEnvironment(), 0xFF00, 0x0001, t), found);
    QCOMPARE(t.load(), type);
}

void TestHidrawDiscovery::collectionsOfOneNode()
{
    HidMockBed bed;
    REQUIRE_MOCK(bed);
    QVERIFY(!bed.addDevice(0, kVid, 0x0C33, descriptorOf(Collection::TouchScreenAndVendor)).isEmpty());

    HidapiEnumerator e;
    const auto list = e.paths();
    QVERIFY(list.has_value());
    QCOMPARE(list->size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(list->front()), HidMockBed::devNode(0));

    const std::vector<HidInterface> collections = e.describe(list->front());
    // describe() gives one entry for each top-level collection, in descriptor order, and the
    // entries share the node's ids.
    QCOMPARE(collections.size(), std::size_t(2));
    QCOMPARE(collections[0].vendorId, kVid);
    QCOMPARE(collections[0].productId, quint16(0x0C33));
    QCOMPARE(collections[0].usagePage, quint16(0x000D));
    QCOMPARE(collections[0].usage, quint16(0x0004));
    QCOMPARE(collections[1].usagePage, quint16(0xFF00));
    QCOMPARE(collections[1].usage, quint16(0x0001));

    // A path that is not there describes as nothing: skipped, no match.
    QVERIFY(e.describe("/dev/hidraw9").empty());
    std::atomic<int> t{-1};
    // probeInterface() checks a single path, where findController() goes through the whole list.
    // For a missing node it returns false and leaves the type alone.
    QVERIFY(!touchtune::probeInterface(DiscoveryBackend::fromEnvironment(), "/dev/hidraw9", 0xFF00, 0x0001, t));
    QCOMPARE(t.load(), -1);
    QVERIFY(touchtune::probeInterface(DiscoveryBackend::fromEnvironment(), HidMockBed::devNode(0).toStdString(),
                                        0xFF00, 0x0001, t));
    // The node matches through its second collection, and its product id 0x0C33 gives type 3.
    QCOMPARE(t.load(), 3);
}

void TestHidrawDiscovery::removedDeviceIsGone()
{
    HidMockBed bed;
    REQUIRE_MOCK(bed);
    QVERIFY(!bed.addDevice(0, kType2.vid, kType2.pid, descriptorOf(kType2.collection)).isEmpty());
    std::atomic<int> t{-1};
    QVERIFY(touchtune::findController(DiscoveryBackend::fromEnvironment(), 0xFF00, 0x0001, t));
    QCOMPARE(t.load(), 2);

    bed.removeDevice(0);
    // The type as an earlier search would have left it, to show that this one does not clear it.
    t = 2;
    QVERIFY(!touchtune::findController(DiscoveryBackend::fromEnvironment(), 0xFF00, 0x0001, t));
    QCOMPARE(t.load(), 2); // nothing matched, nothing written: the load sequence sets 0
    HidapiEnumerator e;
    const auto list = e.paths();
    QVERIFY(list.has_value());
    QVERIFY(list->empty());
}

void TestHidrawDiscovery::monitorEvents()
{
    HidMockBed bed;
    REQUIRE_MOCK(bed);
    UdevHotplugMonitor monitor;
    // Started before the first device is added, as a udev monitor reports only what happens after
    // it begins to listen.
    QVERIFY(monitor.start());
    QVERIFY(monitor.isActive());
    QSignalSpy arrivals(&monitor, &HotplugMonitor::arrival);
    QSignalSpy removals(&monitor, &HotplugMonitor::removal);

    QVERIFY(!bed.addDevice(0, kType1.vid, kType1.pid, descriptorOf(kType1.collection)).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(arrivals.count(), 1, 10000);
    QCOMPARE(removals.count(), 0);

    // Events come in order: once the removal is seen, the "change" before it
    // has been read and ignored.
    bed.uevent(0, "change");
    bed.removeDevice(0);
    QTRY_COMPARE_WITH_TIMEOUT(removals.count(), 1, 10000);
    QCOMPARE(arrivals.count(), 1);

    // Several devices at once: one event each.
    QVERIFY(!bed.addDevice(1, kKeyboard.vid, kKeyboard.pid, descriptorOf(kKeyboard.collection)).isEmpty());
    // Nodes 1 and 2, since addDevice() gives an empty path for a number already used in this
    // testbed, even after the device's removal.
    QVERIFY(!bed.addDevice(2, kType3.vid, kType3.pid, descriptorOf(kType3.collection)).isEmpty());
    // Counts run on from the first part: the single arrival from before and these two make 3. The
    // removals below add up the same way.
    QTRY_COMPARE_WITH_TIMEOUT(arrivals.count(), 3, 10000);
    bed.removeDevice(1);
    bed.removeDevice(2);
    QTRY_COMPARE_WITH_TIMEOUT(removals.count(), 3, 10000);
    QCOMPARE(arrivals.count(), 3);
}

void TestHidrawDiscovery::reloadRules()
{
    HidMockBed bed;
    REQUIRE_MOCK(bed);
    // Declared before the watcher, as are events and record: the watcher's callback holds them by
    // reference, so they must outlive it.
    LoadProbe probe;
    DeviceRecord &record = probe.record;
    probe.load(); // start-up: nothing attached
    QCOMPARE(int(record.present), 0);
    QCOMPARE(record.type.load(), 0);

    int events = 0;
    HotplugWatcher watcher(DiscoveryBackend::fromEnvironment(), [&](HotplugEvent event) {
        // Counts events that the policy ignores too. The steps below wait on this number and then
        // check loads, so a load that should not happen is not mistaken for an event still on its
        // way.
        ++events;
        HotplugPolicy::handle(event, record.present, [&] { probe.load(); });
    });
    // Without PADLINK_EMULATOR the watcher listens to udev.
    QVERIFY(qobject_cast<UdevHotplugMonitor *>(watcher.monitor()));
    QVERIFY(watcher.start());

    // Plug in the controller: arrival while absent reloads and dumps.
    QVERIFY(!bed.addDevice(0, kType2.vid, kType2.pid, descriptorOf(kType2.collection)).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(events, 1, 10000);
    QCOMPARE(probe.loads, 2);
    QCOMPARE(int(record.present), 1);
    QCOMPARE(record.type.load(), 2);
    QCOMPARE(probe.dumps(), 1);

    // An unrelated device arrives while the controller is present: nothing.
    QVERIFY(!bed.addDevice(1, kKeyboard.vid, kKeyboard.pid, descriptorOf(kKeyboard.collection)).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(events, 2, 10000);
    // The event was counted, but an arrival while present is 1 causes no load, whatever device it
    // was.
    QCOMPARE(probe.loads, 2);

    // It goes away: removal while present reloads, finds the controller
    // again, dumps nothing and clears busy.
    record.busy = 1;
    bed.removeDevice(1);
    QTRY_COMPARE_WITH_TIMEOUT(events, 3, 10000);
    // The removal event does not tell which device went, so the policy reloads whenever one comes
    // while present is 1, and the search then settles whether the controller is still there.
    QCOMPARE(probe.loads, 3);
    QCOMPARE(int(record.present), 1);
    QCOMPARE(record.type.load(), 2);
    // The controller was present before this load and still is, so its earlier dump is kept. A
    // dump belongs to the step from absent to present.
    QCOMPARE(probe.dumps(), 1);
    QCOMPARE(int(record.busy), 0);

    // Unplug the controller: reload ends with type 0 and present 0.
    bed.removeDevice(0);
    QTRY_COMPARE_WITH_TIMEOUT(events, 4, 10000);
    QCOMPARE(probe.loads, 4);
    QCOMPARE(int(record.present), 0);
    QCOMPARE(record.type.load(), 0);

    // A removal while absent does nothing.
    QVERIFY(!bed.addDevice(3, kKeyboard.vid, kKeyboard.pid, descriptorOf(kKeyboard.collection)).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(events, 5, 10000);
    QCOMPARE(probe.loads, 5); // the keyboard's arrival while absent reloads, finds nothing
    QCOMPARE(int(record.present), 0);
    bed.removeDevice(3);
    QTRY_COMPARE_WITH_TIMEOUT(events, 6, 10000);
    // Still 5 loads after six events: with present at 0 there is nothing that a removal could
    // change.
    QCOMPARE(probe.loads, 5);

    // Plug it in again (a new node, as the kernel may give): reloaded and dumped anew.
    QVERIFY(!bed.addDevice(4, kType2.vid, kType2.pid, descriptorOf(kType2.collection)).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(events, 7, 10000);
    QCOMPARE(probe.loads, 6);
    QCOMPARE(int(record.present), 1);
    // Six loads and two dumps, one for each time the controller went from absent to present; the
    // loads that found nothing, or found it still there, started none.
    QCOMPARE(probe.dumps(), 2);
}

PAD_UMOCKDEV_TEST_MAIN(TestHidrawDiscovery)
#include "tst_hidrawdiscovery.moc"
