// The search logic over a scripted HID list, and the hot-plug rules.
#include "FakeHidEnumerator.h"
#include "touchtune_discovery/ControllerFinder.h"
#include "touchtune_discovery/HotplugPolicy.h"

#include <QtTest>

using Collections = std::vector<HidInterface>;
// Both types travel as test-data columns, which pass through Qt's meta-type system. The
// declarations stay at global scope, ahead of the first addColumn or QFETCH that names the types.
Q_DECLARE_METATYPE(Collections)
Q_DECLARE_METATYPE(HotplugEvent)

namespace {

// The default page and usage are the pair the tests below search for, so a row that gives only
// path, vendor and product describes a collection that can differ from the controller in its ids
// alone.
HidInterface tlc(const char *path, quint16 vid, quint16 pid, quint16 page = 0xFF00, quint16 usage = 0x0001)
{
    return HidInterface{path, vid, pid, page, usage};
}

// Ids of devices that are not the controller.
constexpr quint16 kKeyboardVid = 0x046D, kKeyboardPid = 0xC52B;

} // namespace

// Qt Test pairs the slots by name: X_data fills a table, then X runs once for each row. Renaming
// one of a pair without the other breaks the link. The first three pairs go from the id check,
// through the probe of one node, to the search over the whole list; the last two cover the reload
// decision and the mapping of udev actions that feeds it. Every row builds its own fake enumerator
// or counter, so rows share no state.
class TestControllerFinder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void matchIds_data();
    void matchIds();
    void probeInterface_data();
    void probeInterface();
    void findController_data();
    void findController();
    void shouldReload_data();
    void shouldReload();
    void udevAction_data();
    void udevAction();
};

void TestControllerFinder::matchIds_data()
{
    // Columns come before rows, and each row streams its values in this order. The names and types
    // have to agree with the QFETCH lines in the matching test.
    QTest::addColumn<int>("vid");
    QTest::addColumn<int>("pid");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<int>("type");

    // `type` starts at 7 so an untouched value shows.
    QTest::newRow("type 1") << 0xF0CA << 0x0C31 << true << 1;
    QTest::newRow("type 2") << 0xF0CA << 0x0C32 << true << 2;
    QTest::newRow("type 3") << 0xF0CA << 0x0C33 << true << 3;
    // 0x0C30 and 0x0C34 sit directly outside the accepted products 0x0C31 to 0x0C33, so a range
    // widened by one at either end fails here.
    QTest::newRow("vendor right, product below table") << 0xF0CA << 0x0C30 << false << 7;
    QTest::newRow("vendor right, product above table") << 0xF0CA << 0x0C34 << false << 7;
    QTest::newRow("vendor right, product 0") << 0xF0CA << 0x0000 << false << 7;
    QTest::newRow("product right, vendor wrong") << 0x0CA0 << 0x0C31 << false << 7;
    QTest::newRow("bytes swapped") << 0xCAF0 << 0x310C << false << 7;
    QTest::newRow("all zero") << 0 << 0 << false << 7;
}

void TestControllerFinder::matchIds()
{
    QFETCH(int, vid);
    QFETCH(int, pid);
    QFETCH(bool, matches);
    QFETCH(int, type);
    std::atomic<int> t{7};
    // The columns are int so that plain literals can be streamed; the casts lose nothing because
    // each id in the table fits in 16 bits.
    QCOMPARE(touchtune::matchIds(quint16(vid), quint16(pid), t), matches);
    QCOMPARE(t.load(), type);
}

void TestControllerFinder::probeInterface_data()
{
    QTest::addColumn<Collections>("collections");
    QTest::addColumn<bool>("queryable");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<int>("type");

    QTest::newRow("controller") << Collections{tlc("/dev/hidraw0", 0xF0CA, 0x0C32)} << true << true << 2;
    QTest::newRow("right vendor, wrong product: type untouched")
        << Collections{tlc("/dev/hidraw0", 0xF0CA, 0x0C35)} << true << false << -1;
    // The type is expected to change although the result is false: product 0x0C33 stores 3, then
    // page 0x000D fails the comparison. A written type is therefore no proof of a match.
    QTest::newRow("other usage page: type written, no match")
        << Collections{tlc("/dev/hidraw0", 0xF0CA, 0x0C33, 0x000D, 0x0004)} << true << false << 3;
    QTest::newRow("other usage on the vendor page: type written, no match")
        << Collections{tlc("/dev/hidraw0", 0xF0CA, 0x0C31, 0xFF00, 0x0002)} << true << false << 1;
    QTest::newRow("usage page and usage swapped")
        << Collections{tlc("/dev/hidraw0", 0xF0CA, 0x0C31, 0x0001, 0xFF00)} << true << false << 1;
    // The ids would give type 1, but a node that yields no description has to leave -1 in place.
    QTest::newRow("cannot be queried") << Collections{tlc("/dev/hidraw0", 0xF0CA, 0x0C31)} << false << false << -1;
    QTest::newRow("unrelated device with the vendor collection")
        << Collections{tlc("/dev/hidraw0", kKeyboardVid, kKeyboardPid)} << true << false << -1;
    // Both entries share one path. The first has the wrong page, so the probe must go on to the
    // second instead of giving up on the node.
    QTest::newRow("node with two collections, wanted one second")
        << Collections{tlc("/dev/hidraw0", 0xF0CA, 0x0C33, 0x000D, 0x0004), tlc("/dev/hidraw0", 0xF0CA, 0x0C33)}
        << true << true << 3;
}

void TestControllerFinder::probeInterface()
{
    QFETCH(Collections, collections);
    QFETCH(bool, queryable);
    QFETCH(bool, matches);
    QFETCH(int, type);
    FakeHidEnumerator e;
    e.collections = collections;
    // The path is fixed, so a row that uses another node cannot be made unqueryable here.
    if (!queryable)
        e.unqueryable.insert("/dev/hidraw0");
    std::atomic<int> t{-1};
    QCOMPARE(touchtune::probeInterface(e, "/dev/hidraw0", 0xFF00, 0x0001, t), matches);
    QCOMPARE(t.load(), type);
}

void TestControllerFinder::findController_data()
{
    QTest::addColumn<Collections>("collections");
    QTest::addColumn<bool>("listAvailable");
    QTest::addColumn<QString>("unqueryable");
    QTest::addColumn<int>("typeBefore");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("typeAfter");
    QTest::addColumn<int>("probes");

    QTest::newRow("no HID device: false at once") << Collections{} << true << QString() << -1 << false << -1 << 0;
    // The fake holds a type 1 controller, yet 2 must survive with no probes: without a list, no
    // entry may be looked at.
    QTest::newRow("list unavailable: absent, stale type kept")
        << Collections{tlc("/dev/hidraw0", 0xF0CA, 0x0C31)} << false << QString() << 2 << false << 2 << 0;
    QTest::newRow("list unavailable on first search")
        << Collections{} << false << QString() << -1 << false << -1 << 0;
    QTest::newRow("only unrelated devices")
        << Collections{tlc("/dev/hidraw0", kKeyboardVid, kKeyboardPid, 0x0001, 0x0006),
                       tlc("/dev/hidraw1", kKeyboardVid, kKeyboardPid)}
        << true << QString() << 0 << false << 0 << 2;
    QTest::newRow("right vendor, wrong product only")
        << Collections{tlc("/dev/hidraw0", 0xF0CA, 0x0C3F)} << true << QString() << 1 << false << 1 << 1;
    // The type goes from -1 to 3 at the first node, stays through the unrelated one and ends as 1
    // at the third, hence three probes.
    QTest::newRow("other collection first: its type, then the search goes on")
        << Collections{tlc("/dev/hidraw0", 0xF0CA, 0x0C33, 0x000D, 0x0004), tlc("/dev/hidraw1", kKeyboardVid, kKeyboardPid),
                       tlc("/dev/hidraw2", 0xF0CA, 0x0C31)}
        << true << QString() << -1 << true << 1 << 3;
    // Probing the second node would overwrite 2 with 3, so both the type and the single probe show
    // that the search stopped.
    QTest::newRow("match ends the search")
        << Collections{tlc("/dev/hidraw0", 0xF0CA, 0x0C32), tlc("/dev/hidraw1", 0xF0CA, 0x0C33, 0x000D, 0x0004)}
        << true << QString() << -1 << true << 2 << 1;
    // The old type 1 is replaced by 3 even though the search fails, so callers have to check the
    // result before using the type. LoadModel::load resets it to 0 in that case.
    QTest::newRow("other collection only: not found, its type left behind")
        << Collections{tlc("/dev/hidraw0", kKeyboardVid, kKeyboardPid), tlc("/dev/hidraw1", 0xF0CA, 0x0C33, 0xFF00, 0x0002)}
        << true << QString() << 1 << false << 3 << 2;
    // The count is 2 because the failed query of the first node is counted as well.
    QTest::newRow("interface that cannot be queried is skipped")
        << Collections{tlc("/dev/hidraw0", 0xF0CA, 0x0C33), tlc("/dev/hidraw1", 0xF0CA, 0x0C31)}
        << true << QStringLiteral("/dev/hidraw0") << -1 << true << 1 << 2;
}

void TestControllerFinder::findController()
{
    QFETCH(Collections, collections);
    QFETCH(bool, listAvailable);
    QFETCH(QString, unqueryable);
    QFETCH(int, typeBefore);
    QFETCH(bool, found);
    QFETCH(int, typeAfter);
    QFETCH(int, probes);
    FakeHidEnumerator e;
    e.collections = collections;
    e.listAvailable = listAvailable;
    // An empty string in this column means that every node can be queried.
    if (!unqueryable.isEmpty())
        e.unqueryable.insert(unqueryable.toStdString());
    std::atomic<int> t{typeBefore};
    QCOMPARE(touchtune::findController(e, 0xFF00, 0x0001, t), found);
    QCOMPARE(t.load(), typeAfter);
    QCOMPARE(e.describeCalls, probes);
}

void TestControllerFinder::shouldReload_data()
{
    QTest::addColumn<HotplugEvent>("event");
    QTest::addColumn<int>("present");
    QTest::addColumn<bool>("reload");

    // Only a change against the current state reloads: an arrival when present is 0, or a removal
    // when it is 1. Repeated events are ignored.
    QTest::newRow("arrival while absent") << HotplugEvent::Arrival << 0 << true;
    QTest::newRow("arrival while present") << HotplugEvent::Arrival << 1 << false;
    QTest::newRow("removal while present") << HotplugEvent::Removal << 1 << true;
    QTest::newRow("removal while absent") << HotplugEvent::Removal << 0 << false;
    QTest::newRow("other while absent") << HotplugEvent::Other << 0 << false;
    QTest::newRow("other while present") << HotplugEvent::Other << 1 << false;
}

void TestControllerFinder::shouldReload()
{
    QFETCH(HotplugEvent, event);
    QFETCH(int, present);
    QFETCH(bool, reload);
    QCOMPARE(HotplugPolicy::shouldReload(event, present), reload);
    int reloads = 0;
    // The return value alone would not reveal a callback that is skipped or run twice, so the
    // counter must end at exactly 1 or 0.
    QCOMPARE(HotplugPolicy::handle(event, present, [&] { ++reloads; }), reload);
    QCOMPARE(reloads, reload ? 1 : 0);
}

void TestControllerFinder::udevAction_data()
{
    QTest::addColumn<QByteArray>("action");
    QTest::addColumn<HotplugEvent>("event");

    QTest::newRow("add") << QByteArray("add") << HotplugEvent::Arrival;
    QTest::newRow("remove") << QByteArray("remove") << HotplugEvent::Removal;
    QTest::newRow("change") << QByteArray("change") << HotplugEvent::Other;
    QTest::newRow("bind") << QByteArray("bind") << HotplugEvent::Other;
    // A default-constructed QByteArray is null, not merely empty, and the test relies on that to
    // stand for a missing action.
    QTest::newRow("none") << QByteArray() << HotplugEvent::Other;
}

void TestControllerFinder::udevAction()
{
    QFETCH(QByteArray, action);
    QFETCH(HotplugEvent, event);
    // constData() on a null QByteArray returns a pointer to an empty string, so nullptr has to be
    // passed explicitly to reach the missing-action case.
    QCOMPARE(HotplugPolicy::fromUdevAction(action.isNull() ? nullptr : action.constData()), event);
}

// This main creates a QCoreApplication, so the tests run without a display. The moc include after
// it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestControllerFinder)
#include "tst_controllerfinder.moc"
