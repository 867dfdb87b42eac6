// The protocol layer against a scripted controller: silence, late and stray
// answers, vanishing peers, argument checks and the C boundary.
#include "FakeController.h"
#include "identity.h"
#include "padlink.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <thread>
#include <QFileInfo>
#include <QtTest>

using namespace padproto;

// Defined in header_in_c.c, which is built as C, so it needs C linkage here to be found when
// linking.
extern "C" int padlink_c_version_build(void);

namespace {

// Generous bound for "did not hang": several times the exchange timeout.
constexpr int kTimeoutMs = 1000;
constexpr int kHangBoundMs = 15000;
// The exchange timeout of the tests that wait for an answer never coming:
// they wait it out once or twice a row, so it is short, yet long enough for
// the identification at open on a busy machine.
constexpr int kSilenceTimeoutMs = 300;

// Handles opened while it lives use the short exchange timeout.
struct ShortExchangeTimeout
{
    ShortExchangeTimeout() { qputenv("PADLINK_TIMEOUT_MS", QByteArray::number(kSilenceTimeoutMs)); }
    // Puts back the value initTestCase() set, not whatever was there at construction.
    ~ShortExchangeTimeout() { qputenv("PADLINK_TIMEOUT_MS", QByteArray::number(kTimeoutMs)); }
};

// Travels through the test data table as an int, so the type need not be registered with Qt's
// meta-type system.
enum Op { ReadData, ReportToOS, CmdWrite, CmdRead, RomWriteInfo, RomWriteData, RomWriteFinish, WaitReady, Reset };

// Runs one operation; true when it reported success.
bool runOp(Op op, int h)
{
    // Zeroed because it is also what CmdWrite and RomWriteData send, not only where answers land.
    std::uint8_t buf[PADLINK_READ_CHUNK] = {};
    std::uint32_t count = 0;
    std::uint8_t len = 0;
    switch (op) {
    case ReadData:
        return IO_ReadData(h, 0xA0000000u, buf, &count) == 0;
    case ReportToOS:
        return IO_ReportToOS(h, 0, 0);
    case CmdWrite:
        return IO_CmdWrite(h, buf, PADLINK_CMD_SIZE);
    case CmdRead:
        return IO_CmdRead(h, 0, buf, &len);
    case RomWriteInfo:
        // 79 blocks are one 4096-byte unit in blocks of 52: 78 full ones make 4056 bytes and the
        // last carries the remaining 40.
        return IO_RomWriteInfo(h, 0xC000, 79, 1) == 0;
    case RomWriteData:
        return IO_RomWriteData(h, buf, 52, 0) == 0;
    case RomWriteFinish:
        return IO_RomWriteDataFinish_Kite(h) == 0;
    case WaitReady:
        return IO_WaitReady(h) == 0;
    case Reset:
        return IO_Reset(h) == 0;
    }
    // Reached only by a value outside the enum, since each case above returns.
    return false;
}

// Splits `size` fill bytes into kRead reports of up to 60 bytes, with kMore on all but the last:
// 640 bytes make ten reports of 60 and one of 40. A size above PADLINK_READ_CHUNK is allowed on
// purpose, to build answers that are too long.
std::vector<Report> readAnswer(std::uint8_t seq, std::uint8_t fill, std::size_t size = PADLINK_READ_CHUNK)
{
    std::vector<Report> out;
    std::vector<std::uint8_t> data(size, fill);
    std::size_t off = 0;
    // The body runs at least once, so a size of 0 still gives one empty report and the request is
    // answered.
    do {
        const std::size_t n = std::min(kPayloadMax, size - off);
        out.push_back(makeReport(kRead, seq, kOk, data.data() + off, n, off + n < size));
        off += n;
    } while (off < size);
    return out;
}

// Opens a handle on the fake; fails the test when it cannot.
#define OPEN_FAKE(fake, h)                                                                                   \
    QVERIFY((fake).start());                                                                                 \
    qputenv(padproto::kEmulatorVariable, QByteArray::fromStdString((fake).socketPath()));                             \
    const int h = IO_OpenDevice(0);                                                                          \
    QVERIFY2(h >= 0, "open failed");                                                                         \
    auto closer##h = qScopeGuard([h] { IO_CloseDevice(h); })

} // namespace

// Each test scripts a FakeController, points the library at its socket through the environment and
// checks both what the C calls return and which reports the fake logged. The environment, the chip
// index and the ROM-write sizes belong to the whole process, so a test that leaves a handle open
// or a setting changed can alter the result of the next one.
class TestPadlinkSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("PADLINK_TIMEOUT_MS", QByteArray::number(kTimeoutMs));
        // Replaces the default of 5000 ms, so that the "never ready" row ends soon while the "busy
        // three times" row still has room for its polls.
        qputenv("PADLINK_READY_TIMEOUT_MS", "300");
    }
    void cleanup()
    {
        // Runs after each test and each data row, failed ones included. A path left behind would
        // send the next open to a fake that is already destroyed, and a slave left selected would
        // change which chip the next test addresses.
        qunsetenv(padproto::kEmulatorVariable);
        IO_SetChipIndex(PADLINK_CHIP_MASTER);
    }

    void openFindsNothing_data()
    {
        QTest::addColumn<QByteArray>("emulator");
        QTest::newRow("socket path that does not exist") << QByteArray("/tmp/padlink-no-such.sock");
        // A Unix socket address on Linux has room for 108 bytes of path, so 200 cannot fit and
        // open has to fail without connecting anywhere.
        QTest::newRow("path longer than a socket address") << QByteArray(200, 'x');
        QTest::newRow("a plain file") << QByteArray("/etc/hostname");
    }
    void openFindsNothing()
    {
        QFETCH(QByteArray, emulator);
        qputenv(padproto::kEmulatorVariable, emulator);
        QCOMPARE(IO_OpenDevice(0), -1);
    }

    void openRejectsReserved()
    {
        FakeController fake([](const Report &r) { return FakeController::identify(r); });
        QVERIFY(fake.start());
        qputenv(padproto::kEmulatorVariable, QByteArray::fromStdString(fake.socketPath()));
        // The fake would answer the identify request, so the failure can come only from the
        // non-zero argument.
        QCOMPARE(IO_OpenDevice(1), -1);
    }

    void silentControllerFailsOpenInTime()
    {
        const ShortExchangeTimeout shortTimeout;
        FakeController fake([](const Report &) { return std::vector<Report>(); });
        QVERIFY(fake.start());
        qputenv(padproto::kEmulatorVariable, QByteArray::fromStdString(fake.socketPath()));
        QElapsedTimer t;
        t.start();
        QCOMPARE(IO_OpenDevice(0), -1);
        QVERIFY(t.elapsed() < kHangBoundMs);
        // A logged request shows that open did connect and ask, and failed for want of an answer
        // rather than for want of a socket.
        QVERIFY(!fake.requests().empty());
    }

    void everyOperationFailsWhenSilentOrGone_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<bool>("vanish");
        const std::pair<const char *, Op> ops[] = {
            {"read", ReadData},         {"report to os", ReportToOS},    {"cmd write", CmdWrite},
            {"cmd read", CmdRead},      {"rom write info", RomWriteInfo}, {"rom write data", RomWriteData},
            {"rom write finish", RomWriteFinish}, {"wait ready", WaitReady}, {"reset", Reset}};
        // Two rows for each operation: the fake either keeps the connection and says nothing, or
        // closes it on receiving the request.
        for (const auto &op : ops) {
            QTest::addRow("%s, silent", op.first) << int(op.second) << false;
            QTest::addRow("%s, unplugged", op.first) << int(op.second) << true;
        }
    }
    void everyOperationFailsWhenSilentOrGone()
    {
        QFETCH(int, op);
        QFETCH(bool, vanish);
        const ShortExchangeTimeout shortTimeout;
        // The handler needs the fake it is itself passed to, so it captures this pointer by
        // reference. It is set before OPEN_FAKE starts the server thread, hence before the handler
        // can run.
        FakeController *self = nullptr;
        FakeController fake([&self, vanish](const Report &r) {
            // Identify is answered in both variants, so that open succeeds and the operation under
            // test is the one that fails.
            if (command(r) == kIdentify)
                return FakeController::identify(r);
            if (vanish)
                self->dropConnection();
            return std::vector<Report>();
        });
        self = &fake;
        OPEN_FAKE(fake, h);
        QElapsedTimer t;
        t.start();
        QVERIFY(!runOp(Op(op), h));
        QVERIFY(t.elapsed() < kHangBoundMs);
        // A vanished controller stays failed on the same handle, at once.
        QVERIFY(!runOp(Op(op), h));
        // The handle stays open until it is released, whatever became of the controller. The guard
        // from OPEN_FAKE closes it a second time and ignores the error that gives.
        QCOMPARE(IO_CloseDevice(h), 0);
    }

    void strayAndLateAnswersAreDropped()
    {
        const ShortExchangeTimeout shortTimeout;
        // Both variables are touched only by the handler, which runs on the server thread, so they
        // need no lock.
        int reads = 0;
        std::uint8_t firstSeq = 0;
        FakeController fake([&](const Report &r) {
            if (command(r) == kIdentify)
                return FakeController::identify(r);
            if (command(r) != kRead)
                return FakeController::ack(r);
            if (++reads == 1) {
                firstSeq = sequence(r); // answered too late, below
                return std::vector<Report>();
            }
            // Both strays go out ahead of the real answer. The first has the right command under
            // an old number, the second the right number under another command, so matching on
            // only one of the two would accept one of them.
            std::vector<Report> out = readAnswer(firstSeq, 0x11);              // late answer to the first
            out.push_back(makeReport(kReportToOS, sequence(r), kOk));           // right number, other command
            const auto own = readAnswer(sequence(r), 0x22);
            out.insert(out.end(), own.begin(), own.end());
            return out;
        });
        OPEN_FAKE(fake, h);
        std::uint8_t buf[PADLINK_READ_CHUNK];
        std::uint32_t count = 0;
        QVERIFY(IO_ReadData(h, 0xA0000000u, buf, &count) != 0);
        // The timed-out read must also report 0 bytes, so a caller that looks only at the count
        // takes nothing from the buffer.
        QCOMPARE(count, 0u);
        QCOMPARE(IO_ReadData(h, 0xA0000000u, buf, &count), 0);
        QCOMPARE(count, std::uint32_t(PADLINK_READ_CHUNK));
        // The late answer is filled with 0x11, so 0x22 at both ends shows that the data came from
        // the second request's own answer.
        QCOMPARE(int(buf[0]), 0x22);
        QCOMPARE(int(buf[PADLINK_READ_CHUNK - 1]), 0x22);
    }

    void answersThatDoNotFit_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("expected");
        // 700 bytes make 12 reports, 60 bytes more than the caller's 640. The next row's 6000
        // bytes make 100 reports, and there the library is expected to give up with the no-answer
        // result instead.
        QTest::newRow("more than asked for") << 700 << int(kOk) << int(PADLINK_E_MALFORMED);
        QTest::newRow("endless kMore") << 6000 << int(kOk) << int(PADLINK_E_NO_ANSWER);
        // The status is subtracted from the base: bad address is -16 - 2 = -18, and the I/O error
        // below is -16 - 4 = -20.
        QTest::newRow("bad address status") << 0 << int(kBadAddress) << int(PADLINK_E_STATUS_BASE - kBadAddress);
        QTest::newRow("io error status") << 0 << int(kIoError) << int(PADLINK_E_STATUS_BASE - kIoError);
        // Fewer bytes than asked for is a success, as happens at the end of a chip's memory; the
        // count tells the caller.
        QTest::newRow("short read") << 100 << int(kOk) << 0;
    }
    void answersThatDoNotFit()
    {
        QFETCH(int, size);
        QFETCH(int, status);
        QFETCH(int, expected);
        FakeController fake([&](const Report &r) {
            if (command(r) == kIdentify)
                return FakeController::identify(r);
            // For these rows the size is unused, as the answer is a bare status.
            if (status != kOk)
                return FakeController::ack(r, std::uint8_t(status));
            return readAnswer(sequence(r), 0x5A, std::size_t(size));
        });
        OPEN_FAKE(fake, h);
        // The 16 bytes beyond the chunk are a guard area. They hold 0xEE while the answers are
        // filled with 0x5A, so a write past the end would show.
        std::uint8_t buf[PADLINK_READ_CHUNK + 16];
        std::memset(buf, 0xEE, sizeof buf);
        // Starts at a value no row expects, so the check for 0 below proves that a failing read
        // writes the count.
        std::uint32_t count = 99;
        QCOMPARE(IO_ReadData(h, 0xA0000000u, buf, &count), expected);
        QCOMPARE(count, expected == 0 ? std::uint32_t(size) : 0u);
        // Nothing lands past the 640 bytes the caller provides.
        QCOMPARE(int(buf[PADLINK_READ_CHUNK]), 0xEE);
    }

    void requestsCarryTheirFields()
    {
        FakeController fake([](const Report &r) {
            if (command(r) == kIdentify)
                return FakeController::identify(r);
            if (command(r) == kCmdRead) {
                std::uint8_t resp[64] = {};
                resp[4] = 0xEF;
                // The 64-byte response goes out as 60 + 4 under the request's number; the library
                // has to join the two parts and report a length of 64.
                std::vector<Report> out{makeReport(kCmdRead, sequence(r), kOk, resp, 60, true),
                                        makeReport(kCmdRead, sequence(r), kOk, resp + 60, 4)};
                return out;
            }
            if (command(r) == kRead)
                return readAnswer(sequence(r), 0, 640);
            return FakeController::ack(r);
        });
        OPEN_FAKE(fake, h);
        std::uint8_t cmd[PADLINK_CMD_SIZE];
        // Each byte holds its position plus one, so a byte that is moved or lost on the way can be
        // recognised.
        for (int i = 0; i < PADLINK_CMD_SIZE; ++i)
            cmd[i] = std::uint8_t(i + 1);
        QVERIFY(IO_CmdWrite(h, cmd, PADLINK_CMD_SIZE));
        std::uint8_t resp[PADLINK_CMD_SIZE];
        std::uint8_t len = 0;
        QVERIFY(IO_CmdRead(h, 0, resp, &len));
        QCOMPARE(int(len), PADLINK_CMD_SIZE);
        QCOMPARE(int(resp[4]), 0xEF);

        IO_SetChipIndex(6);
        std::uint8_t buf[PADLINK_READ_CHUNK];
        std::uint32_t count = 0;
        // An address whose top four bits are 5 counts in words, yet it is expected on the wire
        // unchanged. A single read asks for nothing ahead, which is why just one read request
        // appears in the log.
        QCOMPARE(IO_ReadData(h, 0x50001234u, buf, &count), 0);
        QCOMPARE(IO_RomWriteInfo(h, 0xC000, 79, 1), 0);
        std::uint8_t block[52];
        std::memset(block, 0xAB, sizeof block);
        // The last block of the unit announced above: index 78 of 79, with the 40 bytes left after
        // 78 blocks of 52.
        QCOMPARE(IO_RomWriteData(h, block, 40, 78), 0);

        const std::vector<Report> reqs = fake.requests();
        QCOMPARE(int(reqs.size()), 7); // identify, 2 x cmd write, cmd read, read, info, data
        // The command goes in two reports (60 + 4) under one sequence number.
        QCOMPARE(int(reqs[1][0]), kCmdWrite | kMore);
        QCOMPARE(int(reqs[2][0]), int(kCmdWrite));
        QCOMPARE(sequence(reqs[1]), sequence(reqs[2]));
        QCOMPARE(int(payloadLength(reqs[1])), 60);
        QCOMPARE(int(payloadLength(reqs[2])), 4);
        // Byte 63 of the command, value 64, is the last of the four that did not fit into the
        // first report.
        QCOMPARE(int(payload(reqs[2])[3]), 64);
        // A new message takes a new number, otherwise its answer could not be told from that of
        // the message before.
        QVERIFY(sequence(reqs[3]) != sequence(reqs[2]));
        // Read: chip, address, length.
        QCOMPARE(getU16(payload(reqs[4])), std::uint16_t(6));
        QCOMPARE(getU32(payload(reqs[4]) + 2), 0x50001234u);
        QCOMPARE(getU16(payload(reqs[4]) + 6), std::uint16_t(640));
        // Info: chip, offset, blocks, flag.
        QCOMPARE(getU16(payload(reqs[5])), std::uint16_t(6));
        QCOMPARE(getU32(payload(reqs[5]) + 2), 0xC000u);
        QCOMPARE(getU16(payload(reqs[5]) + 6), std::uint16_t(79));
        QCOMPARE(int(payload(reqs[5])[8]), 1);
        // Data: index, length, bytes.
        QCOMPARE(getU16(payload(reqs[6])), std::uint16_t(78));
        QCOMPARE(int(payload(reqs[6])[2]), 40);
        // Three header bytes and the 40 bytes of the block.
        QCOMPARE(int(payloadLength(reqs[6])), 43);
        QCOMPARE(int(payload(reqs[6])[3 + 39]), 0xAB);

        std::uint64_t sent = 0, received = 0;
        QCOMPARE(IO_GetReportCounts(h, &sent, &received), 0);
        QCOMPARE(sent, std::uint64_t(7));
        // In order: identify, command write, two for the command read, 11 for the 640-byte read,
        // info and data, 17 in all. The two-report command write gets a single answer.
        QCOMPARE(received, std::uint64_t(1 + 1 + 2 + 11 + 1 + 1));
    }

    void readsInARowAreAskedForAhead()
    {
        // Each chunk is filled with a byte naming its chip and address.
        const auto fillFor = [](std::uint16_t chip, std::uint32_t address) {
            // The first chunk gives 1, the next 2, and so on. Chip 5 flips the top bit, which
            // these small numbers leave clear, so a + 22c is 0x17 on the master and 0x97 on chip
            // 5.
            return std::uint8_t(((address - 0xA0000000u) / PADLINK_READ_CHUNK + 1) ^ (chip == 5 ? 0x80 : 0));
        };
        std::atomic<int> shortReads{0};
        FakeController fake([&](const Report &r) {
            if (command(r) == kIdentify)
                return FakeController::identify(r);
            if (command(r) != kRead)
                return FakeController::ack(r);
            const std::uint16_t chip = getU16(payload(r));
            const std::uint32_t address = getU32(payload(r) + 2);
            // Uses up one short answer if any is set and otherwise leaves the counter at 0. It is
            // atomic because the test thread sets it while the server thread reads it.
            const bool shortRead = shortReads > 0 && shortReads-- > 0;
            return readAnswer(sequence(r), fillFor(chip, address), shortRead ? 100 : PADLINK_READ_CHUNK);
        });
        OPEN_FAKE(fake, h);
        // Reads with the master selected; true only when the read succeeds with exactly `size`
        // bytes and each of them is the fill of that address.
        const auto expectChunk = [&](std::uint32_t address, std::size_t size = PADLINK_READ_CHUNK) {
            std::uint8_t buf[PADLINK_READ_CHUNK];
            std::uint32_t count = 0;
            if (IO_ReadData(h, address, buf, &count) != 0 || count != size)
                return false;
            const std::uint8_t fill = fillFor(PADLINK_CHIP_MASTER, address);
            return std::all_of(buf, buf + count, [&](std::uint8_t b) { return b == fill; });
        };
        // The addresses of the read requests in order of arrival, those asked for ahead included,
        // which is how the test sees what the library did unasked.
        const auto readAddresses = [&] {
            std::vector<std::uint32_t> out;
            for (const Report &r : fake.requests())
                if (command(r) == kRead)
                    out.push_back(getU32(payload(r) + 2));
            return out;
        };
        const std::uint32_t a = 0xA0000000u;
        const std::uint32_t c = PADLINK_READ_CHUNK;
        QVERIFY(expectChunk(a));
        QVERIFY(expectChunk(a + c));     // the second in a row asks for the third
        QVERIFY(expectChunk(a + 2 * c)); // ... which answers this one
        // Any other command drops what was asked for ahead. (The fake answers
        // in order: once it acknowledged, it has seen every earlier request.)
        QVERIFY(IO_ReportToOS(h, 0, 0));
        // Three reads by the caller but four requests: a + 3c was asked for when a + 2c was taken.
        QCOMPARE(readAddresses(), (std::vector<std::uint32_t>{a, a + c, a + 2 * c, a + 3 * c}));
        QVERIFY(expectChunk(a + 3 * c));
        // The fifth request is a + 3c asked for again. With the dropped answer still in use there
        // would be only four.
        QCOMPARE(readAddresses().size(), std::size_t(5));

        // A read elsewhere drops it too, and the data is still the right one.
        QVERIFY(expectChunk(a + 4 * c));
        // a + 4c continued the run, so a + 5c is under way when this read jumps. Its answer,
        // filled with 6, must not be taken for this chunk, whose fill is 10.
        QVERIFY(expectChunk(a + 9 * c));
        QVERIFY(expectChunk(a + 5 * c));
        QVERIFY(expectChunk(a + 6 * c));

        // A short read ends the run: nothing is asked for ahead after it.
        QVERIFY(IO_ReportToOS(h, 1, 0));
        QVERIFY(expectChunk(a + 7 * c));
        // Set only now, when nothing is under way: the switch above dropped what was asked for
        // ahead, and a + 7c begins a new run. The next request to arrive, a + 8c, is therefore the
        // one cut to 100 bytes.
        shortReads = 1;
        const std::size_t before = readAddresses().size();
        QVERIFY(expectChunk(a + 8 * c, 100)); // in a row: a + 9c is asked for ahead
        // Lies in the same chunk as a + 8c, (5120 + 100) / 640 = 8, so the same fill of 9 is
        // expected. It continues where the short read stopped, but a + 9c was asked for instead,
        // so it needs a request of its own.
        QVERIFY(expectChunk(a + 8 * c + 100));
        // The entries up to `before` are copied from the log itself, so only the three new
        // requests are really compared. A fourth one, asked for ahead after the short read, would
        // make the lists differ.
        QCOMPARE(readAddresses(), [&] {
            std::vector<std::uint32_t> v = readAddresses();
            v.resize(before);
            v.insert(v.end(), {a + 8 * c, a + 9 * c, a + 8 * c + 100});
            return v;
        }());

        // Another chip never gets the master's chunk.
        QVERIFY(expectChunk(a + 20 * c));
        QVERIFY(expectChunk(a + 21 * c)); // asks for a + 22c on the master ahead
        IO_SetChipIndex(5);
        std::uint8_t buf[PADLINK_READ_CHUNK];
        std::uint32_t count = 0;
        // The address is the one already asked for, only the chip differs, so an answer matched by
        // address alone would return the master's 0x17 instead of 0x97.
        QCOMPARE(IO_ReadData(h, a + 22 * c, buf, &count), 0);
        QCOMPARE(int(buf[0]), int(fillFor(5, a + 22 * c)));
        IO_SetChipIndex(PADLINK_CHIP_MASTER);
    }

    void romWriteUnitFollowsTheOpenController()
    {
        FakeController fake([](const Report &r) { return FakeController::identify(r, 2048, 40); });
        std::uint32_t unit = 0;
        std::uint8_t block = 0;
        // Checked before anything is opened. The defaults hold here only because the earlier tests
        // closed their handles.
        IO_GetRomWriteUnit(&unit, &block);
        QCOMPARE(unit, 4096u);
        QCOMPARE(int(block), 52);
        {
            // The inner scope ends the handle's life: the guard from OPEN_FAKE closes it at the
            // brace, and the sizes must then fall back to the defaults.
            OPEN_FAKE(fake, h);
            IO_GetRomWriteUnit(&unit, &block);
            QCOMPARE(unit, 2048u);
            QCOMPARE(int(block), 40);
        }
        IO_GetRomWriteUnit(&unit, &block);
        QCOMPARE(unit, 4096u);
        QCOMPARE(int(block), 52);
        // Both pointers may be null; the call only has to return.
        IO_GetRomWriteUnit(nullptr, nullptr);
    }

    void waitReadyPollsUntilReady_data()
    {
        QTest::addColumn<int>("busyAnswers");
        QTest::addColumn<int>("expected");
        QTest::newRow("ready at once") << 0 << 0;
        // Ready on the fourth question. At one question every 10 ms that takes about 30 ms, well
        // within the 300 ms allowed.
        QTest::newRow("busy three times") << 3 << 0;
        // More busy answers than 300 ms of polling can use up, so the wait ends on its own limit
        // with -16 - 3 = -19.
        QTest::newRow("never ready") << 1000000 << int(PADLINK_E_STATUS_BASE - kBusy);
    }
    void waitReadyPollsUntilReady()
    {
        QFETCH(int, busyAnswers);
        QFETCH(int, expected);
        int busy = busyAnswers;
        FakeController fake([&](const Report &r) {
            if (command(r) == kIdentify)
                return FakeController::identify(r);
            // Counts down one busy answer per question; at 0 or below the answer is ready.
            return FakeController::ack(r, busy-- > 0 ? kBusy : kOk);
        });
        OPEN_FAKE(fake, h);
        QCOMPARE(IO_WaitReady(h), expected);
    }

    void reportDelayAppliesBeforeTheNextSwitch()
    {
        FakeController fake([](const Report &r) {
            return command(r) == kIdentify ? FakeController::identify(r) : FakeController::ack(r);
        });
        OPEN_FAKE(fake, h);
        QCOMPARE(IO_Set85Timeout(200), 0);
        QElapsedTimer t;
        t.start();
        QVERIFY(IO_ReportToOS(h, 0, 0));
        // Only a lower bound, since a busy machine may take longer. The timer starts after the
        // delay is set, so it covers just the switch that has to wait.
        QVERIFY(t.elapsed() >= 200);
        QVERIFY(IO_ReportToOS(h, 1, 0));
        const std::vector<Report> reqs = fake.requests();
        // Entry 0 is the identify request; the two switches follow with their on value as the
        // first payload byte.
        QCOMPARE(int(payload(reqs[1])[0]), 0);
        QCOMPARE(int(payload(reqs[2])[0]), 1);
    }

    void badArgumentsFailWithoutTalking()
    {
        FakeController fake([](const Report &r) {
            return command(r) == kIdentify ? FakeController::identify(r) : FakeController::ack(r);
        });
        OPEN_FAKE(fake, h);
        std::uint8_t buf[PADLINK_READ_CHUNK] = {};
        std::uint32_t count = 0;
        std::uint8_t len = 0;
        QVERIFY(IO_ReadData(h, 0, nullptr, &count) != 0);
        QVERIFY(IO_ReadData(h, 0, buf, nullptr) != 0);
        QVERIFY(!IO_CmdWrite(h, nullptr, PADLINK_CMD_SIZE));
        QVERIFY(!IO_CmdWrite(h, buf, 63));
        QVERIFY(!IO_CmdRead(h, 0, nullptr, &len));
        QVERIFY(!IO_CmdRead(h, 0, buf, nullptr));
        QVERIFY(!IO_CmdRead(h, 1, buf, &len));
        QVERIFY(!IO_ReportToOS(h, 2, 0));
        QVERIFY(!IO_ReportToOS(h, 0, 1));
        QVERIFY(IO_RomWriteData(h, nullptr, 52, 0) != 0);
        // Shows that the calls above were turned down inside the library: a request sent first and
        // rejected later would have been logged.
        QCOMPARE(int(fake.requests().size()), 1); // only the identify
        // Left unset, as both calls must fail on their null pointer and neither value is read.
        std::uint64_t a, b;
        QVERIFY(IO_GetReportCounts(h, nullptr, &b) != 0);
        QVERIFY(IO_GetReportCounts(h, &a, nullptr) != 0);
        IO_GetLibraryVersion(nullptr);

        // Handles that are not open.
        for (int bad : {-1, 0, h + 100}) {
            // -1 is what a failed open returns, 0 is a number the handle table does not give out,
            // and h + 100 has not been given out yet.
            QCOMPARE(IO_ReadData(bad, 0, buf, &count), int(PADLINK_E_ARGUMENT));
            QVERIFY(!IO_ReportToOS(bad, 0, 0));
            QCOMPARE(IO_CloseDevice(bad), int(PADLINK_E_ARGUMENT));
        }
        // From here on h itself is such a handle: closing it again or reading through it must give
        // the argument error rather than reach the closed connection.
        QCOMPARE(IO_CloseDevice(h), 0);
        QCOMPARE(IO_CloseDevice(h), int(PADLINK_E_ARGUMENT));
        QCOMPARE(IO_ReadData(h, 0, buf, &count), int(PADLINK_E_ARGUMENT));
    }

    void handlesAreIndependent()
    {
        FakeController a([](const Report &r) {
            return command(r) == kIdentify ? FakeController::identify(r) : readAnswer(sequence(r), 0xAA);
        });
        FakeController b([](const Report &r) {
            return command(r) == kIdentify ? FakeController::identify(r) : readAnswer(sequence(r), 0xBB);
        });
        OPEN_FAKE(a, ha);
        // Points the environment variable at the second socket. The first handle keeps the
        // connection it made at open, so the two fakes answer side by side.
        OPEN_FAKE(b, hb);
        QVERIFY(ha != hb);
        std::uint8_t buf[PADLINK_READ_CHUNK];
        std::uint32_t count = 0;
        QCOMPARE(IO_ReadData(ha, 0, buf, &count), 0);
        QCOMPARE(int(buf[0]), 0xAA);
        QCOMPARE(IO_ReadData(hb, 0, buf, &count), 0);
        QCOMPARE(int(buf[0]), 0xBB);
    }

    void staleCloseLeavesTheNewSessionOpen()
    {
        FakeController fake([](const Report &r) {
            return command(r) == kIdentify ? FakeController::identify(r) : readAnswer(sequence(r), 0x5A);
        });
        QVERIFY(fake.start());
        qputenv(padproto::kEmulatorVariable, QByteArray::fromStdString(fake.socketPath()));
        // Opened by hand rather than with OPEN_FAKE, because the test closes this handle itself
        // and only the second one needs a guard.
        const int first = IO_OpenDevice(0);
        QVERIFY(first >= 0);
        QCOMPARE(IO_CloseDevice(first), 0);
        const int second = IO_OpenDevice(0);
        QVERIFY(second >= 0);
        auto closer = qScopeGuard([second] { IO_CloseDevice(second); });
        // A closed number is not handed out again, so a second close of the
        // old handle cannot end the new session.
        QVERIFY(second != first);
        QCOMPARE(IO_CloseDevice(first), int(PADLINK_E_ARGUMENT));
        std::uint8_t buf[PADLINK_READ_CHUNK];
        std::uint32_t count = 0;
        // The data must still arrive after the stale close, which shows that the new connection
        // was left alone.
        QCOMPARE(IO_ReadData(second, 0xA0000000u, buf, &count), 0);
        QCOMPARE(int(buf[0]), 0x5A);
    }

    void closeWhileOtherThreadsUseTheHandle()
    {
        FakeController fake([](const Report &r) {
            return command(r) == kIdentify ? FakeController::identify(r) : readAnswer(sequence(r), 0x33);
        });
        QVERIFY(fake.start());
        qputenv(padproto::kEmulatorVariable, QByteArray::fromStdString(fake.socketPath()));
        // No guard here, since closing under load is the step being tested.
        const int h = IO_OpenDevice(0);
        QVERIFY(h >= 0);
        std::atomic<int> ok{0}, closed{0};
        std::vector<std::thread> users;
        for (int t = 0; t < 4; ++t)
            users.emplace_back([&] {
                for (;;) {
                    std::uint8_t buf[PADLINK_READ_CHUNK];
                    std::uint32_t count = 0;
                    const int r = IO_ReadData(h, 0xA0000000u, buf, &count);
                    // The only result that counts as a proper end for a thread: the handle was
                    // closed under it and the library said so.
                    if (r == PADLINK_E_ARGUMENT) {
                        ++closed;
                        return;
                    }
                    if (r == 0 && (count != PADLINK_READ_CHUNK || buf[0] != 0x33 || buf[count - 1] != 0x33))
                        return; // wrong data: ok stays short of the mark below
                    ++ok;
                }
            });
        // Waiting for 40 rounds makes sure the threads are in the middle of reading when the close
        // comes, not still starting up.
        QTRY_VERIFY_WITH_TIMEOUT(ok >= 40, kHangBoundMs);
        QCOMPARE(IO_CloseDevice(h), 0);
        for (std::thread &t : users)
            t.join();
        // Each of the four threads must have ended on the argument error. One that left because of
        // wrong data is missing from this count.
        QCOMPARE(closed.load(), 4);
    }

    void versionAndPath()
    {
        std::uint16_t v[4] = {};
        IO_GetLibraryVersion(v);
        // These four numbers are the library's own version and have to be changed together with
        // it.
        QCOMPARE(v[0], std::uint16_t(1));
        QCOMPARE(v[1], std::uint16_t(3));
        QCOMPARE(v[2], std::uint16_t(19));
        QCOMPARE(v[3], std::uint16_t(424));
        // Reads the build part once more through the C file, so a header that compiles as C is
        // also shown to link and run.
        QCOMPARE(padlink_c_version_build(), 424);
        const QString path = QString::fromLocal8Bit(IO_GetLibraryPath());
        // Loaded by its soname, libpadlink.so.1.
        QVERIFY2(QRegularExpression(QStringLiteral("/libpadlink\\.so(\\.[0-9]+)*$")).match(path).hasMatch(),
                 qPrintable(path));
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(IO_SetVerbose(0), 0);
    }
};

// Supplies main() with a QCoreApplication, so the tests run without a display. The generated file
// below is included because the class with Q_OBJECT is defined in this source file rather than in
// a header.
QTEST_GUILESS_MAIN(TestPadlinkSession)
#include "tst_padlink_session.moc"
