// Every padlink operation against the real emulator, its faults, unplug and
// reset.
#include "CalibrationEncoder.h"
#include "PadsimFixture.h"
#include "identity.h"
#include "padlink.h"
#include "padlink_ops/ReadRom.h"
#include "padsim_core/CalibrationCodec.h"
#include "protocol.h"

#include <QElapsedTimer>
#include <QtTest>

#include <future>

using namespace padproto;

namespace {

// Added to an image offset to form a byte address for reads. ROM writes take the bare offset
// instead.
constexpr std::uint32_t kReadBase = 0xA0000000u;
constexpr std::uint32_t kParamBlock = 0xC000;
// Generous bound for "did not hang" on a loaded machine.
constexpr int kHangBoundMs = 20000;

// Bytes the emulator holds, through `ctl peek` (hex, space separated).
std::vector<std::uint8_t> peek(const PadsimFixture &sim, const QString &chip, std::uint32_t offset, std::uint32_t n)
{
    // This goes through the emulator's control side and not through padlink, so it can vouch for
    // what padlink reads and writes.
    const QByteArray bytes = sim.peek(chip, int(offset), int(n));
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// n starts at 0, so a call that fails without setting it yields an empty vector. Callers that care
// why pass result.
std::vector<std::uint8_t> readChunk(int h, std::uint32_t address, int *result = nullptr)
{
    std::uint8_t buf[PADLINK_READ_CHUNK];
    std::uint32_t n = 0;
    const int r = IO_ReadData(h, address, buf, &n);
    if (result)
        *result = r;
    return std::vector<std::uint8_t>(buf, buf + n);
}

// Writes one unit through info / data / finish / wait-ready. 0, or the first failure.
int writeUnit(int h, std::uint32_t offset, const std::vector<std::uint8_t> &data, std::uint8_t block = 52)
{
    // Rounds up: a 4096-byte unit in blocks of 52 takes 79 blocks, since 78 of them cover only
    // 4056 bytes.
    const int blocks = int((data.size() + block - 1) / block);
    // Any nonzero result ends the sequence at once, so the tests see the code of the step that
    // failed and nothing is sent after it.
    if (int r = IO_RomWriteInfo(h, offset, std::uint16_t(blocks), 1))
        return r;
    for (int k = 0; k < blocks; ++k) {
        const std::size_t at = std::size_t(k) * block;
        // Full blocks except for the last one, which takes what is left: 40 bytes for a 4096-byte
        // unit.
        const auto len = std::uint8_t(std::min<std::size_t>(block, data.size() - at));
        if (int r = IO_RomWriteData(h, data.data() + at, len, std::uint16_t(k)))
            return r;
    }
    if (int r = IO_RomWriteDataFinish_Kite(h))
        return r;
    // The wait belongs to the write: a result of 0 means the controller also reported ready after
    // the finish step.
    return IO_WaitReady(h);
}

std::vector<std::uint8_t> calibrationCommand(double ax)
{
    padsim::Calibration cal;
    cal.ax = ax;
    cal.by = 1;
    // The calibration test expects this 2 back as the second line that the emulator prints.
    cal.model = 2;
    std::vector<std::uint8_t> cmd(PADLINK_CMD_SIZE);
    padsim::buildCalibrationCommand(cal, cmd.data());
    return cmd;
}

} // namespace

// QTest runs init and cleanup around each data row, so each row gets a fresh emulator, type 1 by
// default, and an open handle. A test that needs another type calls cleanup, startSim and
// openHandle itself, in that order.
class TestPadlinkEmulator : public QObject
{
    Q_OBJECT

    PadsimFixture m_sim;
    // -1 means no open handle. A test that closes the handle itself has to put -1 back, or cleanup
    // would close it a second time.
    int m_h = -1;

    // The export makes IO_OpenDevice in this process find the new emulator, so openHandle has to
    // come after this.
    void startSim(int type = 1, const QStringList &extra = {})
    {
        PadsimFixture::Options o;
        o.type = type;
        o.extraArgs = extra;
        QVERIFY2(m_sim.start(o), qPrintable(m_sim.log()));
        m_sim.exportToThisProcess();
    }
    void openHandle()
    {
        m_h = IO_OpenDevice(0);
        QVERIFY2(m_h >= 0, "IO_OpenDevice failed");
    }

private slots:
    void initTestCase()
    {
        // The latency rows in faults_data are chosen around this 2 s limit: one stays well below
        // it and one goes well above. Both variables are set before the first open.
        qputenv("PADLINK_TIMEOUT_MS", "2000");
        qputenv("PADLINK_READY_TIMEOUT_MS", "1000");
    }
    void init()
    {
        startSim();
        openHandle();
    }
    // Also called from inside tests, after which QTest runs it again; resetting m_h keeps the
    // second run from closing anything. The handle is closed while the emulator is still up.
    void cleanup()
    {
        if (m_h >= 0)
            IO_CloseDevice(m_h);
        m_h = -1;
        // The selected chip belongs to the process and not to a handle, so a slave chosen by one
        // test would otherwise still be selected in the next.
        IO_SetChipIndex(PADLINK_CHIP_MASTER);
        m_sim.stop();
        qunsetenv(padproto::kEmulatorVariable);
    }

    void openReportsTheControllersSizes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("block");
        QTest::newRow("type 1") << 1 << QStringList() << 4096 << 52;
        QTest::newRow("type 3") << 3 << QStringList() << 4096 << 52;
        // Sizes unlike the usual 4096 and 52 show that the values come from the controller and are
        // not constants in the library.
        QTest::newRow("other sizes")
            << 1 << QStringList{QStringLiteral("--unit"), QStringLiteral("2048"), QStringLiteral("--block"), QStringLiteral("40")}
            << 2048 << 40;
    }
    void openReportsTheControllersSizes()
    {
        QFETCH(int, type);
        QFETCH(QStringList, extra);
        QFETCH(int, unit);
        QFETCH(int, block);
        // init has already started a type 1 emulator and opened it, so both have to go before
        // another one starts.
        cleanup();
        startSim(type, extra);
        openHandle();
        std::uint32_t u = 0;
        std::uint8_t b = 0;
        // Takes no handle: it returns what the open learned, so it has to follow openHandle. The
        // zeros above make sure that the values come from this call.
        IO_GetRomWriteUnit(&u, &b);
        QCOMPARE(int(u), unit);
        QCOMPARE(int(b), block);
    }

    void identityIsWhatTheControllerSaid_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("product");
        QTest::addColumn<int>("chips");
        // The chip count includes the master, so four slaves make 5.
        QTest::newRow("master alone") << 1 << 0x0C31 << 1;
        QTest::newRow("master + 1 slave") << 2 << 0x0C32 << 2;
        QTest::newRow("master + 4 slaves") << 3 << 0x0C33 << 5;
    }
    void identityIsWhatTheControllerSaid()
    {
        QFETCH(int, type);
        QFETCH(int, product);
        QFETCH(int, chips);
        cleanup();
        startSim(type);
        openHandle();
        std::uint16_t vid = 0, pid = 0;
        std::uint8_t t = 0, n = 0;
        QCOMPARE(IO_GetIdentity(m_h, &vid, &pid, &t, &n), 0);
        QCOMPARE(int(vid), 0xF0CA);
        QCOMPARE(int(pid), product);
        QCOMPARE(int(t), type);
        QCOMPARE(int(n), chips);
        // A null output pointer is refused even though the handle is good, and the next line does
        // the reverse: good pointers with a handle that was not opened here.
        QCOMPARE(IO_GetIdentity(m_h, &vid, nullptr, &t, &n), int(PADLINK_E_ARGUMENT));
        QCOMPARE(IO_GetIdentity(m_h + 1000, &vid, &pid, &t, &n), int(PADLINK_E_ARGUMENT));
    }

    void openFailsWithoutEmulator()
    {
        cleanup();
        // Points the library at a socket path where nobody listens. The result is not kept in m_h,
        // so cleanup has nothing to close and only clears the variable.
        qputenv(padproto::kEmulatorVariable, "/tmp/padlink-no-emulator-here.sock");
        QCOMPARE(IO_OpenDevice(0), -1);
    }

    void touchDeliverySwitches()
    {
        // Returns nonzero for success, as IO_CmdWrite and IO_CmdRead do, whereas most other calls
        // here return 0. Hence QVERIFY and not a comparison with 0.
        QVERIFY(IO_ReportToOS(m_h, 0, 0));
        QCOMPARE(m_sim.status(QStringLiteral("touch")), QStringLiteral("off"));
        QCOMPARE(IO_Set85Timeout(50), 0);
        QVERIFY(IO_ReportToOS(m_h, 1, 0));
        QCOMPARE(m_sim.status(QStringLiteral("touch")), QStringLiteral("on"));
    }

    void readsWordsAndBytes_data()
    {
        QTest::addColumn<std::uint32_t>("address");
        QTest::addColumn<std::uint32_t>("offset");
        QTest::addColumn<int>("count");
        QTest::newRow("image start") << kReadBase << 0u << 640;
        QTest::newRow("parameter block, bytes") << kReadBase + kParamBlock << kParamBlock << 640;
        // Word addresses count in fours: 0xC000 / 4 is 0x3000, so 0x50003000 has to return the
        // same bytes as the row above.
        QTest::newRow("parameter block, words") << (0x50000000u | (kParamBlock / 4)) << kParamBlock << 640;
        QTest::newRow("unaligned byte address") << kReadBase + 0x1235 << 0x1235u << 640;
        // Only 0x10000 - 0xFE00 = 512 bytes remain, so a successful read may deliver less than a
        // full chunk.
        QTest::newRow("last chunk of the image") << kReadBase + 0xFE00 << 0xFE00u << 512;
    }
    void readsWordsAndBytes()
    {
        QFETCH(std::uint32_t, address);
        QFETCH(std::uint32_t, offset);
        QFETCH(int, count);
        // Starts at a value that is neither success nor an expected error, so the 0 checked below
        // has to come from the call.
        int r = -99;
        const std::vector<std::uint8_t> got = readChunk(m_h, address, &r);
        QCOMPARE(r, 0);
        QCOMPARE(int(got.size()), count);
        QVERIFY(got == peek(m_sim, QStringLiteral("M"), offset, std::uint32_t(count)));
    }

    void readsOutsideMemoryFail_data()
    {
        QTest::addColumn<std::uint32_t>("address");
        QTest::newRow("past the image") << kReadBase + 0x10000;
        QTest::newRow("below the read base") << 0x10000000u;
        // Word 0x4000 is byte 0x10000, the first one past the image.
        QTest::newRow("word address past the image") << 0x50004000u;
    }
    void readsOutsideMemoryFail()
    {
        QFETCH(std::uint32_t, address);
        int r = 0;
        const std::vector<std::uint8_t> got = readChunk(m_h, address, &r);
        // A refusal by the controller comes back as the base minus its status, which keeps it
        // apart from the library's own errors such as PADLINK_E_ARGUMENT.
        QCOMPARE(r, PADLINK_E_STATUS_BASE - kBadAddress);
        QVERIFY(got.empty());
        // The session is still good afterwards.
        QCOMPARE(int(readChunk(m_h, kReadBase).size()), 640);
    }

    void wholeImageIn640ByteChunks()
    {
        std::vector<std::uint8_t> all;
        std::uint32_t address = kReadBase;
        int calls = 0;
        while (all.size() < 0x10000) {
            int r = -1;
            const auto chunk = readChunk(m_h, address, &r);
            QCOMPARE(r, 0);
            QVERIFY(!chunk.empty());
            all.insert(all.end(), chunk.begin(), chunk.end());
            // Advances by what arrived and not by 640, because the last read is shorter.
            address += std::uint32_t(chunk.size());
            ++calls;
        }
        // 65536 / 640 is 102.4: 102 full chunks cover 65280 bytes and the last call brings the
        // remaining 256.
        QCOMPARE(calls, 103);
        QCOMPARE(int(all.size()), 0x10000);
        for (std::uint32_t at = 0; at < 0x10000; at += 0x4000)
            QVERIFY(std::vector<std::uint8_t>(all.begin() + at, all.begin() + at + 0x4000) ==
                    peek(m_sim, QStringLiteral("M"), at, 0x4000));
    }

    // A region read through the shared read: exactly its bytes cross the
    // link, none past its end (60 payload bytes an answer report).
    void aRegionCrossesTheLinkWithNothingPastIt_data()
    {
        QTest::addColumn<std::uint32_t>("address");
        QTest::addColumn<std::uint32_t>("offset");
        QTest::addColumn<std::uint32_t>("size");
        QTest::addColumn<int>("answers");
        // Reads counts requests and answers counts reports. The parameter block takes six reads of
        // 600 bytes and one of 496, and 496 bytes need nine reports of 60, which makes 69 answers
        // to 7 requests.
        QTest::addColumn<int>("reads");
        // Reads of 600 bytes: ten whole answer reports each.
        QTest::newRow("parameter block") << kReadBase + kParamBlock << kParamBlock << 4096u << 6 * 10 + 9 << 7;
        QTest::newRow("whole reads") << kReadBase << 0u << 1800u << 3 * 10 << 3;
        QTest::newRow("one short read") << kReadBase + 0x100 << 0x100u << 100u << 2 << 1;
        // 1300 bytes split into 600, 600 and 100, so the last read needs two reports. Word
        // addressing must not change the count.
        QTest::newRow("words") << (0x50000000u | (kParamBlock / 4)) << kParamBlock << 1300u << 10 + 10 + 2 << 3;
    }
    void aRegionCrossesTheLinkWithNothingPastIt()
    {
        QFETCH(std::uint32_t, address);
        QFETCH(std::uint32_t, offset);
        QFETCH(std::uint32_t, size);
        QFETCH(int, answers);
        QFETCH(int, reads);
        std::uint64_t sent0 = 0, received0 = 0, sent = 0, received = 0;
        // The counters already include the traffic from opening the device, so only differences
        // from here on are compared.
        QCOMPARE(IO_GetReportCounts(m_h, &sent0, &received0), 0);
        std::vector<std::uint8_t> got(size);
        std::uint32_t delivered = 0;
        QVERIFY(readRomToBuffer(m_h, address, size, &delivered, got.data(), 3));
        QCOMPARE(delivered, size);
        QVERIFY(got == peek(m_sim, QStringLiteral("M"), offset, size));
        // Anything asked for ahead is answered before this acknowledgement.
        QVERIFY(IO_ReportToOS(m_h, 1, 0));
        QCOMPARE(IO_GetReportCounts(m_h, &sent, &received), 0);
        // The extra one is the acknowledgement of IO_ReportToOS, and its request is the extra one
        // in the sent count.
        QCOMPARE(int(received - received0), answers + 1);
        QCOMPARE(int(sent - sent0), reads + 1);
    }

    void readsOfAGivenLength_data()
    {
        QTest::addColumn<std::uint32_t>("length");
        QTest::addColumn<int>("result");
        QTest::newRow("one byte") << 1u << 0;
        QTest::newRow("a whole chunk") << 640u << 0;
        QTest::newRow("nothing") << 0u << int(PADLINK_E_ARGUMENT);
        QTest::newRow("more than a chunk") << 641u << int(PADLINK_E_ARGUMENT);
    }
    void readsOfAGivenLength()
    {
        QFETCH(std::uint32_t, length);
        QFETCH(int, result);
        // One byte more than a chunk, so that the row asking for 641 passes a buffer of the length
        // it claims.
        std::uint8_t buf[PADLINK_READ_CHUNK + 1] = {};
        std::uint32_t n = 99;
        QCOMPARE(IO_ReadDataLength(m_h, kReadBase + kParamBlock, buf, length, 0, &n), result);
        // n started at 99, so this also checks that a refused call sets the count to 0 and does
        // not leave it alone.
        QCOMPARE(n, result == 0 ? length : 0u);
        if (result == 0)
            QVERIFY(std::vector<std::uint8_t>(buf, buf + n) == peek(m_sim, QStringLiteral("M"), kParamBlock, n));
        QCOMPARE(IO_ReadDataLength(m_h, kReadBase, nullptr, 4, 0, &n), int(PADLINK_E_ARGUMENT));
        QCOMPARE(IO_ReadDataLength(m_h, kReadBase, buf, 4, 0, nullptr), int(PADLINK_E_ARGUMENT));
    }

    void readsInARowNeverServeDataFromBeforeAWrite()
    {
        // Two reads in a row have the next chunk asked for ahead; a write
        // in between must not let that early copy through.
        QCOMPARE(int(readChunk(m_h, kReadBase + kParamBlock - 1280).size()), 640);
        // The two reads start at 0xBB00 and 0xBD80, so the next chunk in the row is exactly the
        // parameter block at 0xC000.
        QCOMPARE(int(readChunk(m_h, kReadBase + kParamBlock - 640).size()), 640);
        std::vector<std::uint8_t> param = peek(m_sim, QStringLiteral("M"), kParamBlock, 4096);
        // Inverting makes each of the 640 bytes differ from its old value, so even a partly stale
        // chunk fails the comparison.
        for (int i = 0; i < 640; ++i)
            param[std::size_t(i)] = std::uint8_t(~param[std::size_t(i)]);
        QCOMPARE(writeUnit(m_h, kParamBlock, param), 0);
        QVERIFY(readChunk(m_h, kReadBase + kParamBlock) ==
                std::vector<std::uint8_t>(param.begin(), param.begin() + 640));
    }

    void chipSelectionAddressesTheSlave()
    {
        cleanup();
        startSim(3);
        openHandle();
        std::vector<std::uint8_t> unit(4096);
        for (std::size_t i = 0; i < unit.size(); ++i)
            unit[i] = std::uint8_t(i * 7 + 3);
        // Chip index 7 is the one that peek calls S2. It stays selected for the write and for the
        // first read back.
        QCOMPARE(IO_SetChipIndex(7), 0);
        QCOMPARE(writeUnit(m_h, kParamBlock, unit), 0);
        QVERIFY(peek(m_sim, QStringLiteral("S2"), kParamBlock, 4096) == unit);
        // The same offset on the master must not have received the data.
        QVERIFY(peek(m_sim, QStringLiteral("M"), kParamBlock, 4096) != unit);
        QVERIFY(readChunk(m_h, kReadBase + kParamBlock) == std::vector<std::uint8_t>(unit.begin(), unit.begin() + 640));

        IO_SetChipIndex(PADLINK_CHIP_MASTER);
        QVERIFY(readChunk(m_h, kReadBase + kParamBlock) == peek(m_sim, QStringLiteral("M"), kParamBlock, 640));

        // The selection itself is not checked here; the bad index shows when the read is refused
        // by the controller.
        IO_SetChipIndex(9); // no such chip
        int r = 0;
        readChunk(m_h, kReadBase, &r);
        QCOMPARE(r, PADLINK_E_STATUS_BASE - kBadAddress);
    }

    void romWriteSequenceAndReadBack()
    {
        std::vector<std::uint8_t> param = peek(m_sim, QStringLiteral("M"), kParamBlock, 4096);
        QCOMPARE(int(param.size()), 4096);
        // Changes three bytes in a copy of the current block. The write covers the whole unit, so
        // the rest has to be sent back as it was.
        param[0x23C] = 1;
        param[0x246] = 1;
        param[0x247] = 0;
        QCOMPARE(writeUnit(m_h, kParamBlock, param), 0);
        std::vector<std::uint8_t> back;
        // Seven reads of 640 bytes give 4480, which is 384 past the unit; the resize below cuts
        // them off before the comparison.
        for (std::uint32_t at = 0; at < 4096; at += 640) {
            const auto chunk = readChunk(m_h, kReadBase + kParamBlock + at);
            back.insert(back.end(), chunk.begin(), chunk.end());
        }
        back.resize(4096);
        QVERIFY(back == param);
    }

    void romWriteOutOfOrderIsRefused()
    {
        std::uint8_t block[52] = {};
        // No announcement has been made on this new connection, so both a block and a finish are
        // out of sequence.
        QCOMPARE(IO_RomWriteData(m_h, block, 52, 0), PADLINK_E_STATUS_BASE - kSequence);
        QCOMPARE(IO_RomWriteDataFinish_Kite(m_h), PADLINK_E_STATUS_BASE - kSequence);
        QCOMPARE(IO_RomWriteInfo(m_h, kParamBlock, 79, 1), 0);
        // The announcement for 79 blocks was accepted, but blocks have to start at index 0.
        QCOMPARE(IO_RomWriteData(m_h, block, 52, 1), PADLINK_E_STATUS_BASE - kSequence);
    }

    void calibrationCommandIsAcknowledged()
    {
        // 1.25 cannot be encoded exactly: a quarter of 65535 is 16383.75. That is why the value
        // read back is compared with a tolerance.
        const std::vector<std::uint8_t> cmd = calibrationCommand(1.25);
        QVERIFY(IO_CmdWrite(m_h, cmd.data(), PADLINK_CMD_SIZE));
        std::uint8_t resp[PADLINK_CMD_SIZE];
        std::uint8_t len = 0;
        QVERIFY(IO_CmdRead(m_h, 0, resp, &len));
        QCOMPARE(int(len), PADLINK_CMD_SIZE);
        // This byte tells acceptance from rejection; the cali-reject check expects something else
        // here.
        QCOMPARE(int(resp[4]), 0xEF);
        // The emulator prints two lines: the coefficients separated by spaces, with ax first, and
        // then the model.
        const QStringList lines = m_sim.ctl({QStringLiteral("calibration")}).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        // Within the encoding's resolution (fractions in 1/65535).
        QVERIFY(qAbs(lines[0].split(QLatin1Char(' ')).value(0).toDouble() - 1.25) < 2.0 / 65535);
        QCOMPARE(lines[1], QStringLiteral("2"));
    }

    void faults_data()
    {
        // The arguments go to the emulator's control command as they stand, and check picks the
        // branch in faults that knows what this fault should look like.
        QTest::addColumn<QStringList>("fault");
        QTest::addColumn<QString>("check");
        QTest::newRow("read-fail 2") << QStringList{"fault", "read-fail", "2"} << "read-fail";
        QTest::newRow("short-read 1") << QStringList{"fault", "short-read", "1"} << "short-read";
        QTest::newRow("zero-read 1") << QStringList{"fault", "zero-read", "1"} << "zero-read";
        QTest::newRow("info-refuse 1") << QStringList{"fault", "info-refuse", "1"} << "info-refuse";
        QTest::newRow("block-fail 40") << QStringList{"fault", "block-fail", "40"} << "block-fail";
        QTest::newRow("never-ready on") << QStringList{"fault", "never-ready", "on"} << "never-ready";
        QTest::newRow("cali-reject on") << QStringList{"fault", "cali-reject", "on"} << "cali-reject";
        QTest::newRow("unit-zero on") << QStringList{"fault", "unit-zero", "on"} << "unit-zero";
        QTest::newRow("block-zero on") << QStringList{"fault", "block-zero", "on"} << "block-zero";
        // The value is in microseconds. A 640-byte read is one request and eleven answers, so at
        // 20 ms each it takes about 240 ms and must still succeed.
        QTest::newRow("latency 20 ms") << QStringList{"latency", "20000"} << "latency";
        // The same twelve reports at 400 ms would need 4.8 s.
        QTest::newRow("latency past the timeout") << QStringList{"latency", "400000"} << "latency-timeout";
    }
    void faults()
    {
        QFETCH(QStringList, fault);
        QFETCH(QString, check);
        int code = -1;
        m_sim.ctl(fault, &code);
        QCOMPARE(code, 0);
        int r = 0;
        std::vector<std::uint8_t> param = peek(m_sim, QStringLiteral("M"), kParamBlock, 4096);
        std::uint8_t resp[PADLINK_CMD_SIZE];
        std::uint8_t len = 0;
        std::uint32_t unit = 1;
        std::uint8_t block = 1;

        if (check == "read-fail") {
            readChunk(m_h, kReadBase, &r);
            QCOMPARE(r, PADLINK_E_STATUS_BASE - kIoError);
            readChunk(m_h, kReadBase, &r);
            QCOMPARE(r, PADLINK_E_STATUS_BASE - kIoError);
            // The fault counts down: after the two failures it was set for, the third read on the
            // same handle works again.
            QCOMPARE(int(readChunk(m_h, kReadBase, &r).size()), 640);
            QCOMPARE(r, 0);
        } else if (check == "short-read") {
            const auto got = readChunk(m_h, kReadBase, &r);
            QCOMPARE(r, 0);
            // A short read is still a success, so callers have to go by the count, which need not
            // even be a whole number of words.
            QVERIFY(got.size() < 640 && got.size() % 4 != 0);
            QVERIFY(got == peek(m_sim, QStringLiteral("M"), 0, std::uint32_t(got.size())));
        } else if (check == "zero-read") {
            QVERIFY(readChunk(m_h, kReadBase, &r).empty());
            // Zero bytes with result 0 is possible, so a loop that reads until it has enough must
            // check for progress itself.
            QCOMPARE(r, 0);
        } else if (check == "info-refuse") {
            QCOMPARE(IO_RomWriteInfo(m_h, kParamBlock, 79, 1), PADLINK_E_STATUS_BASE - kRefused);
            // The fault was used up by the refused announcement, so the full sequence now goes
            // through.
            QCOMPARE(writeUnit(m_h, kParamBlock, param), 0);
        } else if (check == "block-fail") {
            // Makes param differ from the memory; otherwise the check that nothing landed could
            // not tell a failed write from a finished one.
            param[0] ^= 0xFF;
            QCOMPARE(writeUnit(m_h, kParamBlock, param), PADLINK_E_STATUS_BASE - kIoError);
            // Nothing of the failed unit landed; a second attempt writes it.
            QVERIFY(peek(m_sim, QStringLiteral("M"), kParamBlock, 4096) != param);
            QCOMPARE(writeUnit(m_h, kParamBlock, param), 0);
            QVERIFY(peek(m_sim, QStringLiteral("M"), kParamBlock, 4096) == param);
        } else if (check == "never-ready") {
            QElapsedTimer t;
            t.start();
            // The wait ends with the controller's last status, busy, and not with a missing
            // answer.
            QCOMPARE(IO_WaitReady(m_h), PADLINK_E_STATUS_BASE - kBusy);
            QVERIFY(t.elapsed() < kHangBoundMs);
        } else if (check == "cali-reject") {
            const auto cmd = calibrationCommand(1.0);
            QVERIFY(IO_CmdWrite(m_h, cmd.data(), PADLINK_CMD_SIZE));
            QVERIFY(IO_CmdRead(m_h, 0, resp, &len));
            QVERIFY(resp[4] != 0xEF && resp[5] != 0xBE);
        } else if (check == "unit-zero" || check == "block-zero") {
            // Sizes are learned when the controller is opened.
            const int h2 = IO_OpenDevice(0);
            QVERIFY(h2 >= 0);
            IO_GetRomWriteUnit(&unit, &block);
            IO_CloseDevice(h2);
            // Checks both directions: the size named by the fault is zero and the other one is
            // not. Both variables start at 1, so a zero has to come from the call.
            QCOMPARE(unit == 0, check == "unit-zero");
            QCOMPARE(block == 0, check == "block-zero");
        } else if (check == "latency") {
            QCOMPARE(int(readChunk(m_h, kReadBase, &r).size()), 640);
            QCOMPARE(r, 0);
        } else if (check == "latency-timeout") {
            // Twelve reports at 400 ms each cannot make the 2 s bound.
            QElapsedTimer t;
            t.start();
            readChunk(m_h, kReadBase, &r);
            QCOMPARE(r, int(PADLINK_E_NO_ANSWER));
            QVERIFY(t.elapsed() < kHangBoundMs);
        } else {
            QFAIL("unknown check");
        }
    }

    void unplugDuringARead()
    {
        // Slow the link so the read is still in progress when the device
        // goes, and unplug once the emulator has taken its request.
        m_sim.ctl({QStringLiteral("latency"), QStringLiteral("100000")});
        // Taken before the read starts, so that any rise in the counter means that the emulator
        // has received its request.
        const qint64 before = m_sim.counter(QStringLiteral("requests"));
        QVERIFY(before >= 0);
        const int h = m_h;
        // The read blocks, so it runs on its own thread while this one unplugs the device. The
        // handle is captured by value, which keeps the thread away from m_h.
        auto pending = std::async(std::launch::async, [h] {
            int r = 0;
            readChunk(h, kReadBase, &r);
            return r;
        });
        QVERIFY(PadsimFixture::waitFor([&] { return m_sim.counter(QStringLiteral("requests")) > before; }));
        // A wait of zero only asks whether the read has ended. Twelve reports at 100 ms take about
        // 1.2 s, which leaves time to unplug in the middle.
        QVERIFY(pending.wait_for(std::chrono::seconds(0)) == std::future_status::timeout);
        int code = -1;
        m_sim.ctl({QStringLiteral("unplug")}, &code);
        QCOMPARE(code, 0);
        // Waits with a bound first, since get() on its own would block for as long as the read
        // hangs.
        QVERIFY(pending.wait_for(std::chrono::milliseconds(kHangBoundMs)) == std::future_status::ready);
        QCOMPARE(pending.get(), int(PADLINK_E_NO_ANSWER));
        // The handle stays failed; no controller can be opened while unplugged.
        QVERIFY(!IO_ReportToOS(m_h, 1, 0));
        QCOMPARE(IO_OpenDevice(0), -1);
        QCOMPARE(IO_CloseDevice(m_h), 0);
        m_h = -1;

        m_sim.ctl({QStringLiteral("plug")}, &code);
        QCOMPARE(code, 0);
        m_sim.ctl({QStringLiteral("latency"), QStringLiteral("0")});
        // The socket has to be back before the open, because openHandle tries only once.
        QVERIFY(m_sim.waitForSocket(true));
        openHandle();
        QCOMPARE(int(readChunk(m_h, kReadBase).size()), 640);
    }

    void resetDropsTheDeviceAndItComesBack()
    {
        m_sim.ctl({QStringLiteral("reset-delay"), QStringLiteral("300")});
        QCOMPARE(IO_Reset(m_h), 0);
        int r = 0;
        // Uses the old handle on purpose; only a new open can reach the controller after the
        // reset.
        readChunk(m_h, kReadBase, &r);
        QVERIFY(r != 0); // the old connection went with the reset
        IO_CloseDevice(m_h);
        m_h = -1;
        // Re-enumeration may still be settling: a fresh open succeeds within the bound.
        QTRY_VERIFY_WITH_TIMEOUT((m_h = IO_OpenDevice(0)) >= 0, kHangBoundMs);
        QCOMPARE(int(readChunk(m_h, kReadBase).size()), 640);
    }
};

// Creates a QCoreApplication without a GUI; QTRY_VERIFY_WITH_TIMEOUT processes events while it
// waits.
QTEST_GUILESS_MAIN(TestPadlinkEmulator)
#include "tst_padlink_emulator.moc"
