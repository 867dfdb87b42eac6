// The start-up step against the scripted fake library.
#include "padlink_console/Console.h"
#include "padlink_ops/ControllerSleep.h"
#include "ConsoleCapture.h"

#include <algorithm>
#include "FakePadlink.h"
#include "tapfit_controller/InitialP.h"
#include "padlink_ops/OrientationFlags.h"
#include "tapfit_controller/KorvelBaseException.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

Q_DECLARE_METATYPE(std::string)

namespace {

// Writes bytes as upper-case hex pairs with one space between them, so {0x00, 0x01} gives "00 01";
// n = 0 gives an empty string.
std::string hexBytes(const std::uint8_t *p, int n)
{
    std::string s;
    // Room for exactly the longest piece: a space, two digits and the terminator.
    char buf[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", p[i]);
        s += buf;
    }
    return s;
}

// Stands in for the progress window and records the calls in order, so a test can tell a step that
// finished from one that was cut off by an exception.
struct RecordingProgress : IInitialProgress
{
    std::vector<std::string> events;
    void start(const std::string &title, int width, int height) override
    {
        events.push_back("start " + title + " " + std::to_string(width) + "x" + std::to_string(height));
    }
    void finish() override { events.push_back("finish"); }
};

// Returns the log minus the entries that begin with prefix, the order kept. An entry shorter than
// the prefix cannot match and stays.
std::vector<std::string> without(const std::vector<std::string> &log, const std::string &prefix)
{
    std::vector<std::string> out;
    for (const std::string &l : log)
        if (l.compare(0, prefix.size(), prefix) != 0)
            out.push_back(l);
    return out;
}

} // namespace

// Runs the start-up step against the fake controller. Each test sets the fake's memory, hooks and
// replies, makes the call, then judges it by the fake's log and memory, the captured console text
// and the returned result or exception. One object serves all tests, so init and cleanup must
// bring the shared state back every time.
class TestController : public QObject
{
    Q_OBJECT

    std::string printed;
    std::vector<std::string> debugLines;

private slots:
    void init()
    {
        // The reset has to come before the reply byte is set, or it would act on that byte too.
        // With 0xEF there the identity write ends in "update sucess!";
        // initialReportsIdentityFailure puts 0 there to get the failure text.
        fakepad::reset();
        fakepad::fake().response[4] = 0xEF;
        captureConsole(printed, debugLines);
    }
    // Qt Test calls this after each test and data row, failed ones included, so the console
    // capture does not carry over.
    void cleanup() { releaseConsole(); }

    void exceptionCarriesMessageAndCode()
    {
        try {
            throw KorvelBaseException("Can't open KorVel device", -1);
        } catch (const std::exception &e) {
            // Caught by the base class on purpose: the text must arrive through the virtual
            // what(), and the code through a cast back to the real type.
            QCOMPARE(std::string(e.what()), std::string("Can't open KorVel device"));
            const auto *k = dynamic_cast<const KorvelBaseException *>(&e);
            QVERIFY(k);
            QCOMPARE(k->getCode(), -1);
        }
    }

    // ---- the start-up step ----------------------------------------------

    void initialPrepares()
    {
        // Keeps the reads out of the log, so the list of steps below can be compared exactly.
        // initialThrows leaves them on because it counts them.
        fakepad::fake().logReads = false;
        RecordingProgress progress;
        InitialP(InitialFlags{true, false, true}, &progress);

        QCOMPARE(progress.events, (std::vector<std::string>{
                                      "start Initial parameter , don't touch , thank you 500x20", "finish"}));
        const std::vector<std::uint8_t> &mem = fakepad::fake().memory(0xFFFF);
        // The flags go in as swap, invx, invy and land at C23C, C246 and C247: {true, false, true}
        // becomes 1, 0, 1.
        QCOMPARE(int(mem[0xC23C]), 1);
        QCOMPARE(int(mem[0xC246]), 0);
        QCOMPARE(int(mem[0xC247]), 1);
        QCOMPARE(int(mem[0xC000]), 0xFF); // the rest of the block as read

        // The data blocks and the 10 ms sleeps are dropped; what remains is the order that
        // matters. Reporting is stopped before the block write and resumed before the reset, and
        // after the reopening the same pair encloses the identity command.
        const std::vector<std::string> steps = without(without(fakepad::fake().log, "Data"), "Sleep 10");
        QCOMPARE(steps, (std::vector<std::string>{"Open", "ReportToOS 7 0 0", "Unit", "Info 7 C000 79 1",
                                                  "Finish 7", "WaitReady 7", "ReportToOS 7 1 0", "Reset 7",
                                                  // Off the bus at once, back at the first open:
                                                  // no time waited.
                                                  "Close 7", "Open", "Close 7", "Open", "ReportToOS 7 0 0",
                                                  "CmdWrite 7 64", "CmdRead 7 0 0", "ReportToOS 7 1 0",
                                                  "Close 7"}));
        // rfind with position 0 tests for "starts with": nothing may be printed ahead of this
        // line.
        QVERIFY(printed.rfind("ROM = sucess\n", 0) == 0);
        QVERIFY(printed.find(" Successfully\nWrite firmware memory successfully.\n\n") != std::string::npos);
        QVERIFY(printed.find("update sucess!\n") != std::string::npos);
        const auto swapLine = std::find(debugLines.begin(), debugLines.end(), std::string("swap= 1"));
        // If the line is missing, find returns end() and the distance is 0, so the test stops here
        // before swapLine + 3 could run past the end.
        QVERIFY(debugLines.end() - swapLine >= 3);
        QCOMPARE(std::vector<std::string>(swapLine, swapLine + 3),
                 (std::vector<std::string>{"swap= 1", "invx= 0", "invy= 1"}));
        // The identity: Ax = By = 1, model 2.
        QCOMPARE(hexBytes(fakepad::fake().lastCommand.data() + 8, 8), std::string("00 01 00 00 00 00 00 00"));
        // Counts the opens made while waiting for the controller as well: each one that succeeded
        // must have been closed.
        QCOMPARE(fakepad::fake().openHandles, 0);
    }

    // A block that could not be read must not be written back, since its other bytes would be
    // unknown. The failure is printed, not thrown.
    void initialSkipsWriteAfterFailedRead()
    {
        // Far more than the 21 reads that fetch the whole block, so the read cannot succeed.
        fakepad::fake().failReads = 1000;
        // Must be a copy: memory() hands out a reference, and comparing that with itself later
        // would prove nothing.
        const std::vector<std::uint8_t> before = fakepad::fake().memory(0xFFFF);
        RecordingProgress progress;
        InitialP(InitialFlags{true, true, true}, &progress);
        // Neither the opening of a block write nor any of its data was sent, so the write was not
        // even begun.
        QCOMPARE(fakepad::fake().count("Info"), 0);
        QCOMPARE(fakepad::fake().count("Data"), 0);
        QVERIFY(fakepad::fake().memory(0xFFFF) == before);
        QVERIFY(printed.find("initial ROM recieve fail\n\nParameter block not written: it could not be read.\n") !=
                std::string::npos);
        QVERIFY(printed.find("Write firmware memory") == std::string::npos);
        // The rest of the step still runs: resume, reset, identity.
        QCOMPARE(fakepad::fake().count("ReportToOS 7 1 0"), 2);
        QCOMPARE(fakepad::fake().count("Reset"), 1);
        QCOMPARE(fakepad::fake().commandsSent, 1);
        QCOMPARE(progress.events.back(), std::string("finish"));
    }

    // The flags found before the write come back, and a restore puts them
    // into the block again; unusable settings write no flag at all.
    void initialKeepsOldFlagsForRestore()
    {
        fakepad::fake().logReads = false;
        // A reference, so the bytes set below land in the fake's own memory. The old flags 1, 1, 0
        // are the opposite of the requested 0, 0, 1, so old and new values cannot be mistaken for
        // each other.
        std::vector<std::uint8_t> &mem = fakepad::fake().memory(0xFFFF);
        mem[0xC23C] = 1;
        mem[0xC246] = 1;
        mem[0xC247] = 0;
        // The low byte sits at the lower address: 0x13 + 0x01 * 256 = 19 + 256 = 275.
        mem[0xCFEC] = 0x13; // firmware version 0x0113 = 275
        mem[0xCFED] = 0x01;
        const InitialResult r = InitialP(InitialFlags{false, false, true}, nullptr);
        QVERIFY(r.blockRead && r.flagsWritten && r.neutralWritten);
        QCOMPARE(int(r.oldFlags[0]), 1);
        QCOMPARE(int(r.oldFlags[1]), 1);
        QCOMPARE(int(r.oldFlags[2]), 0);
        QCOMPARE(r.firmware, std::string("275"));
        QCOMPARE(int(fakepad::fake().memory(0xFFFF)[0xC23C]), 0);
        QCOMPARE(int(fakepad::fake().memory(0xFFFF)[0xC247]), 1);

        // Works without an open handle from the caller and does its own block write and reset,
        // which is why two resets are counted below.
        QVERIFY(restoreOrientationFlags(r.oldFlags));
        const std::vector<std::uint8_t> &after = fakepad::fake().memory(0xFFFF);
        QCOMPARE(int(after[0xC23C]), 1);
        QCOMPARE(int(after[0xC246]), 1);
        QCOMPARE(int(after[0xC247]), 0);
        QCOMPARE(fakepad::fake().count("Reset"), 2);
        QCOMPARE(fakepad::fake().openHandles, 0);
    }

    // After the reset of the start-up step, and of the flags put back, the
    // routines wait until the controller answers again, bounded: 2 s to
    // drop off, then 10 s to come back (the fake's sleeps only count).
    void afterTheResetWaitsForTheController_data()
    {
        QTest::addColumn<bool>("flags");       // the flags put back, else the start-up step
        QTest::addColumn<bool>("drops");       // the reset takes the controller off the bus
        QTest::addColumn<int>("missedOpens");  // opens after the reset that find nothing; -1: all
        QTest::addColumn<bool>("back");
        QTest::addColumn<int>("polls");        // sleeps of one poll
        // One poll sleeps 20 ms, so 50 polls are 1 s and 500 are the full 10 s for coming back. In
        // "reset not taken" the controller never leaves the bus: the 2 s for dropping off run out
        // after 100 polls and the routine goes on with it.
        for (const bool flags : {false, true}) {
            const char *what = flags ? "flags: " : "start-up: ";
            QTest::newRow(qPrintable(QString(what) + "back at once")) << flags << true << 0 << true << 0;
            QTest::newRow(qPrintable(QString(what) + "back after 1 s")) << flags << true << 50 << true << 50;
            QTest::newRow(qPrintable(QString(what) + "never back")) << flags << true << -1 << false << 500;
            QTest::newRow(qPrintable(QString(what) + "reset not taken")) << flags << false << 0 << true << 100;
        }
    }
    void afterTheResetWaitsForTheController()
    {
        QFETCH(bool, flags);
        QFETCH(bool, drops);
        QFETCH(int, missedOpens);
        QFETCH(bool, back);
        QFETCH(int, polls);
        fakepad::Fake &f = fakepad::fake();
        f.logReads = false;
        f.resetDrops = drops;
        int missed = 0;
        // Opens succeed until a reset is in the log; after that the first missedOpens of them
        // fail. With 50, opens 1 to 50 return -1 and the 51st returns 7; with 0 the first one
        // already succeeds; with -1 the left part of the inner test is false and none succeeds.
        f.openHook = [&f, &missed, missedOpens] {
            if (f.count("Reset") == 0 || (missedOpens >= 0 && missed >= missedOpens))
                return 7;
            ++missed;
            return -1;
        };
        bool ok = false;
        if (flags) {
            const std::uint8_t wanted[3] = {1, 1, 1};
            ok = restoreOrientationFlags(wanted);
            // Holds in the "never back" row too: the flags are in the block before the reset, and
            // only the return value tells that the controller stayed away.
            QCOMPARE(int(f.memory(0xFFFF)[0xC23C]), 1);
        } else {
            const InitialResult r = InitialP(InitialFlags{true, true, true}, nullptr);
            // The flags count as written whether or not the controller returns; its absence shows
            // in neutralWritten alone.
            QVERIFY(r.flagsWritten);
            ok = r.neutralWritten;
            // Only a controller that answers again gets the neutral calibration.
            QCOMPARE(f.commandsSent, back ? 1 : 0);
        }
        QCOMPARE(ok, back);
        QCOMPARE(f.count("Reset"), 1);
        QCOMPARE(f.count("Sleep 20"), polls);
        QCOMPARE(f.openHandles, 0);
    }

    void initialWritesNoUnusableFlag()
    {
        fakepad::fake().logReads = false;
        const std::vector<std::uint8_t> before = fakepad::fake().memory(0xFFFF);
        InitialFlags flags{true, true, true};
        // Turns off the flag write as a whole, while usable[i] in the next test holds back a
        // single flag. The block is still read.
        flags.write = false;
        const InitialResult r = InitialP(flags, nullptr);
        QVERIFY(r.blockRead);
        QVERIFY(!r.flagsWritten);
        QCOMPARE(fakepad::fake().count("Info"), 0);
        QVERIFY(fakepad::fake().memory(0xFFFF) == before);
        QVERIFY(printed.find("Orientation flags not written") != std::string::npos);
    }

    // An unusable flag keeps the block's own value; the other two are written.
    void initialWritesOnlyUsableFlags()
    {
        fakepad::fake().logReads = false;
        // The block starts as 1, 0, 0 and the request is 0, 1, 1, so each flag would change if
        // written. Swap is marked unusable and has to stay 1.
        std::vector<std::uint8_t> &mem = fakepad::fake().memory(0xFFFF);
        mem[0xC23C] = 1;
        mem[0xC246] = 0;
        mem[0xC247] = 0;
        InitialFlags flags{false, true, true};
        flags.usable[0] = false;
        const InitialResult r = InitialP(flags, nullptr);
        QVERIFY(r.flagsWritten);
        const std::vector<std::uint8_t> &after = fakepad::fake().memory(0xFFFF);
        QCOMPARE(int(after[0xC23C]), 1);
        QCOMPARE(int(after[0xC246]), 1);
        QCOMPARE(int(after[0xC247]), 1);
        // The result reports what the block now holds, 1, and not the 0 that was asked for.
        QCOMPARE(int(r.flagsAfter[0]), 1);
        QCOMPARE(int(r.flagsAfter[1]), 1);
        QVERIFY(printed.find("Orientation flag swap not written") != std::string::npos);
        QVERIFY(printed.find("invx not written") == std::string::npos);
    }

    // Refused before the first write: nothing is written, delivery resumed.
    void initialWritesNothingWhenRefused()
    {
        fakepad::fake().logReads = false;
        const std::vector<std::uint8_t> before = fakepad::fake().memory(0xFFFF);
        bool asked = false;
        // The callback gets the result so far, after the read and before the first write;
        // returning false refuses the rest. Setting asked inside it also proves that it was
        // called.
        const InitialResult r = InitialP(InitialFlags{true, true, true}, nullptr, [&](const InitialResult &found) {
            asked = found.blockRead;
            return false;
        });
        QVERIFY(asked && r.refused && !r.flagsWritten && !r.neutralWritten);
        QVERIFY(fakepad::fake().memory(0xFFFF) == before);
        QCOMPARE(fakepad::fake().commandsSent, 0);
        QCOMPARE(fakepad::fake().count("Reset"), 0);
        // One resume only: the identity step, which has its own stop and resume, is not reached.
        QCOMPARE(fakepad::fake().count("ReportToOS 7 1 0"), 1);
        QCOMPARE(fakepad::fake().openHandles, 0);
    }

    // A block write that fails at its finish is printed and not thrown; the reset and the identity
    // write still follow.
    void initialGoesOnAfterFailedWrite()
    {
        fakepad::fake().logReads = false;
        fakepad::fake().finishHook = [] { return 4; };
        InitialP(InitialFlags{}, nullptr);
        QVERIFY(printed.find("Write firmware memory failed.\n") != std::string::npos);
        QCOMPARE(fakepad::fake().count("Reset"), 1);
        QVERIFY(printed.find("update sucess!\n") != std::string::npos);
    }

    void initialReportsIdentityFailure()
    {
        fakepad::fake().logReads = false;
        fakepad::fake().response[4] = 0;
        InitialP(InitialFlags{}, nullptr);
        // Guards the next line: with fewer than 14 characters the subtraction would wrap and
        // substr would throw. 14 is the length of the expected ending, 12 letters and signs plus
        // two line ends.
        QVERIFY(printed.size() >= 14);
        QCOMPARE(printed.substr(printed.size() - 14), std::string("update fail!\n\n"));
    }

    void initialThrows_data()
    {
        QTest::addColumn<int>("handle");
        QTest::addColumn<QString>("reportFails");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("reads");

        QTest::newRow("no controller") << -1 << "" << "Can't open KorVel device" << -1 << 0;
        // Stopping and resuming share the code -4, so the message and the number of reads tell
        // them apart: the stop fails before the first read, the resume after the whole block was
        // read.
        QTest::newRow("stop fails") << 7 << "stop" << "Stop report to OS fail" << -4 << 0;
        QTest::newRow("resume fails") << 7 << "resume" << "Start report to OS fail" << -4 << 21; // 12288 bytes in reads of 600
    }
    void initialThrows()
    {
        QFETCH(int, handle);
        QFETCH(QString, reportFails);
        QFETCH(QString, message);
        QFETCH(int, code);
        QFETCH(int, reads);
        fakepad::fake().handle = handle;
        // Fails just the call named by the row; a nonzero argument means resume. The empty name of
        // the first row matches neither, so both succeed.
        fakepad::fake().reportHook = [reportFails](std::uint8_t on) {
            return !(reportFails == (on ? "resume" : "stop"));
        };
        RecordingProgress progress;
        try {
            InitialP(InitialFlags{}, &progress);
            QFAIL("no exception");
        } catch (const KorvelBaseException &e) {
            QCOMPARE(QString::fromUtf8(e.what()), message);
            QCOMPARE(e.getCode(), code);
        }
        QCOMPARE(fakepad::fake().count("Read"), reads);
        QCOMPARE(fakepad::fake().count("Reset"), 0);
        // The handle must be closed on the way out of the exception as well.
        QCOMPARE(fakepad::fake().openHandles, 0);
        QCOMPARE(progress.events.size(), std::size_t(1)); // started, never finished
    }
};

QTEST_GUILESS_MAIN(TestController)
#include "tst_controller.moc"
