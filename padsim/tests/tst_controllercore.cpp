// The controller model alone, driven report by report.
#include "CalibrationEncoder.h"
#include "CoreDriver.h"
#include "fwimage/ImageLayout.h"
#include "padsim_core/ControllerCore.h"
#include "padsim_core/DefaultImage.h"

#include <QtTest>

using namespace padsim;
using namespace padproto;

namespace {

// Sends protocol reports straight into a ControllerCore and checks the answers, the chip images
// and the state left behind. Tests build a CoreConfig, some adding a clock or a commit or store
// callback, and hand the core to a CoreDriver, which sends requests and gathers the answering
// reports into one Exchange. The core keeps state between requests: an announced write unit,
// collected command parts, a pending answer, armed faults and a busy period. The order of sends
// within a test therefore matters, while each test function starts from a core of its own.
struct FakeClock
{
    std::uint64_t us = 1000000;
};

// The clock is captured by pointer, so it must outlive the core built from this config. With a
// null clock, clockUs keeps whatever CoreConfig sets by default.
CoreConfig config(int type, FakeClock *clock = nullptr)
{
    CoreConfig c;
    c.type = type;
    if (clock)
        c.clockUs = [clock] { return clock->us; };
    return c;
}

// Consecutive bytes differ by 7, modulo 256. The i >> 8 term shifts each further run of 256 bytes
// by one, so data misplaced by 256 is noticed: with seed 3, byte 0 is 3 and byte 256 is 4.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed)
{
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = std::uint8_t(seed + i * 7 + (i >> 8));
    return v;
}

// The caller must keep at + n within the vector. Nothing is checked or clipped here.
std::vector<std::uint8_t> slice(const std::vector<std::uint8_t> &v, std::size_t at, std::size_t n)
{
    return std::vector<std::uint8_t>(v.begin() + long(at), v.begin() + long(at + n));
}

} // namespace

class TestControllerCore : public QObject
{
    Q_OBJECT

private slots:
    void identity_data();
    void identity();
    void defaultImageParameterBlock();
    void readAddressing_data();
    void readAddressing();
    void slavesHoldTheirOwnImages();
    void readSpreadsOverReports();
    void romWriteCommitsWholeUnit();
    void romWriteRejectsOutOfOrderAndKeepsImage();
    void romWriteErrors_data();
    void romWriteErrors();
    void failedCommitLeavesMemory();
    void waitReadyAfterFinish();
    void readFaults();
    void writeFaults();
    void sizeFaults();
    void calibrationCommandStoredAndAcknowledged();
    void calibrationRejected();
    void calibrationPersistedBeforeItCounts_data();
    void calibrationPersistedBeforeItCounts();
    void unknownCommandNotAcknowledged();
    void malformedReports_data();
    void malformedReports();
    void abandonedMultiReportRequest();
    void resetAndPowerCycle();
    void touchDelivery();
};

void TestControllerCore::identity_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("chips");
    QTest::addColumn<int>("product");
    QTest::newRow("type 1") << 1 << 1 << 0x0C31;
    QTest::newRow("type 2") << 2 << 2 << 0x0C32;
    QTest::newRow("type 3") << 3 << 5 << 0x0C33;
}

void TestControllerCore::identity()
{
    QFETCH(int, type);
    QFETCH(int, chips);
    QFETCH(int, product);
    ControllerCore core(config(type));
    CoreDriver d(core);
    const Exchange e = d.send(kIdentify);
    QCOMPARE(e.status, kOk);
    QCOMPARE(e.reports.size(), std::size_t(1));
    // Guards the fixed indices below, which would otherwise read past a short payload. A longer
    // payload is accepted.
    QVERIFY(e.payload.size() >= 19);
    QCOMPARE(int(e.payload[0]), type);
    QCOMPARE(int(e.payload[1]), chips);
    QCOMPARE(int(getU16(&e.payload[2])), 0xF0CA);
    QCOMPARE(int(getU16(&e.payload[4])), product);
    // The unit and block sizes tell the host how to split a write: 4096 / 52 rounds up to 79
    // blocks. sizeFaults() zeroes these same two fields.
    QCOMPARE(getU32(&e.payload[6]), 4096u);
    QCOMPARE(int(e.payload[10]), 52);
    QCOMPARE(int(getU16(&e.payload[15])), int(DefaultImageValues::kFirmwareVersion));
    QCOMPARE(core.chipCount(), chips);
}

void TestControllerCore::defaultImageParameterBlock()
{
    using namespace fwimage;
    const auto m = defaultImage(0);
    const auto s = defaultImage(1);
    QCOMPARE(m.size(), kImageSize);
    for (const auto *img : {&m, &s}) {
        for (std::uint32_t rec : kOptionRecords)
            QCOMPARE((*img)[rec], kOptionMarker);
        QCOMPARE(int((*img)[kTxCount]), 40);
        // The touch point count is stored high byte first, so 10 is the bytes 0 and 10. The
        // firmware version below is stored low byte first.
        QCOMPARE(((*img)[kTouchPoints] << 8) | (*img)[kTouchPoints + 1], 10);
        const int fw = (*img)[kFirmwareVersion] | ((*img)[kFirmwareVersion + 1] << 8);
        QVERIFY(fw >= 1 && fw <= 4000);
        QVERIFY((*img)[kLayoutTagChar] >= 'A' && (*img)[kLayoutTagChar] <= 'Z');
        const int t = (*img)[kThresholdOffsets[0]];
        QVERIFY(t >= 6 && t <= 30);
        // The derived bytes follow the threshold.
        QCOMPARE(int((*img)[kThresholdOffsets[1]]), int(t * 0.6));
        QCOMPARE(int((*img)[kThresholdOffsets[2]]), int(t * 2.5));
        QCOMPARE(int((*img)[kThresholdOffsets[3]]), int(t * 1.25));
        // This one derives from the already truncated 2.5 product. For t = 9, 22.5 becomes 22 and
        // 22 * 1.3 gives 28, whereas 22.5 * 1.3 would give 29.
        QCOMPARE(int((*img)[kThresholdOffsets[4]]), int(int(t * 2.5) * 1.3));
        QCOMPARE(int((*img)[kSwapFlag]), 0);
    }
    // Chip-specific bytes differ between master and slave.
    QVERIFY(m[kValue8] != s[kValue8]);
    QVERIFY(m[kValue9] != s[kValue9]);
    // Same image on every call: tests and dumps can compare.
    QVERIFY(defaultImage(0) == m);
    // Not a blank image outside the parameter block.
    QVERIFY(m[0x100] != m[0x101] || m[0x101] != m[0x102]);
}

// Reads take an address with a base in its top bits: 0xA0000000 counts bytes and 0x50000000 counts
// four-byte words. Chip 0xFFFF is the master and slaves are numbered from 5. A read that starts
// inside the 64 KiB image is cut at the end and succeeds, while one that starts outside is
// refused.
void TestControllerCore::readAddressing_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("chip");
    QTest::addColumn<quint32>("address");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("offset");   // where the delivered bytes come from
    QTest::addColumn<int>("delivered");

    QTest::newRow("byte address") << 1 << 0xFFFF << 0xA000C000u << 640 << int(kOk) << 0xC000 << 640;
    QTest::newRow("byte address, odd") << 1 << 0xFFFF << 0xA000C003u << 5 << int(kOk) << 0xC003 << 5;
    // Word 0x3000 * 4 is byte 0xC000, so this must deliver the same bytes as the first row.
    QTest::newRow("word address") << 1 << 0xFFFF << 0x50003000u << 640 << int(kOk) << 0xC000 << 640;
    // 0x0F000001 * 4 is 0x3C000004. Cut to 16 bits it would be 4, a valid offset, so the range
    // check has to see the full value.
    QTest::newRow("word address, far") << 1 << 0xFFFF << 0x5F000001u << 16 << int(kBadAddress) << 0 << 0;
    QTest::newRow("word address 1") << 1 << 0xFFFF << 0x50000001u << 8 << int(kOk) << 4 << 8;
    // Only 0x10000 - 0xFF00 = 256 of the 640 bytes exist. The status stays kOk, so a host has to
    // look at the length it received.
    QTest::newRow("crossing the end") << 1 << 0xFFFF << 0xA000FF00u << 640 << int(kOk) << 0xFF00 << 256;
    QTest::newRow("last byte") << 1 << 0xFFFF << 0xA000FFFFu << 4 << int(kOk) << 0xFFFF << 1;
    QTest::newRow("past the end") << 1 << 0xFFFF << 0xA0010000u << 4 << int(kBadAddress) << 0 << 0;
    // 0x4000 * 4 is 0x10000, the first byte past the end.
    QTest::newRow("word past the end") << 1 << 0xFFFF << 0x50004000u << 4 << int(kBadAddress) << 0 << 0;
    QTest::newRow("below the read base") << 1 << 0xFFFF << 0x0000C000u << 4 << int(kBadAddress) << 0 << 0;
    QTest::newRow("too long") << 1 << 0xFFFF << 0xA0000000u << 641 << int(kBadCommand) << 0 << 0;
    // A length of zero is a valid request that delivers nothing.
    QTest::newRow("empty") << 1 << 0xFFFF << 0xA0000000u << 0 << int(kOk) << 0 << 0;
    QTest::newRow("absent slave, type 1") << 1 << 5 << 0xA000C000u << 4 << int(kBadAddress) << 0 << 0;
    QTest::newRow("second slave, type 2") << 2 << 6 << 0xA000C000u << 4 << int(kBadAddress) << 0 << 0;
    // Type 3 has four slaves, chips 5 to 8. Chips 4 and 9 lie just outside that range, and 0 is
    // not another name for the master.
    QTest::newRow("chip 4") << 3 << 4 << 0xA000C000u << 4 << int(kBadAddress) << 0 << 0;
    QTest::newRow("chip 9") << 3 << 9 << 0xA000C000u << 4 << int(kBadAddress) << 0 << 0;
    QTest::newRow("chip 0") << 3 << 0 << 0xA000C000u << 4 << int(kBadAddress) << 0 << 0;
}

void TestControllerCore::readAddressing()
{
    QFETCH(int, type);
    QFETCH(int, chip);
    QFETCH(quint32, address);
    QFETCH(int, length);
    QFETCH(int, status);
    QFETCH(int, offset);
    QFETCH(int, delivered);
    ControllerCore core(config(type));
    CoreDriver d(core);
    const Exchange e = d.read(std::uint16_t(chip), address, std::uint16_t(length));
    QCOMPARE(int(e.status), status);
    // Refused rows carry zeros in the offset and delivered columns, so there is nothing further to
    // compare.
    if (status != kOk) {
        QCOMPARE(e.payload.size(), std::size_t(0));
        return;
    }
    QCOMPARE(int(e.payload.size()), delivered);
    // Comparing with image 0 is enough because the rows that succeed all read from the master.
    QVERIFY(e.payload == slice(core.image(0), std::size_t(offset), std::size_t(delivered)));
}

void TestControllerCore::slavesHoldTheirOwnImages()
{
    CoreConfig c = config(3);
    // Each image is filled with a value of its own, so a single byte tells which chip answered.
    // Slave 2, for example, is chip 7, uses image 3 and must return 0x13.
    for (int chip = 0; chip < 5; ++chip)
        c.images.push_back(std::vector<std::uint8_t>(fwimage::kImageSize, std::uint8_t(0x10 + chip)));
    ControllerCore core(c);
    CoreDriver d(core);
    QCOMPARE(int(d.read(0xFFFF, 0xA0001234, 4).payload.at(0)), 0x10);
    for (int slave = 0; slave < 4; ++slave) {
        const Exchange e = d.read(std::uint16_t(5 + slave), 0xA0001234, 4);
        QCOMPARE(e.status, kOk);
        QCOMPARE(int(e.payload.at(0)), 0x11 + slave);
    }
}

void TestControllerCore::readSpreadsOverReports()
{
    ControllerCore core(config(1));
    std::vector<Report> out;
    // A read request is chip, address and length, at offsets 0, 2 and 6.
    std::uint8_t p[8];
    putU16(p, 0xFFFF);
    putU32(p + 2, 0xA0000000);
    putU16(p + 6, 640);
    core.handle(makeReport(kRead, 0x42, 0, p, sizeof p), out);
    // 640 bytes in 60-byte payloads: 10 full reports and one of 40.
    QCOMPARE(out.size(), std::size_t(11));
    std::vector<std::uint8_t> all;
    for (std::size_t i = 0; i < out.size(); ++i) {
        QCOMPARE(command(out[i]), std::uint8_t(kRead));
        // Every part repeats the request's sequence number, and the flag for more parts is clear
        // on the last one alone. A host needs both to reassemble the answer.
        QCOMPARE(int(sequence(out[i])), 0x42);
        QCOMPARE(status(out[i]), kOk);
        QCOMPARE(hasMore(out[i]), i + 1 < out.size());
        QCOMPARE(payloadLength(out[i]), i + 1 < out.size() ? std::size_t(60) : std::size_t(40));
        all.insert(all.end(), payload(out[i]), payload(out[i]) + payloadLength(out[i]));
    }
    QVERIFY(all == slice(core.image(0), 0, 640));

    // A 12288-byte region in 640-byte requests: 20 requests, the last short.
    CoreDriver d(core);
    std::vector<std::uint8_t> region;
    int requests = 0;
    while (region.size() < 12288) {
        // Nineteen requests of 640 bytes cover 12160, so the twentieth asks for the remaining 128.
        const Exchange e = d.read(0xFFFF, std::uint32_t(0xA000C000 + region.size()),
                                  std::uint16_t(std::min<std::size_t>(640, 12288 - region.size())));
        QCOMPARE(e.status, kOk);
        region.insert(region.end(), e.payload.begin(), e.payload.end());
        ++requests;
    }
    QCOMPARE(requests, 20);
    QVERIFY(region == slice(core.image(0), 0xC000, 12288));
}

void TestControllerCore::romWriteCommitsWholeUnit()
{
    ControllerCore core(config(2));
    CoreDriver d(core);
    const auto unit = pattern(4096, 3);
    const auto slaveBefore = core.image(1);
    // 4096 bytes in 52-byte blocks: 79 blocks, the last of 40.
    QCOMPARE(d.info(0xFFFF, 0xC000, 79), kOk);
    for (std::uint16_t k = 0; k < 79; ++k) {
        // Blocks 0 to 77 carry 78 * 52 = 4056 bytes, which leaves 40 for block 78.
        const std::uint8_t len = k == 78 ? 40 : 52;
        QCOMPARE(d.data(k, unit.data() + k * 52, len), kOk);
        // Nothing lands before the finish.
        QCOMPARE(core.image(0)[0xC000], defaultImage(0)[0xC000]);
    }
    QCOMPARE(d.send(kRomWriteFinish).status, kOk);
    QVERIFY(slice(core.image(0), 0xC000, 4096) == unit);
    QVERIFY(d.read(0xFFFF, 0xA000C000, 640).payload == slice(unit, 0, 640));
    QVERIFY(core.image(1) == slaveBefore);

    // A slave write reaches only that slave.
    const auto small = pattern(100, 9);
    // write() sends the info, the data blocks and the finish as one sequence.
    QCOMPARE(d.write(5, 0x100, small), kOk);
    QVERIFY(slice(core.image(1), 0x100, 100) == small);
    QVERIFY(slice(core.image(0), 0xC000, 4096) == unit);
    // Commits are counted per finished unit, not per block, so the 79-block write and the small
    // slave write make two.
    QCOMPARE(core.counters().commits, std::uint64_t(2));
}

void TestControllerCore::romWriteRejectsOutOfOrderAndKeepsImage()
{
    ControllerCore core(config(1));
    CoreDriver d(core);
    const auto before = core.image(0);
    // 520 bytes are exactly ten full blocks, matching the count announced below.
    const auto unit = pattern(520, 1);
    QCOMPARE(d.data(0, unit.data(), 52), kSequence); // data before info
    QCOMPARE(d.info(0xFFFF, 0x2000, 10), kOk);
    QCOMPARE(d.data(0, unit.data(), 52), kOk);
    QCOMPARE(d.data(2, unit.data() + 104, 52), kSequence); // skipped block 1
    QCOMPARE(d.data(0, unit.data(), 52), kSequence);       // repeated block 0
    // Finishing with blocks missing writes nothing at all.
    QCOMPARE(d.send(kRomWriteFinish).status, kSequence);
    QVERIFY(core.image(0) == before);
    QCOMPARE(d.send(kRomWriteFinish).status, kSequence); // no unit announced any more

    // The sequence restarted from the info goes through.
    QCOMPARE(d.write(0xFFFF, 0x2000, unit), kOk);
    QVERIFY(slice(core.image(0), 0x2000, 520) == unit);

    // A new info abandons the unit announced before it.
    QCOMPARE(d.info(0xFFFF, 0x3000, 2), kOk);
    QCOMPARE(d.data(0, unit.data(), 52), kOk);
    QCOMPARE(d.info(0xFFFF, 0x3000, 2), kOk);
    // Block 1 would be next if the earlier progress had survived. The second info starts again at
    // block 0, so block 1 is out of order.
    QCOMPARE(d.data(1, unit.data(), 52), kSequence);
}

void TestControllerCore::romWriteErrors_data()
{
    QTest::addColumn<int>("chip");
    QTest::addColumn<quint32>("offset");
    QTest::addColumn<int>("blocks");
    QTest::addColumn<int>("status");
    QTest::newRow("no blocks") << 0xFFFF << 0xC000u << 0 << int(kBadCommand);
    // 79 blocks can hold 4108 bytes, but the last may be short, so they still describe a 4096-byte
    // unit. With 80, the first 79 blocks alone would already exceed it.
    QTest::newRow("more than a unit") << 0xFFFF << 0xC000u << 80 << int(kBadCommand);
    QTest::newRow("a whole unit") << 0xFFFF << 0xC000u << 79 << int(kOk);
    QTest::newRow("absent chip") << 5 << 0xC000u << 1 << int(kBadAddress);
    // Writes take a plain offset into the image, not the based address that reads use.
    QTest::newRow("read address, not offset") << 0xFFFF << 0xA000C000u << 1 << int(kBadAddress);
    // 0xFFD0 + 52 is 65540, so the second block would start beyond the 65536-byte image.
    QTest::newRow("last block outside") << 0xFFFF << 0xFFD0u << 2 << int(kBadAddress);
    // 0xFFCB + 52 is 65535, so the second block has one byte inside. The info gives a block count
    // and no byte length, so this has to be accepted until the data shows how long the last block
    // is.
    QTest::newRow("last block partly inside") << 0xFFFF << 0xFFCBu << 2 << int(kOk);
}

void TestControllerCore::romWriteErrors()
{
    QFETCH(int, chip);
    QFETCH(quint32, offset);
    QFETCH(int, blocks);
    QFETCH(int, status);
    ControllerCore core(config(1));
    CoreDriver d(core);
    QCOMPARE(int(d.info(std::uint16_t(chip), offset, std::uint16_t(blocks))), status);
}

void TestControllerCore::failedCommitLeavesMemory()
{
    CoreConfig c = config(1);
    bool accept = false;
    // accept is captured by reference, so changing it later affects the callback already held by
    // the core.
    c.commit = [&accept](int, const std::vector<std::uint8_t> &) { return accept; };
    ControllerCore core(c);
    CoreDriver d(core);
    const auto before = core.image(0);
    const auto unit = pattern(200, 5);
    // The callback runs before the new bytes become visible. When it fails, the finish reports
    // kIoError and the image keeps its old content, so the host has to send the sequence again.
    QCOMPARE(d.write(0xFFFF, 0x4000, unit), kIoError);
    QVERIFY(core.image(0) == before);
    accept = true;
    QCOMPARE(d.write(0xFFFF, 0x4000, unit), kOk);
    QVERIFY(slice(core.image(0), 0x4000, 200) == unit);

    // A short block before the last would misplace the rest.
    QCOMPARE(d.info(0xFFFF, 0x4000, 3), kOk);
    QCOMPARE(d.data(0, unit.data(), 40), kBadCommand);
    QCOMPARE(d.data(0, unit.data(), 53), kBadCommand); // longer than a block
}

void TestControllerCore::waitReadyAfterFinish()
{
    FakeClock clock;
    CoreConfig c = config(1, &clock);
    // The busy period starts when a write finishes. Time moves here only when the test moves it,
    // which lets the checks hit both sides of the limit: busy at 4999 us, ready at 5000.
    c.busyUs = 5000;
    ControllerCore core(c);
    CoreDriver d(core);
    QCOMPARE(d.send(kWaitReady).status, kOk);
    QCOMPARE(d.write(0xFFFF, 0xC000, pattern(52, 0)), kOk);
    QCOMPARE(d.send(kWaitReady).status, kBusy);
    clock.us += 4999;
    QCOMPARE(d.send(kWaitReady).status, kBusy);
    clock.us += 1;
    QCOMPARE(d.send(kWaitReady).status, kOk);
}

void TestControllerCore::readFaults()
{
    ControllerCore core(config(1));
    CoreDriver d(core);
    // The count drops by one per failed read, so the third read succeeds without the fault being
    // cleared.
    core.faults().readFail = 2;
    QCOMPARE(d.read(0xFFFF, 0xA0000000, 640).status, kIoError);
    QCOMPARE(d.read(0xFFFF, 0xA0000000, 640).status, kIoError);
    QCOMPARE(d.read(0xFFFF, 0xA0000000, 640).status, kOk);

    core.faults().shortRead = 3;
    // The three lengths use up the three armed short reads. The remainder check also rules out an
    // empty answer, so a 4-byte read must return 1 to 3 bytes and a 3-byte read 1 or 2.
    for (int len : {640, 4, 3}) {
        const Exchange e = d.read(0xFFFF, 0xA0000000, std::uint16_t(len));
        QCOMPARE(e.status, kOk);
        QVERIFY(int(e.payload.size()) < len);
        QVERIFY(e.payload.size() % 4 != 0);
        QVERIFY(e.payload == slice(core.image(0), 0, e.payload.size()));
    }
    QCOMPARE(d.read(0xFFFF, 0xA0000000, 640).payload.size(), std::size_t(640));

    // A zero read reports success with no data, so the status alone does not reveal it.
    core.faults().zeroRead = 1;
    const Exchange z = d.read(0xFFFF, 0xA0000000, 640);
    QCOMPARE(z.status, kOk);
    QCOMPARE(z.payload.size(), std::size_t(0));
    QCOMPARE(d.read(0xFFFF, 0xA0000000, 640).payload.size(), std::size_t(640));
}

void TestControllerCore::writeFaults()
{
    FakeClock clock;
    ControllerCore core(config(1, &clock));
    CoreDriver d(core);
    const auto before = core.image(0);
    const auto unit = pattern(4096, 8);

    core.faults().infoRefuse = 1;
    QCOMPARE(d.info(0xFFFF, 0xC000, 79), kRefused);
    // A refused info announces no unit, so the first data block is already out of order.
    QCOMPARE(d.data(0, unit.data(), 52), kSequence);

    core.faults().blockFail = 5;
    QCOMPARE(d.write(0xFFFF, 0xC000, unit), kIoError);
    // The failed block discarded the unit, so the finish finds nothing to commit.
    QCOMPARE(d.send(kRomWriteFinish).status, kSequence);
    QVERIFY(core.image(0) == before); // the unit is lost as a whole
    // The block fault disarms itself after firing, and that is why the same write succeeds on the
    // next line.
    QCOMPARE(core.faults().blockFail, -1);
    QCOMPARE(d.write(0xFFFF, 0xC000, unit), kOk);

    core.faults().neverReady = true;
    // Moves well past any busy time left by the write above. The first answer below can then be
    // busy only because of the fault, and clearing it gives ready at once.
    clock.us += 10000000;
    QCOMPARE(d.send(kWaitReady).status, kBusy);
    core.faults().neverReady = false;
    QCOMPARE(d.send(kWaitReady).status, kOk);
}

void TestControllerCore::sizeFaults()
{
    ControllerCore core(config(1));
    CoreDriver d(core);
    // Each switch zeroes its own field and must leave the other size intact.
    core.faults().unitZero = true;
    Exchange e = d.send(kIdentify);
    QCOMPARE(getU32(&e.payload[6]), 0u);
    QCOMPARE(int(e.payload[10]), 52);
    core.faults().unitZero = false;
    core.faults().blockZero = true;
    e = d.send(kIdentify);
    QCOMPARE(getU32(&e.payload[6]), 4096u);
    QCOMPARE(int(e.payload[10]), 0);
}

namespace {

// The command takes 64 bytes, more than the 60 a report can carry, so sending it takes two
// reports.
std::vector<std::uint8_t> commandBytes(const Calibration &c)
{
    std::vector<std::uint8_t> cmd(64);
    buildCalibrationCommand(c, cmd.data());
    return cmd;
}

} // namespace

void TestControllerCore::calibrationCommandStoredAndAcknowledged()
{
    ControllerCore core(config(1));
    CoreDriver d(core);
    QCOMPARE(d.send(kCmdRead).status, kSequence); // nothing to answer yet
    QVERIFY(!core.calibration());

    Calibration c{1.02, -0.01, -39.99, 0.003, 0.98, 12.5, 0.0001, -0.0001, 2};
    const Exchange w = d.send(kCmdWrite, commandBytes(c));
    QCOMPARE(w.reports.size(), std::size_t(1)); // one answer for the two request reports
    QCOMPARE(w.status, kOk);
    const Exchange r = d.send(kCmdRead);
    QCOMPARE(r.status, kOk);
    QCOMPARE(r.reports.size(), std::size_t(2));
    QCOMPARE(r.payload.size(), std::size_t(64));
    QCOMPARE(int(r.payload[4]), 0xEF);
    QVERIFY(core.calibration());
    const Calibration &s = *core.calibration();
    // The values have been through the command's encoding, so they match within a tolerance and
    // not exactly. r1 and r2 are as small as 0.0001, where an error of 2e-5 would be a fifth of
    // the value, hence their tighter bound.
    QVERIFY(qAbs(s.ax - c.ax) < 2e-5 && qAbs(s.bx - c.bx) < 2e-5 && qAbs(s.dx - c.dx) < 2e-5);
    QVERIFY(qAbs(s.ay - c.ay) < 2e-5 && qAbs(s.by - c.by) < 2e-5 && qAbs(s.dy - c.dy) < 2e-5);
    QVERIFY(qAbs(s.r1 - c.r1) < 1e-8 && qAbs(s.r2 - c.r2) < 1e-8);
    QCOMPARE(s.model, 2);
    QCOMPARE(d.send(kCmdRead).status, kSequence); // the answer is given once
}

void TestControllerCore::calibrationRejected()
{
    ControllerCore core(config(1));
    CoreDriver d(core);
    core.faults().caliReject = true;
    // The write reports kOk even though the calibration is refused. A host learns of the refusal
    // only from the answer it fetches with kCmdRead.
    QCOMPARE(d.send(kCmdWrite, commandBytes(Calibration{2, 0, 0, 0, 2, 0, 0, 0, 2})).status, kOk);
    const Exchange r = d.send(kCmdRead);
    QCOMPARE(r.payload.size(), std::size_t(64));
    QVERIFY(r.payload[4] != 0xEF && r.payload[5] != 0xBE);
    QVERIFY(!core.calibration());
}

void TestControllerCore::calibrationPersistedBeforeItCounts_data()
{
    QTest::addColumn<bool>("stored"); // what the store answers
    QTest::newRow("stored") << true;
    QTest::newRow("store fails") << false;
}

// The calibration reaches flash through the callback, once per accepted
// command; one that could not be stored is neither used nor acknowledged.
void TestControllerCore::calibrationPersistedBeforeItCounts()
{
    QFETCH(bool, stored);
    CoreConfig cfg = config(1);
    std::vector<Calibration> persisted;
    cfg.storeCalibration = [&](const Calibration &c) {
        persisted.push_back(c);
        return stored;
    };
    ControllerCore core(cfg);
    const Calibration old{1, 0, 0, 0, 1, 0, 0, 0, 2};
    // Setting a calibration directly does not call the store callback, as the empty list below
    // confirms.
    core.setCalibration(old);
    CoreDriver d(core);

    // Refused and unknown commands store nothing.
    core.faults().caliReject = true;
    QCOMPARE(d.send(kCmdWrite, commandBytes(Calibration{2, 0, 0, 0, 2, 0, 0, 0, 2})).status, kOk);
    core.faults().caliReject = false;
    auto unknown = commandBytes(Calibration{});
    unknown[18] = 0xFC;
    QCOMPARE(d.send(kCmdWrite, unknown).status, kOk);
    QVERIFY(persisted.empty());

    const Calibration c{1.5, 0, -10, 0, 0.5, 20, 0, 0, 2};
    QCOMPARE(d.send(kCmdWrite, commandBytes(c)).status, kOk);
    QCOMPARE(persisted.size(), std::size_t(1));
    QVERIFY(qAbs(persisted[0].ax - 1.5) < 2e-5 && qAbs(persisted[0].dy - 20) < 2e-5);
    // The acknowledgement byte appears exactly when the store succeeded, although the write
    // returned kOk in both cases.
    QCOMPARE(int(d.send(kCmdRead).payload.at(4)) == 0xEF, stored);
    QVERIFY(core.calibration());
    // When the store fails, the old calibration with ax = 1 stays in force.
    QCOMPARE(qAbs(core.calibration()->ax - (stored ? 1.5 : 1.0)) < 2e-5, true);
}

void TestControllerCore::unknownCommandNotAcknowledged()
{
    ControllerCore core(config(1));
    CoreDriver d(core);
    auto cmd = commandBytes(Calibration{});
    cmd[18] = 0xFC; // wrong group header
    QCOMPARE(d.send(kCmdWrite, cmd).status, kOk);
    // An unrecognised command still leaves an answer to fetch, with zero where the acknowledgement
    // byte would be.
    QCOMPARE(int(d.send(kCmdRead).payload.at(4)), 0);
    QVERIFY(!core.calibration());
    // A command of the wrong length is malformed.
    QCOMPARE(d.send(kCmdWrite, std::vector<std::uint8_t>(40)).status, kBadCommand);
}

void TestControllerCore::malformedReports_data()
{
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<int>("status");
    // Builds a 64-byte report from its leading bytes, in the order command, sequence, status,
    // payload length, payload. The rest stays zero.
    const auto rep = [](std::initializer_list<int> bytes) {
        QByteArray a(64, '\0');
        int i = 0;
        for (int b : bytes)
            a[i++] = char(b);
        return a;
    };
    QTest::newRow("unknown command") << rep({0x7F, 1, 0, 0}) << int(kBadCommand);
    QTest::newRow("command 0") << rep({0x00, 1, 0, 0}) << int(kBadCommand);
    // 64 bytes less the 4-byte header leave 60, so 61 is the first length that cannot fit.
    QTest::newRow("length past the report") << rep({kRead, 1, 0, 61}) << int(kBadCommand);
    QTest::newRow("length 255") << rep({kIdentify, 1, 0, 255}) << int(kBadCommand);
    QTest::newRow("read without arguments") << rep({kRead, 1, 0, 0}) << int(kBadCommand);
    // A read needs 8 argument bytes. With 7, the high byte of the length is missing, and it must
    // not be taken from the padding.
    QTest::newRow("read, short arguments") << rep({kRead, 1, 0, 7, 0xFF, 0xFF, 0, 0, 0, 0xA0, 4})
                                           << int(kBadCommand);
    QTest::newRow("info without arguments") << rep({kRomWriteInfo, 1, 0, 2, 0xFF, 0xFF}) << int(kBadCommand);
    // The four payload bytes are the block number, a length of 52 and a single data byte, so the
    // inner length runs past the payload.
    QTest::newRow("data, length past payload") << rep({kRomWriteData, 1, 0, 4, 0, 0, 52, 1}) << int(kBadCommand);
    QTest::newRow("data, zero length") << rep({kRomWriteData, 1, 0, 3, 0, 0, 0}) << int(kBadCommand);
    QTest::newRow("report-to-OS without switch") << rep({kReportToOS, 1, 0, 0}) << int(kBadCommand);
    // The status byte has no meaning in a request and must be ignored.
    QTest::newRow("identify with status set") << rep({kIdentify, 1, 9, 0}) << int(kOk);
}

void TestControllerCore::malformedReports()
{
    QFETCH(QByteArray, report);
    QFETCH(int, status);
    ControllerCore core(config(1));
    CoreDriver d(core);
    Report r;
    std::memcpy(r.data(), report.constData(), r.size());
    const Exchange e = d.raw(r);
    QVERIFY(!e.reports.empty());
    QCOMPARE(int(e.status), status);
    // Even a refusal repeats the sequence and command, so the host can match it to its request.
    QCOMPARE(sequence(e.reports.back()), sequence(r));
    QCOMPARE(command(e.reports.back()), command(r));
    // The controller still answers normally afterwards.
    QCOMPARE(d.read(0xFFFF, 0xA0000000, 4).status, kOk);
}

void TestControllerCore::abandonedMultiReportRequest()
{
    ControllerCore core(config(1));
    CoreDriver d(core);
    const auto cmd = commandBytes(Calibration{});
    std::vector<Report> out;
    // The last argument marks more parts to come, so the core collects these 60 bytes and stays
    // silent.
    core.handle(makeReport(kCmdWrite, 1, 0, cmd.data(), 60, true), out);
    QVERIFY(out.empty());
    // Another request in between abandons the half-sent command.
    QCOMPARE(d.read(0xFFFF, 0xA0000000, 4).status, kOk);
    // The 4 bytes that would have completed the command now stand alone and have the wrong length.
    QCOMPARE(d.raw(makeReport(kCmdWrite, 2, 0, cmd.data() + 60, 4)).status, kBadCommand);
    QVERIFY(!core.calibration());
    // Parts that add up to more than a command are refused.
    std::uint8_t junk[60] = {};
    core.handle(makeReport(kCmdWrite, 3, 0, junk, 60, true), out);
    core.handle(makeReport(kCmdWrite, 3, 0, junk, 60, true), out);
    QVERIFY(out.empty());
    // Two parts make 120 bytes and still get no answer. The third brings the total to 180 and is
    // refused at once, although it too announces more parts.
    core.handle(makeReport(kCmdWrite, 3, 0, junk, 60, true), out);
    QCOMPARE(out.size(), std::size_t(1));
    QCOMPARE(status(out[0]), kBadCommand);
}

void TestControllerCore::resetAndPowerCycle()
{
    ControllerCore core(config(1));
    CoreDriver d(core);
    QVERIFY(!core.takeResetRequest());
    // The reset command is answered normally and just leaves a request behind. Taking the request
    // clears it, so the second take returns false.
    QCOMPARE(d.send(kReset).status, kOk);
    QVERIFY(core.takeResetRequest());
    QVERIFY(!core.takeResetRequest());
    // A power cycle forgets an announced unit and the pending answer.
    QCOMPARE(d.info(0xFFFF, 0xC000, 1), kOk);
    // The calibration takes effect at the write. The power cycle therefore loses the unread answer
    // but not the calibration.
    QCOMPARE(d.send(kCmdWrite, commandBytes(Calibration{})).status, kOk);
    core.powerCycle();
    QCOMPARE(d.data(0, pattern(52, 0).data(), 52), kSequence);
    QCOMPARE(d.send(kCmdRead).status, kSequence);
    QVERIFY(core.calibration()); // the stored calibration survives
}

void TestControllerCore::touchDelivery()
{
    ControllerCore core(config(1));
    CoreDriver d(core);
    QVERIFY(core.touchDelivery());
    QCOMPARE(d.send(kReportToOS, {0}).status, kOk);
    QVERIFY(!core.touchDelivery());
    QCOMPARE(d.send(kReportToOS, {1}).status, kOk);
    QVERIFY(core.touchDelivery());
    // Switches delivery off again so that the power cycle has something to undo. The setting does
    // not survive it and returns to on.
    d.send(kReportToOS, {0});
    core.powerCycle();
    QVERIFY(core.touchDelivery());
}

// Generates a main() without an application object, so the tests cannot depend on an event loop.
QTEST_APPLESS_MAIN(TestControllerCore)
#include "tst_controllercore.moc"
