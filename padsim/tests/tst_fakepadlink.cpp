// The scripted fake and the emulator's controller model must agree: the
// same reads and ROM writes succeed or fail on both, read the same bytes
// and leave the same memory. Otherwise a unit test passes against a device
// that does not exist.
#include "CoreDriver.h"
#include "FakePadlink.h"
#include "padlink.h"
#include "padsim_core/ControllerCore.h"

#include <QtTest>

namespace {

constexpr std::uint16_t kMaster = 0xFFFF;
constexpr std::uint32_t kBase = 0xA0000000u;
// Passed to each call on the fake without opening a device first; the core side takes no handle.
constexpr int kHandle = 7;

// One scripted step, played by both runners. Write is shorthand for a whole unit and has to go
// through expand first, because neither runner sends anything for it.
struct Op
{
    enum Kind { Read, Info, Data, Finish, Write } kind;
    std::uint16_t chip = kMaster; // Read, Info, Write
    std::uint32_t a = 0;          // Read: address; Info, Write: offset; Data: index
    std::uint32_t b = 0;          // Info: blocks; Data: length; Write: byte count
};
using Ops = QVector<Op>;

Op read(std::uint32_t address, std::uint16_t chip = kMaster) { return {Op::Read, chip, address, 0}; }
Op info(std::uint32_t offset, std::uint32_t blocks, std::uint16_t chip = kMaster) { return {Op::Info, chip, offset, blocks}; }
Op data(std::uint32_t index, std::uint32_t length) { return {Op::Data, kMaster, index, length}; }
Op finish() { return {Op::Finish, kMaster, 0, 0}; }
Op write(std::uint32_t offset, std::uint32_t bytes, std::uint16_t chip = kMaster) { return {Op::Write, chip, offset, bytes}; }

std::vector<std::uint8_t> pattern(std::size_t n, std::uint32_t seed)
{
    std::vector<std::uint8_t> v(n);
    // The i >> 8 term keeps the pattern from repeating every 256 bytes: with seed 1, byte 0 is 31
    // and byte 256 is 32, so data that lands 256 bytes off shows up.
    for (std::size_t i = 0; i < n; ++i)
        v[i] = std::uint8_t(seed * 31 + i * 7 + (i >> 8));
    return v;
}

// What one step did: success, and the bytes a read delivered.
struct Outcome
{
    bool ok;
    std::vector<std::uint8_t> bytes;
    // A failed read keeps its bytes empty, so two failures are equal even if their error codes
    // differ; the runners have already reduced the codes to ok.
    bool operator==(const Outcome &o) const { return ok == o.ok && bytes == o.bytes; }
};

// Prints sizes and not contents, such as "ok/640 fail/0". If both lines look alike after a
// mismatch, the bytes themselves differ.
QString describe(const std::vector<Outcome> &v)
{
    QStringList s;
    for (const Outcome &o : v)
        s << QStringLiteral("%1/%2").arg(o.ok ? "ok" : "fail").arg(o.bytes.size());
    return s.join(' ');
}

// Write ops expanded into the info / data / finish steps a host sends.
Ops expand(const Ops &ops, std::uint8_t block)
{
    Ops out;
    for (const Op &op : ops) {
        if (op.kind != Op::Write) {
            out << op;
            continue;
        }
        // Rounds up so that a partial last block counts: 4096 bytes in blocks of 52 give 79, the
        // last with 40 bytes, and 100 bytes give 2, with 52 and 48.
        const std::uint32_t blocks = (op.b + block - 1) / block;
        out << info(op.a, blocks, op.chip);
        for (std::uint32_t k = 0; k < blocks; ++k)
            out << data(k, std::min<std::uint32_t>(block, op.b - k * block));
        out << finish();
    }
    return out;
}

std::vector<Outcome> runOnFake(const Ops &ops)
{
    std::vector<Outcome> got;
    for (const Op &op : ops) {
        Outcome o{false, {}};
        switch (op.kind) {
        case Op::Read: {
            // IO_ReadData has no chip parameter, so the chip is selected before each Read and
            // Info. Data and Finish name no chip on either side.
            IO_SetChipIndex(op.chip);
            std::uint8_t buf[PADLINK_READ_CHUNK];
            std::uint32_t n = 0;
            o.ok = IO_ReadData(kHandle, op.a, buf, &n) == 0;
            if (o.ok)
                o.bytes.assign(buf, buf + n);
            break;
        }
        case Op::Info:
            IO_SetChipIndex(op.chip);
            o.ok = IO_RomWriteInfo(kHandle, op.a, std::uint16_t(op.b), 1) == 0;
            break;
        case Op::Data: {
            // The block index is the seed, so blocks stored in the wrong place leave different
            // memory. runOnCore builds the same bytes.
            const auto bytes = pattern(op.b, op.a);
            o.ok = IO_RomWriteData(kHandle, bytes.data(), std::uint8_t(op.b), std::uint16_t(op.a)) == 0;
            break;
        }
        case Op::Finish:
            o.ok = IO_RomWriteDataFinish_Kite(kHandle) == 0;
            break;
        case Op::Write:
            break;
        }
        got.push_back(o);
    }
    return got;
}

std::vector<Outcome> runOnCore(CoreDriver &driver, const Ops &ops)
{
    std::vector<Outcome> got;
    for (const Op &op : ops) {
        Outcome o{false, {}};
        switch (op.kind) {
        case Op::Read: {
            // IO_ReadData takes no length, so the core is asked for a full chunk to make the two
            // reads comparable.
            const Exchange e = driver.read(op.chip, op.a, PADLINK_READ_CHUNK);
            o.ok = e.status == padproto::kOk;
            if (o.ok)
                o.bytes = e.payload;
            break;
        }
        case Op::Info:
            o.ok = driver.info(op.chip, op.a, std::uint16_t(op.b)) == padproto::kOk;
            break;
        case Op::Data: {
            const auto bytes = pattern(op.b, op.a);
            o.ok = driver.data(std::uint16_t(op.a), bytes.data(), std::uint8_t(op.b)) == padproto::kOk;
            break;
        }
        case Op::Finish:
            o.ok = driver.send(padproto::kRomWriteFinish).status == padproto::kOk;
            break;
        case Op::Write:
            break;
        }
        got.push_back(o);
    }
    return got;
}

} // namespace

// Lets QTest carry Ops in a data column. It specialises a Qt template, so it has to stand outside
// the unnamed namespace.
Q_DECLARE_METATYPE(Ops)

class TestFakePadlink : public QObject
{
    Q_OBJECT

private slots:
    void agreesWithTheEmulator_data();
    void agreesWithTheEmulator();
};

void TestFakePadlink::agreesWithTheEmulator_data()
{
    // The rows hold no expected results: the test only demands that both sides agree on each step
    // and on the memory left behind.
    QTest::addColumn<Ops>("ops");

    QTest::newRow("byte read at the base") << Ops{read(kBase)};
    QTest::newRow("byte read in the parameter block") << Ops{read(kBase + 0xC123)};
    // 256 bytes remain from the first address and one from the second, both less than a chunk.
    QTest::newRow("read up to the end") << Ops{read(kBase + 0xFF00), read(kBase + 0xFFFF)};
    QTest::newRow("read past the end") << Ops{read(kBase + 0x10000), read(0xAFFFFFFFu)};
    QTest::newRow("read below the base") << Ops{read(0x00001000), read(0x9FFFFFFFu)};
    // Word addresses count in units of four bytes: 0x3000 is byte offset 0xC000, and 0x3FFF is the
    // last word, at 0xFFFC.
    QTest::newRow("word address") << Ops{read(0x50000000), read(0x50003000), read(0x50003FFF)};
    QTest::newRow("word address past the end") << Ops{read(0x50004000), read(0x5FFFFFFFu)};
    QTest::newRow("slave chips") << Ops{read(kBase + 0xC000, 5), read(0x50003000, 8)};
    // The second read starts 64 bytes before the end of the written unit and runs on into
    // untouched memory.
    QTest::newRow("write one unit, read it back")
        << Ops{write(0xC000, 4096), read(kBase + 0xC000), read(kBase + 0xCFC0)};
    QTest::newRow("write a slave") << Ops{write(0xC000, 100, 7), read(kBase + 0xC000, 7), read(kBase + 0xC000)};
    // 0xFFCC + 52 is exactly 0x10000, so this block ends with the image.
    QTest::newRow("write the last bytes") << Ops{write(0xFFCC, 52), read(kBase + 0xFFC0)};
    QTest::newRow("write past the end") << Ops{info(0xFFF0, 2), data(0, 52), info(0xFFF0, 1), data(0, 52)};
    QTest::newRow("block count zero or above a unit") << Ops{info(0xC000, 0), info(0xC000, 80), info(0xC000, 79)};
    QTest::newRow("block out of order") << Ops{info(0xC000, 3), data(1, 52), data(0, 52), data(2, 10), finish()};
    QTest::newRow("block index past the count") << Ops{info(0xC000, 1), data(0, 52), data(1, 52), finish()};
    QTest::newRow("short block before the last") << Ops{info(0xC000, 2), data(0, 10), data(0, 52), data(1, 60)};
    QTest::newRow("empty block") << Ops{info(0xC000, 1), data(0, 0)};
    QTest::newRow("finish with a block missing")
        << Ops{info(0xC000, 2), data(0, 52), finish(), data(1, 52), finish(), read(kBase + 0xC000)};
    QTest::newRow("finish without announcement") << Ops{finish(), data(0, 52)};
    // The second announcement has a single block, so data(1) belongs only to the dropped one. The
    // two reads show where data(0) went.
    QTest::newRow("a new announcement drops the old one")
        << Ops{info(0xC000, 2), data(0, 52), info(0xD000, 1), data(1, 52), data(0, 52), finish(),
               read(kBase + 0xC000), read(kBase + 0xD000)};
}

void TestFakePadlink::agreesWithTheEmulator()
{
    QFETCH(Ops, ops);
    // The rows spell out lengths such as 52 and 60 around this size, so expand, the core and the
    // fake all have to use it.
    constexpr std::uint8_t kBlock = 52;
    const Ops steps = expand(ops, kBlock);

    // Both start from the same five images (a type-3 controller).
    padsim::CoreConfig config;
    config.type = 3;
    config.busyUs = 0;
    config.blockSize = kBlock;
    // The fake is shared by all rows, so it is reset before its block size and memories are set.
    fakepad::reset();
    fakepad::fake().blockSize = kBlock;
    // Position in this array is the image number in the core, so the master is image 0 and chip 7
    // is image 3. The comparison at the end relies on the same order.
    const std::uint16_t indexOf[5] = {kMaster, 5, 6, 7, 8};
    for (int chip = 0; chip < 5; ++chip) {
        config.images.push_back(pattern(0x10000, std::uint32_t(chip + 1)));
        fakepad::fake().memory(indexOf[chip]) = config.images.back();
    }
    padsim::ControllerCore core(config);
    CoreDriver driver(core);

    const std::vector<Outcome> onFake = runOnFake(steps);
    const std::vector<Outcome> onCore = runOnCore(driver, steps);
    QVERIFY2(onFake == onCore, qPrintable("fake: " + describe(onFake) + "\ncore: " + describe(onCore)));
    // Catches a write to the wrong place or chip that no read in the row would have shown.
    for (int chip = 0; chip < 5; ++chip)
        QVERIFY2(fakepad::fake().memory(indexOf[chip]) == core.image(chip), qPrintable(QString::number(chip)));
}

QTEST_APPLESS_MAIN(TestFakePadlink)
#include "tst_fakepadlink.moc"
