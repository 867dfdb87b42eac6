// The hidraw transport through real hidapi, against a umockdev-mocked
// controller node answered by the emulator's core. Runs under
// umockdev-wrapper; reports itself skipped without it.
#include "CalibrationEncoder.h"
#include "HidrawTestbed.h"
#include "identity.h"
#include "padlink.h"
#include "padsim_core/CalibrationCodec.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

// Drives the IO_* calls of padlink from end to end and checks what arrives on the far side. A call
// goes through hidapi to the mocked node, the core behind the bed answers it, and withCore() then
// reads that core directly, so the expected data does not travel over the link under test. The bed
// has to be active before IO_OpenDevice, and handles are closed before the bed is destroyed. The
// tests share only the process environment, where PADLINK_TIMEOUT_MS sets how long padlink waits.
constexpr std::uint32_t kParamBlock = 0xC000;
// Added to an image offset it gives a byte address for IO_ReadData: 0xA0000000 + 0xC000 =
// 0xA000C000. The write calls take the bare offset instead.
constexpr std::uint32_t kReadBase = 0xA0000000u;

// main() has made sure the preload is there: a testbed that does not come
// up is a failure.
#define REQUIRE_TESTBED(bed) QVERIFY2((bed).isActive(), "the umockdev testbed could not be set up")

// Reads `size` bytes from `address` through padlink.
bool readAll(int h, std::uint32_t address, std::vector<std::uint8_t> &out, std::size_t size)
{
    out.clear();
    while (out.size() < size) {
        std::uint8_t chunk[PADLINK_READ_CHUNK];
        std::uint32_t n = 0;
        // A successful read of zero bytes counts as a failure too, since the loop would otherwise
        // never advance.
        if (IO_ReadData(h, address, chunk, &n) != 0 || n == 0)
            return false;
        // The last chunk is cut to what is still wanted. With 640-byte chunks, 4096 bytes take
        // seven reads, and 256 bytes of the seventh are kept.
        const std::size_t take = std::min<std::size_t>(n, size - out.size());
        out.insert(out.end(), chunk, chunk + take);
        // Stepping by the byte count is right for byte addresses only; a word address would have
        // to advance by n / 4.
        address += n;
    }
    return true;
}

} // namespace

class TestPadlinkHidraw : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qunsetenv(padproto::kEmulatorVariable);
        // Set before the first open. silentNodeFailsOpenInTime lowers it and puts this same value
        // back.
        qputenv("PADLINK_TIMEOUT_MS", "2000");
    }

    void openFindsTheControllerInterface_data()
    {
        QTest::addColumn<int>("productId");
        QTest::addColumn<int>("usagePage");
        QTest::addColumn<bool>("found");
        QTest::newRow("0C31") << 0x0C31 << 0xFF00 << true;
        QTest::newRow("0C32") << 0x0C32 << 0xFF00 << true;
        QTest::newRow("0C33") << 0x0C33 << 0xFF00 << true;
        // This row and the next change one property each, so a match on product alone or on usage
        // page alone is caught.
        QTest::newRow("other product") << 0x0C34 << 0xFF00 << false;
        QTest::newRow("other usage page (the touch collection)") << 0x0C31 << 0x000D << false;
    }
    void openFindsTheControllerInterface()
    {
        QFETCH(int, productId);
        QFETCH(int, usagePage);
        QFETCH(bool, found);
        HidrawTestbed bed(std::uint16_t(productId), HidrawTestbed::controllerDescriptor(std::uint16_t(usagePage)));
        REQUIRE_TESTBED(bed);
        const int h = IO_OpenDevice(0);
        // Handle 0 counts as open; only a negative value means that nothing was found.
        QCOMPARE(h >= 0, found);
        if (h >= 0)
            QCOMPARE(IO_CloseDevice(h), 0);
    }

    void readsThroughHidapi_data()
    {
        QTest::addColumn<std::uint32_t>("address");
        QTest::addColumn<std::uint32_t>("offset");
        QTest::newRow("parameter block, byte address") << kReadBase + kParamBlock << kParamBlock;
        QTest::newRow("image start") << kReadBase << 0u;
        // The same place as the first row, counted in 4-byte words: 0xC000 / 4 = 0x3000, which
        // gives 0x50003000.
        QTest::newRow("word address") << (0x50000000u | (kParamBlock / 4)) << kParamBlock;
    }
    void readsThroughHidapi()
    {
        QFETCH(std::uint32_t, address);
        QFETCH(std::uint32_t, offset);
        HidrawTestbed bed(0x0C31, HidrawTestbed::controllerDescriptor());
        REQUIRE_TESTBED(bed);
        const int h = IO_OpenDevice(0);
        QVERIFY(h >= 0);
        // Declared after the bed, so it runs before the bed is destroyed, also when a failed check
        // returns early.
        auto closer = qScopeGuard([h] { IO_CloseDevice(h); });
        // Success is nonzero here, as with IO_CmdWrite and IO_CmdRead, while IO_ReadData and the
        // ROM write calls return 0 for success.
        QVERIFY(IO_ReportToOS(h, 0, 0));
        std::uint8_t chunk[PADLINK_READ_CHUNK];
        std::uint32_t n = 0;
        QCOMPARE(IO_ReadData(h, address, chunk, &n), 0);
        QCOMPARE(n, std::uint32_t(PADLINK_READ_CHUNK));
        const std::vector<std::uint8_t> image = bed.withCore([](padsim::ControllerCore &c) { return c.image(0); });
        QVERIFY(std::memcmp(chunk, image.data() + offset, n) == 0);
        QVERIFY(IO_ReportToOS(h, 1, 0));
    }

    void romWriteAndReadBack()
    {
        HidrawTestbed bed(0x0C31, HidrawTestbed::controllerDescriptor());
        REQUIRE_TESTBED(bed);
        const int h = IO_OpenDevice(0);
        QVERIFY(h >= 0);
        auto closer = qScopeGuard([h] { IO_CloseDevice(h); });
        std::uint32_t unit = 0;
        std::uint8_t block = 0;
        IO_GetRomWriteUnit(&unit, &block);
        QCOMPARE(unit, 4096u);
        QCOMPARE(int(block), 52);

        std::vector<std::uint8_t> param;
        QVERIFY(readAll(h, kReadBase + kParamBlock, param, unit));
        // The flipped bits make the new unit differ from the stored one; written back unchanged,
        // it would compare equal even if the write had been lost.
        param[0x23C] ^= 1;
        param[0x246] ^= 1;
        param[0x247] ^= 1;
        // Rounds up: (4096 + 51) / 52 = 79 blocks. Blocks 0 to 77 carry 52 bytes and block 78 the
        // remaining 40.
        const int blocks = int((unit + block - 1) / block);
        QCOMPARE(IO_RomWriteInfo(h, kParamBlock, std::uint16_t(blocks), 1), 0);
        for (int k = 0; k < blocks; ++k) {
            const std::size_t at = std::size_t(k) * block;
            const auto len = std::uint8_t(std::min<std::size_t>(block, unit - at));
            QCOMPARE(IO_RomWriteData(h, param.data() + at, len, std::uint16_t(k)), 0);
        }
        QCOMPARE(IO_RomWriteDataFinish_Kite(h), 0);
        // The read back comes only after the controller reports ready, so it sees the finished
        // write.
        QCOMPARE(IO_WaitReady(h), 0);

        std::vector<std::uint8_t> back;
        QVERIFY(readAll(h, kReadBase + kParamBlock, back, unit));
        QVERIFY(back == param);
    }

    void calibrationCommandIsAcknowledged()
    {
        HidrawTestbed bed(0x0C31, HidrawTestbed::controllerDescriptor());
        REQUIRE_TESTBED(bed);
        const int h = IO_OpenDevice(0);
        QVERIFY(h >= 0);
        auto closer = qScopeGuard([h] { IO_CloseDevice(h); });
        padsim::Calibration cal;
        cal.ax = 1.5;
        cal.dy = -39.99;
        cal.r1 = 0.0001;
        cal.model = 2;
        std::uint8_t cmd[PADLINK_CMD_SIZE];
        padsim::buildCalibrationCommand(cal, cmd);
        QVERIFY(IO_CmdWrite(h, cmd, PADLINK_CMD_SIZE));
        std::uint8_t resp[PADLINK_CMD_SIZE];
        std::uint8_t len = 0;
        QVERIFY(IO_CmdRead(h, 0, resp, &len));
        QCOMPARE(int(len), PADLINK_CMD_SIZE);
        QCOMPARE(int(resp[4]), 0xEF);
        const auto stored = bed.withCore([](padsim::ControllerCore &c) { return c.calibration(); });
        QVERIFY(stored.has_value());
        QVERIFY(qAbs(stored->ax - 1.5) < 1.0 / 65535 + 1e-9); // the encoding's resolution
        QCOMPARE(stored->model, 2);
    }

    void reportsArrivingInPiecesAreJoined()
    {
        HidrawTestbed bed(0x0C31, HidrawTestbed::controllerDescriptor(), HidrawTestbed::Answer::Pieces);
        REQUIRE_TESTBED(bed);
        const int h = IO_OpenDevice(0);
        QVERIFY(h >= 0);
        auto closer = qScopeGuard([h] { IO_CloseDevice(h); });
        std::vector<std::uint8_t> got;
        // Two chunks' worth at 640 bytes each, so joining has to work again on a second request
        // over the same handle.
        QVERIFY(readAll(h, kReadBase + kParamBlock, got, 1280));
        const std::vector<std::uint8_t> image = bed.withCore([](padsim::ControllerCore &c) { return c.image(0); });
        QVERIFY(std::equal(got.begin(), got.end(), image.begin() + kParamBlock));
    }

    void silentNodeFailsOpenInTime()
    {
        qputenv("PADLINK_TIMEOUT_MS", "500");
        auto restore = qScopeGuard([] { qputenv("PADLINK_TIMEOUT_MS", "2000"); });
        HidrawTestbed bed(0x0C31, HidrawTestbed::controllerDescriptor(), HidrawTestbed::Answer::Never);
        REQUIRE_TESTBED(bed);
        QElapsedTimer t;
        t.start();
        QCOMPARE(IO_OpenDevice(0), -1);
        QVERIFY(t.elapsed() < 15000);
        // Shows that the node was found and asked. Without this check, a -1 because no device
        // matched would pass as well.
        QVERIFY(bed.handledReports() >= 1);
    }

    void unplugFailsTheOpenHandle()
    {
        HidrawTestbed bed(0x0C31, HidrawTestbed::controllerDescriptor());
        REQUIRE_TESTBED(bed);
        const int h = IO_OpenDevice(0);
        QVERIFY(h >= 0);
        auto closer = qScopeGuard([h] { IO_CloseDevice(h); });
        std::uint8_t chunk[PADLINK_READ_CHUNK];
        std::uint32_t n = 0;
        // A good read first, so the failures below can be put down to the unplugging.
        QCOMPARE(IO_ReadData(h, kReadBase, chunk, &n), 0);
        bed.unplug();
        QElapsedTimer t;
        t.start();
        QVERIFY(IO_ReadData(h, kReadBase, chunk, &n) != 0);
        QVERIFY(!IO_ReportToOS(h, 1, 0));
        QVERIFY(t.elapsed() < 15000);
        QCOMPARE(IO_OpenDevice(0), -1);
    }
};

PAD_UMOCKDEV_TEST_MAIN(TestPadlinkHidraw)

#include "tst_padlink_hidraw.moc"
