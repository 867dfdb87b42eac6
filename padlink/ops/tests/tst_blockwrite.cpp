// The block write against the scripted fake library: block counts, waits,
// retries and guards.
#include "padlink_ops/BlockWrite.h"
#include "padlink_console/Console.h"
#include "padlink_ops/ControllerSleep.h"
#include "ConsoleCapture.h"
#include "FakePadlink.h"

#include <QtTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// QtTest runs init() and cleanup() around every test function and every data row, so each starts
// with a fresh fake and empty output. The sinks hold references to the two members, which
// therefore have to outlive the capture.
class TestBlockWrite : public QObject
{
    Q_OBJECT

    std::string printed;
    std::vector<std::string> debugLines;

private slots:
    void init()
    {
        fakepad::reset();
        captureConsole(printed, debugLines);
    }
    void cleanup() { releaseConsole(); }

    void blocksAndWaitsForBlockSize52()
    {
        std::vector<std::uint8_t> data(4096);
        // The pattern varies from byte to byte, so neighbouring blocks that were swapped or
        // shifted would show up in the memory comparison.
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = std::uint8_t(i * 13 + 1);
        QVERIFY(Sub_BlockWriteMemBuffToTern(7, 0xC000, data.data(), 4096, true, true));

        std::vector<std::string> expected{"Unit", "Info 7 C000 79 1"};
        // 4096 bytes make 78 full blocks of 52 (4056 bytes) and a last one of 40. The 10 ms sleep
        // follows blocks 0 and 40, and one more comes before the finish.
        for (int k = 0; k < 79; ++k) {
            expected.push_back("Data 7 " + std::to_string(k == 78 ? 40 : 52) + " " + std::to_string(k));
            if (k % 40 == 0)
                expected.push_back("Sleep 10");
        }
        expected.push_back("Sleep 10");
        expected.push_back("Finish 7");
        expected.push_back("WaitReady 7");
        // Compares the whole log, so an additional call or a changed order fails the test too.
        QCOMPARE(fakepad::fake().log, expected);

        QCOMPARE(printed, "\nWriteAddr=0000C000 nBlocks=79\nIO_RomWriteInfo=0\n" + std::string(79, '.') +
                              "\nWrite all 79 blocks ... Successfully\n");
        QCOMPARE(debugLines, (std::vector<std::string>{"nBlockCnt= 1", "before bSuccess= true",
                                                       "after bSuccess= true"}));
        const std::vector<std::uint8_t> &mem = fakepad::fake().memory(0xFFFF);
        QVERIFY(std::equal(data.begin(), data.end(), mem.begin() + 0xC000));
    }

    void unitsSplitTheBuffer()
    {
        // 10000 bytes split into units of 4096, 4096 and 1808. The last needs 35 blocks: 34 full
        // ones (1768 bytes) and one of 40.
        std::vector<std::uint8_t> data(10000, 0x5A);
        QVERIFY(Sub_BlockWriteMemBuffToTern(7, 0x8000, data.data(), 10000, false, false));
        std::vector<std::string> infos;
        for (const std::string &l : fakepad::fake().log)
            if (l.rfind("Info", 0) == 0)
                infos.push_back(l);
        QCOMPARE(infos, (std::vector<std::string>{"Info 7 8000 79 0", "Info 7 9000 79 0", "Info 7 A000 35 0"}));
        QCOMPARE(fakepad::fake().count("WaitReady"), 0);
        QCOMPARE(fakepad::fake().blockLengths.back(), std::uint8_t(1808 - 34 * 52));
        QCOMPARE(int(fakepad::fake().memory(0xFFFF)[0x8000 + 9999]), 0x5A);
    }

    // Nine attempts are the limit, so eight failures still end in success on the ninth; 100 stands
    // for a step that never recovers.
    void retries_data()
    {
        QTest::addColumn<QString>("failing");  // which step fails
        QTest::addColumn<int>("failures");     // how many attempts it fails
        QTest::addColumn<bool>("written");
        QTest::addColumn<int>("attempts");

        QTest::newRow("block fails twice") << "data" << 2 << true << 3;
        QTest::newRow("block fails eight times") << "data" << 8 << true << 9;
        QTest::newRow("block always fails") << "data" << 100 << false << 9;
        QTest::newRow("info refused") << "info" << 100 << false << 9;
        QTest::newRow("info refused once") << "info" << 1 << true << 2;
        QTest::newRow("finish fails") << "finish" << 100 << false << 9;
        QTest::newRow("never ready") << "ready" << 100 << false << 9;
        QTest::newRow("ready on the fourth") << "ready" << 3 << true << 4;
    }
    void retries()
    {
        QFETCH(QString, failing);
        QFETCH(int, failures);
        QFETCH(bool, written);
        QFETCH(int, attempts);

        // std::function copies the lambda it is given, so the countdown lives behind a shared
        // pointer that all copies decrement.
        auto left = std::make_shared<int>(failures);
        auto fail = [left]() { return (*left)-- > 0 ? 4 : 0; };
        fakepad::Fake &f = fakepad::fake();
        if (failing == "data")
            f.dataHook = [fail](std::uint16_t index, std::uint8_t) { return index == 41 ? fail() : 0; };
        else if (failing == "info")
            f.infoHook = [fail](std::uint32_t, std::uint16_t, std::uint8_t) { return fail(); };
        else if (failing == "finish")
            f.finishHook = fail;
        else
            f.waitReadyHook = fail;

        // A copy rather than a reference, since it has to keep the contents from before the write.
        std::vector<std::uint8_t> old = f.memory(0xFFFF);
        std::vector<std::uint8_t> data(4096, 0xA5);
        QCOMPARE(Sub_BlockWriteMemBuffToTern(7, 0xC000, data.data(), 4096, true, true), written);
        // Each attempt announces the unit anew, so the Info lines count attempts whichever step
        // fails.
        QCOMPARE(f.count("Info"), attempts);
        // The hook fails at index 41, so a failed attempt sends 42 blocks and a good one 79. Two
        // failures and a success give 3 * 79 - 2 * 37 = 163, which is 42 + 42 + 79.
        if (failing == "data") {
            // A failed block ends the attempt: nothing after it is sent.
            QCOMPARE(f.count("Data"), attempts * 79 - (attempts - (written ? 1 : 0)) * (79 - 42));
        }
        // Every refused announcement must print at least one exclamation mark, up to the nine
        // attempts made.
        if (failing == "info")
            QCOMPARE(int(std::count(printed.begin(), printed.end(), '!')) >= std::min(failures, 9), true);
        const bool changed = !std::equal(data.begin(), data.end(), f.memory(0xFFFF).begin() + 0xC000);
        // The ready wait comes after the finish has committed the unit, so the new data is in
        // memory even when the call reports failure.
        QCOMPARE(!changed, written || failing == "ready");
        // Blocks are only staged until the finish, so a write that failed earlier must leave the
        // entire image as it was, not just the target range.
        if (!written && failing != "ready")
            QVERIFY(std::equal(old.begin(), old.end(), f.memory(0xFFFF).begin()));
    }

    // An empty write is refused silently, while a zero unit or block size prints both sizes.
    void writeGuards_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("block");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QString>("message");

        QTest::newRow("nothing to write") << 4096 << 52 << 0 << "";
        QTest::newRow("unit size 0") << 0 << 52 << 4096
                                     << "Write failed: the controller reports a write unit of 0 bytes and a "
                                        "block of 52 bytes.\n";
        QTest::newRow("block size 0") << 4096 << 0 << 4096
                                      << "Write failed: the controller reports a write unit of 4096 bytes and a "
                                         "block of 0 bytes.\n";
    }
    void writeGuards()
    {
        QFETCH(int, unit);
        QFETCH(int, block);
        QFETCH(int, bytes);
        QFETCH(QString, message);
        fakepad::fake().unitSize = std::uint32_t(unit);
        fakepad::fake().blockSize = std::uint8_t(block);
        std::vector<std::uint8_t> data(4096, 1);
        QVERIFY(!Sub_BlockWriteMemBuffToTern(7, 0xC000, data.data(), std::uint32_t(bytes), true, true));
        // The refusal has to come before anything is announced or sent; asking for the unit sizes
        // is allowed.
        QCOMPARE(fakepad::fake().count("Info"), 0);
        QCOMPARE(fakepad::fake().count("Data"), 0);
        QCOMPARE(QString::fromStdString(printed), message);
    }
};

// Supplies main() without needing a display. The class is defined in a source file, so the
// generated moc code has to be included after it.
QTEST_GUILESS_MAIN(TestBlockWrite)
#include "tst_blockwrite.moc"
