// The chunked memory read: chunking, word addresses, the failure limit and
// its messages, against the scripted fake library.
#include "FakePadlink.h"
#include "padlink_console/Console.h"
#include "padlink_ops/ReadRom.h"
#include "padlink_ops/StopSignals.h"

#include <QtTest>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Scripts the library's reads: 'S' delivers the length asked for, 'F'
// fails, 'Z' reports success with no bytes, 'O' delivers two bytes fewer.
// Past the script: fail.
struct ReadScript
{
    // One character per read call, used in order.
    std::string steps;
    // Counts every call, also those past the end of the script, so a test can compare it with the
    // number of reads it expects.
    std::size_t next = 0;
    std::vector<std::uint32_t> addresses;
    // Raised before each delivery, so the first delivered chunk is filled with 1, the second with
    // 2, and a destination byte tells which read wrote it.
    std::uint8_t fill = 0;

    // The hook keeps a pointer to this object, so the script must outlive the reads that use it.
    void install()
    {
        fakepad::fake().readHook = [this](std::uint32_t address, std::uint8_t *buf, std::uint32_t *count) {
            addresses.push_back(address);
            const char step = next < steps.size() ? steps[next] : 'F';
            ++next;
            switch (step) {
            case 'S':
            case 'O': {
                // The hook's arguments do not include the length asked for, so it is taken from
                // the fake's record of the current call.
                const std::uint32_t asked = fakepad::fake().lastReadLength;
                *count = step == 'S' ? asked : asked - 2;
                // The whole length is filled even for 'O'; only the reported count is two short.
                std::memset(buf, ++fill, asked);
                return 0;
            }
            case 'Z':
                *count = 0;
                return 0;
            // Takes 'F' as well as any letter without a case of its own.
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
        // The one test object serves all test functions, so the text of the last one has to be
        // dropped.
        printed.clear();
        padconsole::setOutSink([this](const std::string &t) { printed += t; });
    }
    // The sink captures this object, so it is removed before the object can go away.
    void cleanup() { padconsole::setOutSink(nullptr); }

    void chunksOfAParameterRead()
    {
        ReadScript script;
        // 12288 bytes are 20 chunks of 600 and a last one of 288, so 21 reads.
        script.steps = std::string(21, 'S');
        script.install();
        // The 16 bytes past the region keep the value 0xEE unless a read writes too far.
        std::vector<std::uint8_t> dest(12288 + 16, 0xEE);
        std::uint16_t count = 0;
        QVERIFY(Sub_ReadRomToBuff(7, 0xA000C000, 12288, &count, dest.data()));
        QCOMPARE(script.next, std::size_t(21));
        QCOMPARE(count, std::uint16_t(12288));
        QCOMPARE(script.addresses.front(), 0xA000C000u);
        // In this region addresses count bytes, so each chunk moves on by 600 and the last starts
        // 12000 past the base.
        QCOMPARE(script.addresses.back(), 0xA000C000u + 20 * 600);
        // The 21st chunk asks only for the last 288 bytes; nothing beyond.
        QCOMPARE(dest[12288 - 288], std::uint8_t(21));
        // The last byte of chunk 20 borders directly on chunk 21, so the chunks neither overlap
        // nor leave a gap.
        QCOMPARE(dest[12288 - 289], std::uint8_t(20));
        QCOMPARE(dest[12288], std::uint8_t(0xEE));
        QCOMPARE(dest[12288 + 15], std::uint8_t(0xEE));
        QCOMPARE(printed, std::string());
    }

    void wordAddressesAdvanceInWords()
    {
        ReadScript script;
        script.steps = "SSS";
        script.install();
        std::vector<std::uint8_t> dest(1800);
        std::uint32_t total = 0;
        QVERIFY(readRomToBuffer(7, 0x50000000, 1800, &total, dest.data(), 3));
        // Here an address counts four-byte words: 600 bytes are 150 words, so each step is 0x96.
        QCOMPARE(script.addresses, (std::vector<std::uint32_t>{0x50000000, 0x50000096, 0x5000012C}));
        QCOMPARE(total, 1800u);
    }

    // Each read asks for what is still wanted, in whole answer reports
    // where it can, and says how much follows: nothing past the region.
    void readsAskOnlyForTheRegion_data()
    {
        QTest::addColumn<std::uint32_t>("size");
        QTest::addColumn<std::vector<std::uint32_t>>("lengths");
        // Six chunks of 600 make 3600 bytes and leave 496.
        QTest::newRow("parameter block") << 4096u << std::vector<std::uint32_t>{600, 600, 600, 600, 600, 600, 496};
        QTest::newRow("one short read") << 100u << std::vector<std::uint32_t>{100};
        // The two bytes left after the first chunk are asked for as a whole word of four, yet the
        // total reported must still be 602.
        QTest::newRow("odd size in whole words") << 602u << std::vector<std::uint32_t>{600, 4};
        // 109 * 600 = 65400, which leaves 136.
        QTest::newRow("64 KiB") << 65536u << [] {
            std::vector<std::uint32_t> v(109, 600);
            v.push_back(136);
            return v;
        }();
    }
    void readsAskOnlyForTheRegion()
    {
        QFETCH(std::uint32_t, size);
        QFETCH(std::vector<std::uint32_t>, lengths);
        std::vector<std::uint32_t> asked, following;
        // Reports full success without touching the buffer, since only the requests matter here.
        fakepad::fake().readHook = [&](std::uint32_t, std::uint8_t *, std::uint32_t *count) {
            asked.push_back(fakepad::fake().lastReadLength);
            following.push_back(fakepad::fake().lastReadFollowing);
            *count = fakepad::fake().lastReadLength;
            return 0;
        };
        std::vector<std::uint8_t> dest(size);
        std::uint32_t total = 0;
        QVERIFY(readRomToBuffer(7, 0xA000C000, size, &total, dest.data(), 3));
        QCOMPARE(total, size);
        QCOMPARE(asked, lengths);
        std::vector<std::uint32_t> rest;
        std::uint32_t left = 0;
        // Going backwards, each read's "following" is the sum of the lengths after it. For 4096
        // that gives 3496 for the first read and 0 for the last; for 602 it gives 4 and 0, counted
        // in the rounded length.
        for (auto it = lengths.rbegin(); it != lengths.rend(); ++it) {
            rest.insert(rest.begin(), left);
            left += *it;
        }
        QCOMPARE(following, rest);
    }

    // The limit applies to failures in a row, and a chunk that arrives sets the count back. Every
    // failure prints one retry line, including the one that ends the read.
    void failureLimit_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("calls");
        QTest::addColumn<int>("retryLines");

        // 1200 bytes wanted = two good chunks.
        QTest::newRow("two good chunks") << "SS" << 3 << true << 2 << 0;
        QTest::newRow("two failures then recovers") << "FFSFFS" << 3 << true << 6 << 4;
        // The third failure in a row ends the read after four calls, and it still prints its line,
        // hence 3.
        QTest::newRow("three in a row after a success") << "SFFF" << 3 << false << 4 << 3;
        QTest::newRow("failures reset by a success") << "FFSFF" "S" << 3 << true << 6 << 4;
        QTest::newRow("five allowed") << "FFFFS" "S" << 5 << true << 6 << 4;
        QTest::newRow("five in a row end it") << "FFFFF" << 5 << false << 5 << 5;
        QTest::newRow("limit 1") << "F" << 1 << false << 1 << 1;
        // With no failures allowed not even the first read is made, and the result is false.
        QTest::newRow("limit 0 reads nothing") << "SS" << 0 << false << 0 << 0;
        // A success without bytes makes no progress, so it has to use up the limit; otherwise the
        // read could go on for ever.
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
        std::vector<std::uint8_t> dest(1200);
        std::uint32_t total = 0;
        QCOMPARE(readRomToBuffer(7, 0xA0000000, 1200, &total, dest.data(), unsigned(limit)), ok);
        QCOMPARE(int(script.next), calls);
        int lines = 0;
        for (std::size_t p = printed.find("Retry!!!\n"); p != std::string::npos; p = printed.find("Retry!!!\n", p + 1))
            ++lines;
        QCOMPARE(lines, retryLines);
        // The full total appears only together with success; a read that was given up reports
        // less.
        QCOMPARE(total == 1200u, ok);
    }

    void messages()
    {
        ReadScript script;
        // The number in brackets is the run of failures at one address, so it starts again at 1
        // once the first chunk is in. 'O' delivers 598 of 600 bytes, which is not a multiple of 4:
        // that brings the last message but does not fail the read.
        script.steps = "FSFFOS";
        script.install();
        std::vector<std::uint8_t> dest(1200);
        std::uint16_t count = 0;
        QVERIFY(Sub_ReadRomToBuff(7, 0xA000C000, 1200, &count, dest.data()));
        QCOMPARE(printed, std::string("Read A000C000 Error(1)..., Retry!!!\n"
                                      "Read A000C258 Error(1)..., Retry!!!\n"
                                      "Read A000C258 Error(2)..., Retry!!!\n"
                                      "The byte number of data isn't a multiple of 4.\n"));
        QCOMPARE(count, std::uint16_t(1200));
    }

    void countIsSixteenBits()
    {
        // The memory model of the fake: a whole 64 KiB image.
        std::vector<std::uint8_t> dest(0x10000);
        // Starts at 1 so that the 0 below must have been stored by the call.
        std::uint16_t count = 1;
        QVERIFY(Sub_ReadRomToBuff(7, 0xA0000000, 0x10000, &count, dest.data()));
        // 0x10000 does not fit in 16 bits and wraps to 0 although the read succeeded. Callers of
        // this form cannot tell a full 64 KiB from nothing by the count alone; the 32-bit total
        // below can.
        QCOMPARE(count, std::uint16_t(0));
        std::uint32_t total = 0;
        QVERIFY(readRomToBuffer(7, 0xA0000000, 0x10000, &total, dest.data(), 3));
        QCOMPARE(total, 0x10000u);
    }

    void readsTheChipMemory()
    {
        std::vector<std::uint8_t> &mem = fakepad::fake().memory(0xFFFF);
        // The pattern repeats only every 256 bytes, and 600 is not a multiple of that, so swapped
        // or shifted chunks would not compare equal.
        for (std::size_t i = 0; i < mem.size(); ++i)
            mem[i] = std::uint8_t(i * 7 + 3);
        std::vector<std::uint8_t> dest(4096);
        std::uint16_t count = 0;
        QVERIFY(Sub_ReadRomToBuff(7, 0xA000C000, 4096, &count, dest.data()));
        // The low 16 bits of the address, C000, are the offset into the fake's memory.
        QVERIFY(std::equal(dest.begin(), dest.end(), mem.begin() + 0xC000));
    }

    // A stop signal ends a stoppable read between chunks; any other read
    // (a verification) runs to its end.
    void stopSignalEndsOnlyAStoppableRead()
    {
        // Clears the noted signal however the test ends, also when a failed check returns early,
        // so later reads do not see it.
        auto forget = qScopeGuard([] { padstop::noteStopSignal(0); });
        std::vector<std::uint8_t> dest(4096);
        std::uint32_t total = 0;
        int reads = 0;
        fakepad::fake().readHook = [&reads](std::uint32_t, std::uint8_t *, std::uint32_t *count) {
            // The signal arrives during the second read. That chunk is still taken, and the read
            // stops before the third, so the total is 1200.
            if (++reads == 2)
                padstop::noteStopSignal(SIGTERM);
            *count = fakepad::fake().lastReadLength;
            return 0;
        };
        QVERIFY(!readRomToBuffer(7, 0xA0000000, 4096, &total, dest.data(), 3, true));
        QCOMPARE(reads, 2);
        QCOMPARE(total, 1200u);
        reads = 0;
        // The signal is still noted from the first run and is noted again at read 2, yet without
        // the last argument all seven chunks are read.
        QVERIFY(readRomToBuffer(7, 0xA0000000, 4096, &total, dest.data(), 3));
        QCOMPARE(reads, 7);
        QCOMPARE(total, 4096u);
    }
};

// The hooks and the fake need no window system, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestReadRom)
#include "tst_readrom.moc"
