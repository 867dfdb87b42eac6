// The chunked memory read: chunking, word addresses, the failure limit and
// its messages, against the scripted fake library.
#include "Console.h"
#include "FakePadlink.h"
#include "ReadRom.h"
#include "StopSignals.h"

#include <QtTest>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Scripts IO_ReadData: 'S' delivers 640 bytes, 'F' fails, 'Z' reports
// success with no bytes, 'O' delivers 638 bytes. Past the script: fail.
struct ReadScript
{
    std::string steps;
    std::size_t next = 0;
    std::vector<std::uint32_t> addresses;
    std::uint8_t fill = 0;

    void install()
    {
        fakepad::fake().readHook = [this](std::uint32_t address, std::uint8_t *buf, std::uint32_t *count) {
            addresses.push_back(address);
            const char step = next < steps.size() ? steps[next] : 'F';
            ++next;
            switch (step) {
            case 'S':
            case 'O':
                *count = step == 'S' ? 640 : 638;
                std::memset(buf, ++fill, 640);
                return 0;
            case 'Z':
                *count = 0;
                return 0;
            default:
                *count = 0;
                return 1;
            }
        };
    }
};

} // namespace

class TestReadRom : public QObject
{
    Q_OBJECT

    std::string printed;

private slots:
    void init()
    {
        fakepad::reset();
        printed.clear();
        padconsole::setOutSink([this](const std::string &t) { printed += t; });
    }
    void cleanup() { padconsole::setOutSink(nullptr); }

    void chunksOfAParameterRead()
    {
        ReadScript script;
        script.steps = std::string(20, 'S');
        script.install();
        std::vector<std::uint8_t> dest(12288 + 16, 0xEE);
        std::uint16_t count = 0;
        QVERIFY(Sub_ReadRomToBuff(7, 0xA000C000, 12288, &count, dest.data()));
        QCOMPARE(script.next, std::size_t(20));
        QCOMPARE(count, std::uint16_t(12288));
        QCOMPARE(script.addresses.front(), 0xA000C000u);
        QCOMPARE(script.addresses.back(), 0xA000C000u + 19 * 640);
        // The 20th chunk copies only its first 128 bytes; nothing beyond.
        QCOMPARE(dest[12288 - 128], std::uint8_t(20));
        QCOMPARE(dest[12288 - 129], std::uint8_t(19));
        QCOMPARE(dest[12288], std::uint8_t(0xEE));
        QCOMPARE(dest[12288 + 15], std::uint8_t(0xEE));
        QCOMPARE(printed, std::string());
    }

    void wordAddressesAdvanceInWords()
    {
        ReadScript script;
        script.steps = "SSS";
        script.install();
        std::vector<std::uint8_t> dest(1920);
        std::uint32_t total = 0;
        QVERIFY(readRomToBuffer(7, 0x50000000, 1920, &total, dest.data(), 3));
        QCOMPARE(script.addresses, (std::vector<std::uint32_t>{0x50000000, 0x500000A0, 0x50000140}));
        QCOMPARE(total, 1920u);
    }

    void failureLimit_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("calls");
        QTest::addColumn<int>("retryLines");

        // 1280 bytes wanted = two good chunks.
        QTest::newRow("two good chunks") << "SS" << 3 << true << 2 << 0;
        QTest::newRow("two failures then recovers") << "FFSFFS" << 3 << true << 6 << 4;
        QTest::newRow("three in a row after a success") << "SFFF" << 3 << false << 4 << 3;
        QTest::newRow("failures reset by a success") << "FFSFF" "S" << 3 << true << 6 << 4;
        QTest::newRow("five allowed") << "FFFFS" "S" << 5 << true << 6 << 4;
        QTest::newRow("five in a row end it") << "FFFFF" << 5 << false << 5 << 5;
        QTest::newRow("limit 1") << "F" << 1 << false << 1 << 1;
        QTest::newRow("limit 0 reads nothing") << "SS" << 0 << false << 0 << 0;
        QTest::newRow("empty successes count as failures") << "ZZZ" << 3 << false << 3 << 3;
        QTest::newRow("empty success between good ones") << "SZS" << 3 << true << 3 << 1;
    }
    void failureLimit()
    {
        QFETCH(QString, steps);
        QFETCH(int, limit);
        QFETCH(bool, ok);
        QFETCH(int, calls);
        QFETCH(int, retryLines);

        ReadScript script;
        script.steps = steps.toStdString();
        script.install();
        std::vector<std::uint8_t> dest(1280);
        std::uint32_t total = 0;
        QCOMPARE(readRomToBuffer(7, 0xA0000000, 1280, &total, dest.data(), unsigned(limit)), ok);
        QCOMPARE(int(script.next), calls);
        int lines = 0;
        for (std::size_t p = printed.find("Retry!!!\n"); p != std::string::npos; p = printed.find("Retry!!!\n", p + 1))
            ++lines;
        QCOMPARE(lines, retryLines);
        QCOMPARE(total == 1280u, ok);
    }

    void messages()
    {
        ReadScript script;
        script.steps = "FSFFOS";
        script.install();
        std::vector<std::uint8_t> dest(1280);
        std::uint16_t count = 0;
        QVERIFY(Sub_ReadRomToBuff(7, 0xA000C000, 1280, &count, dest.data()));
        QCOMPARE(printed, std::string("Read A000C000 Error(1)..., Retry!!!\n"
                                      "Read A000C280 Error(1)..., Retry!!!\n"
                                      "Read A000C280 Error(2)..., Retry!!!\n"
                                      "The byte number of data isn't a multiple of 4.\n"));
        QCOMPARE(count, std::uint16_t(1280));
    }

    void countIsSixteenBits()
    {
        // The memory model of the fake: a whole 64 KiB image.
        std::vector<std::uint8_t> dest(0x10000);
        std::uint16_t count = 1;
        QVERIFY(Sub_ReadRomToBuff(7, 0xA0000000, 0x10000, &count, dest.data()));
        QCOMPARE(count, std::uint16_t(0));
        std::uint32_t total = 0;
        QVERIFY(readRomToBuffer(7, 0xA0000000, 0x10000, &total, dest.data(), 3));
        QCOMPARE(total, 0x10000u);
    }

    void readsTheChipMemory()
    {
        std::vector<std::uint8_t> &mem = fakepad::fake().memory(0xFFFF);
        for (std::size_t i = 0; i < mem.size(); ++i)
            mem[i] = std::uint8_t(i * 7 + 3);
        std::vector<std::uint8_t> dest(4096);
        std::uint16_t count = 0;
        QVERIFY(Sub_ReadRomToBuff(7, 0xA000C000, 4096, &count, dest.data()));
        QVERIFY(std::equal(dest.begin(), dest.end(), mem.begin() + 0xC000));
    }

    // A stop signal ends a stoppable read between chunks; any other read
    // (a verification) runs to its end.
    void stopSignalEndsOnlyAStoppableRead()
    {
        auto forget = qScopeGuard([] { padstop::noteStopSignal(0); });
        std::vector<std::uint8_t> dest(4096);
        std::uint32_t total = 0;
        int reads = 0;
        fakepad::fake().readHook = [&reads](std::uint32_t, std::uint8_t *, std::uint32_t *count) {
            if (++reads == 2)
                padstop::noteStopSignal(SIGTERM);
            *count = 640;
            return 0;
        };
        QVERIFY(!readRomToBuffer(7, 0xA0000000, 4096, &total, dest.data(), 3, true));
        QCOMPARE(reads, 2);
        QCOMPARE(total, 1280u);
        reads = 0;
        QVERIFY(readRomToBuffer(7, 0xA0000000, 4096, &total, dest.data(), 3));
        QCOMPARE(reads, 7);
        QCOMPARE(total, 4096u);
    }
};

QTEST_GUILESS_MAIN(TestReadRom)
#include "tst_readrom.moc"
