// The menu's controller routines against the scripted fake library:
// coefficient encoding, the calibration command and its acknowledgement,
// and the start-up step.
#include "CaliCommand.h"
#include "CaliEncoding.h"
#include "Console.h"
#include "ControllerSleep.h"
#include "ConsoleCapture.h"

#include <algorithm>
#include "FakePadlink.h"
#include "InitialP.h"
#include "KorvelBaseException.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

Q_DECLARE_METATYPE(std::string)

namespace {

std::string hexBytes(const std::uint8_t *p, int n)
{
    std::string s;
    char buf[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", p[i]);
        s += buf;
    }
    return s;
}

struct RecordingProgress : IInitialProgress
{
    std::vector<std::string> events;
    void start(const std::string &title, int width, int height) override
    {
        events.push_back("start " + title + " " + std::to_string(width) + "x" + std::to_string(height));
    }
    void finish() override { events.push_back("finish"); }
};

std::vector<std::string> without(const std::vector<std::string> &log, const std::string &prefix)
{
    std::vector<std::string> out;
    for (const std::string &l : log)
        if (l.compare(0, prefix.size(), prefix) != 0)
            out.push_back(l);
    return out;
}

} // namespace

class TestController : public QObject
{
    Q_OBJECT

    std::string printed;
    std::vector<std::string> debugLines;

private slots:
    void init()
    {
        fakepad::reset();
        fakepad::fake().response[4] = 0xEF;
        captureConsole(printed, debugLines);
    }
    void cleanup() { releaseConsole(); }

    void exceptionCarriesMessageAndCode()
    {
        try {
            throw KorvelBaseException("Can't open KorVel device", -1);
        } catch (const std::exception &e) {
            QCOMPARE(std::string(e.what()), std::string("Can't open KorVel device"));
            const auto *k = dynamic_cast<const KorvelBaseException *>(&e);
            QVERIFY(k);
            QCOMPARE(k->getCode(), -1);
        }
    }

    // ---- coefficient encoding -------------------------------------------

    void encoding_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("perspective");
        QTest::addColumn<std::string>("bytes"); // empty: out of range

        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("1.0") << 1.0 << false << std::string("00 01 00 00");
        QTest::newRow("0.5") << 0.5 << false << std::string("00 00 7F FF");
        QTest::newRow("-0.5") << -0.5 << false << std::string("80 00 7F FF");
        QTest::newRow("-1.25") << -1.25 << false << std::string("FF FF 3F FF");
        QTest::newRow("-39.99") << -39.99 << false << std::string("FF D9 FD 6F");
        QTest::newRow("-0.0") << -0.0 << false << std::string("00 00 00 00");
        QTest::newRow("32767") << 32767.0 << false << std::string("7F FF 00 00");
        QTest::newRow("-32767") << -32767.0 << false << std::string("80 01 00 00");
        QTest::newRow("32767.5") << 32767.5 << false << std::string();
        QTest::newRow("-32767.5") << -32767.5 << false << std::string();
        QTest::newRow("NaN") << nan << false << std::string();
        QTest::newRow("+inf") << inf << false << std::string();
        QTest::newRow("-inf") << -inf << false << std::string();
        QTest::newRow("R 0.0001") << 0.0001 << true << std::string("00 00 34 6D");
        QTest::newRow("R -0.0001") << -0.0001 << true << std::string("FF FF CB 93");
        QTest::newRow("R 1.25") << 1.25 << true << std::string("02 00 00 00");
        QTest::newRow("R -0.0") << -0.0 << true << std::string("00 00 00 00");
        QTest::newRow("R 32767.5") << 32767.5 << true << std::string();
        QTest::newRow("R NaN") << nan << true << std::string();
        QTest::newRow("R -inf") << -inf << true << std::string();
    }
    void encoding()
    {
        QFETCH(double, value);
        QFETCH(bool, perspective);
        QFETCH(std::string, bytes);

        // Ax is command byte 8, R1 command byte 44.
        double ordered[8] = {1, 0, 0, 1, 0, 0, 0, 0};
        const int index = perspective ? 6 : 0;
        ordered[index] = value;
        std::uint8_t out[40] = {};
        const bool ok = Sub_EncodeCaliParam(ordered, out, 8, 40);
        QCOMPARE(ok, !bytes.empty());
        if (ok)
            QCOMPARE(hexBytes(out + 4 * index, 4), bytes);

        // The same value through the whole write: sent in its place, or
        // refused with nothing sent at all.
        fakepad::fake().log.clear();
        const int rc = perspective ? Sub_WriteCaliParam(1, 0, 0, 1, 0, 0, 2, value, 0)
                                   : Sub_WriteCaliParam(value, 0, 0, 1, 0, 0, 2, 0, 0);
        if (bytes.empty()) {
            QCOMPARE(rc, -2);
            QCOMPARE(fakepad::fake().commandsSent, 0);
            QCOMPARE(fakepad::fake().count("ReportToOS"), 0);
        } else {
            QCOMPARE(rc, 0);
            QCOMPARE(hexBytes(fakepad::fake().lastCommand.data() + (perspective ? 44 : 8), 4), bytes);
        }
        QCOMPARE(fakepad::fake().openHandles, 0);
    }

    void encodingRefusesSmallBuffer()
    {
        const double v[8] = {1, 0, 0, 1, 0, 0, 0, 0};
        std::uint8_t out[40] = {};
        QVERIFY(!Sub_EncodeCaliParam(v, out, 8, 31));
        QVERIFY(Sub_EncodeCaliParam(v, out, 8, 32));
    }

    void encodingPrintsPerspectiveLines()
    {
        const double v[8] = {1, 0, 0, 1, 0, 0, 0.0001, -0.0001};
        std::uint8_t out[40] = {};
        QVERIFY(Sub_EncodeCaliParam(v, out, 8, 40));
        // Debug lines, never on standard output.
        QCOMPARE(printed, std::string());
        QCOMPARE(debugLines, (std::vector<std::string>{"the 6 raw is 13421.772800", "the 6 int is 13421",
                                                       "the 7 raw is -13421.772800", "the 7 int is -13421"}));
    }

    // ---- the calibration command ----------------------------------------

    void commandLayout()
    {
        std::uint8_t encoded[40];
        for (int i = 0; i < 40; ++i)
            encoded[i] = std::uint8_t(0x10 + i);
        QVERIFY(Sub_SendCaliCmd(7, encoded, 40, 2));
        const auto &c = fakepad::fake().lastCommand;
        QCOMPARE(hexBytes(c.data(), 8), std::string("09 33 88 00 00 00 FA 67"));
        QCOMPARE(hexBytes(c.data() + 8, 8), std::string("10 11 12 13 14 15 16 17"));
        QCOMPARE(hexBytes(c.data() + 16, 4), std::string("00 00 FB 67"));
        QCOMPARE(hexBytes(c.data() + 20, 8), std::string("18 19 1A 1B 1C 1D 1E 1F"));
        QCOMPARE(hexBytes(c.data() + 28, 4), std::string("00 00 FC 67"));
        QCOMPARE(hexBytes(c.data() + 32, 8), std::string("20 21 22 23 24 25 26 27"));
        QCOMPARE(hexBytes(c.data() + 40, 4), std::string("00 00 FD 67"));
        QCOMPARE(hexBytes(c.data() + 44, 8), std::string("28 29 2A 2B 2C 2D 2E 2F"));
        QCOMPARE(hexBytes(c.data() + 52, 12), std::string("02 01 00 00 00 00 00 00 00 00 00 00"));
        QCOMPARE(fakepad::fake().log,
                 (std::vector<std::string>{"CmdWrite 7 64", "CmdRead 7 0 0"}));
    }

    void acknowledgement_data()
    {
        QTest::addColumn<int>("byte4");
        QTest::addColumn<int>("byte5");
        QTest::addColumn<bool>("writeOk");
        QTest::addColumn<bool>("readOk");
        QTest::addColumn<bool>("acknowledged");

        QTest::newRow("EF 00") << 0xEF << 0x00 << true << true << true;
        QTest::newRow("00 BE") << 0x00 << 0xBE << true << true << true;
        QTest::newRow("EF BE") << 0xEF << 0xBE << true << true << true;
        QTest::newRow("00 00") << 0x00 << 0x00 << true << true << false;
        QTest::newRow("BE EF swapped") << 0xBE << 0xEF << true << true << false;
        QTest::newRow("no response") << 0xEF << 0xBE << true << false << false;
        QTest::newRow("not sent") << 0xEF << 0xBE << false << true << false;
    }
    void acknowledgement()
    {
        QFETCH(int, byte4);
        QFETCH(int, byte5);
        QFETCH(bool, writeOk);
        QFETCH(bool, readOk);
        QFETCH(bool, acknowledged);
        fakepad::fake().response[4] = std::uint8_t(byte4);
        fakepad::fake().response[5] = std::uint8_t(byte5);
        fakepad::fake().cmdWriteResult = writeOk;
        fakepad::fake().cmdReadResult = readOk;
        const std::uint8_t encoded[40] = {};
        QCOMPARE(Sub_SendCaliCmd(7, encoded, 40, 2), acknowledged);
        QCOMPARE(fakepad::fake().count("CmdRead"), writeOk ? 1 : 0);
    }

    void writeCaliParamResults_data()
    {
        QTest::addColumn<int>("handle");
        QTest::addColumn<QString>("reportFails"); // "stop", "resume" or ""
        QTest::addColumn<bool>("acked");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("calls");

        QTest::newRow("written") << 7 << "" << true << 0
                                 << QStringList{"Open", "ReportToOS 7 0 0", "CmdWrite 7 64", "CmdRead 7 0 0",
                                                "ReportToOS 7 1 0", "Close 7"};
        QTest::newRow("no controller") << -1 << "" << true << -1 << QStringList{"Open"};
        QTest::newRow("stop fails") << 7 << "stop" << true << -1
                                    << QStringList{"Open", "ReportToOS 7 0 0", "Close 7"};
        QTest::newRow("not acknowledged") << 7 << "" << false << -4
                                          << QStringList{"Open", "ReportToOS 7 0 0", "CmdWrite 7 64",
                                                         "CmdRead 7 0 0", "ReportToOS 7 1 0", "Close 7"};
        QTest::newRow("resume fails") << 7 << "resume" << true << -1
                                      << QStringList{"Open", "ReportToOS 7 0 0", "CmdWrite 7 64", "CmdRead 7 0 0",
                                                     "ReportToOS 7 1 0", "Close 7"};
    }
    void writeCaliParamResults()
    {
        QFETCH(int, handle);
        QFETCH(QString, reportFails);
        QFETCH(bool, acked);
        QFETCH(int, result);
        QFETCH(QStringList, calls);
        fakepad::fake().handle = handle;
        fakepad::fake().reportHook = [reportFails](std::uint8_t on) {
            return !(reportFails == (on ? "resume" : "stop"));
        };
        fakepad::fake().response[4] = acked ? 0xEF : 0;
        QCOMPARE(Sub_WriteCaliParam(1, 0, 0, 1, 0, 0, 2, 0, 0), result);
        QStringList log;
        for (const std::string &l : fakepad::fake().log)
            log << QString::fromStdString(l);
        QCOMPARE(log, calls);
        QCOMPARE(fakepad::fake().openHandles, 0);
    }

    void writeCaliParamArgumentOrder()
    {
        // Ax, Ay, Bx, By, Dx, Dy, model, R1, R2 in; Ax Bx | Ay By | Dx Dy | R1 R2 out.
        QCOMPARE(Sub_WriteCaliParam(1, 2, 3, 4, 5, 6, 9, 0.5, 0.25), 0);
        const auto &c = fakepad::fake().lastCommand;
        QCOMPARE(hexBytes(c.data() + 8, 8), std::string("00 01 00 00 00 03 00 00"));
        QCOMPARE(hexBytes(c.data() + 20, 8), std::string("00 02 00 00 00 04 00 00"));
        QCOMPARE(hexBytes(c.data() + 32, 8), std::string("00 05 00 00 00 06 00 00"));
        QCOMPARE(hexBytes(c.data() + 44, 8), std::string("04 00 00 00 02 00 00 00"));
        QCOMPARE(int(c[52]), 9);
    }

    // Result-file order in (Ax, Bx, Dx, Ay, By, Dy, R1, R2): the same command
    // as the argument order of Sub_WriteCaliParam, with the perspective model.
    void writeCalibrationTakesFileOrder()
    {
        QCOMPARE(Sub_WriteCaliParam(1.5, -4, 2.25, 5, 3, -6, 2, 0.0005, -0.00025), 0);
        const std::array<std::uint8_t, 64> byArguments = fakepad::fake().lastCommand;
        fakepad::reset();
        fakepad::fake().response[4] = 0xEF;
        const double fileOrder[8] = {1.5, 2.25, 3, -4, 5, -6, 0.0005, -0.00025};
        QCOMPARE(writeCalibration(fileOrder), 0);
        QCOMPARE(hexBytes(fakepad::fake().lastCommand.data(), 64), hexBytes(byArguments.data(), 64));
    }

    // The neutral set, and the console line the calibration tool prints
    // after it in every place it is sent.
    void neutralCalibration_data()
    {
        QTest::addColumn<int>("handle");
        QTest::addColumn<bool>("acked");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<std::string>("line");
        QTest::newRow("taken") << 7 << true << true << std::string("update sucess!\n");
        QTest::newRow("not acknowledged") << 7 << false << false << std::string("update fail!\n\n");
        QTest::newRow("no controller") << -1 << true << false << std::string("update fail!\n\n");
    }
    void neutralCalibration()
    {
        QFETCH(int, handle);
        QFETCH(bool, acked);
        QFETCH(bool, taken);
        QFETCH(std::string, line);
        fakepad::fake().handle = handle;
        fakepad::fake().response[4] = acked ? 0xEF : 0;
        QCOMPARE(writeNeutralCalibration(), taken);
        QCOMPARE(printed, line);
        if (handle == -1)
            return;
        // Ax = By = 1, everything else 0, model 2: what the identity sends.
        const std::array<std::uint8_t, 64> neutral = fakepad::fake().lastCommand;
        fakepad::reset();
        fakepad::fake().response[4] = 0xEF;
        QCOMPARE(Sub_WriteCaliParam(1, 0, 0, 1, 0, 0, 2, 0, 0), 0);
        QCOMPARE(hexBytes(neutral.data(), 64), hexBytes(fakepad::fake().lastCommand.data(), 64));
    }

    // ---- the start-up step ----------------------------------------------

    void initialPrepares()
    {
        fakepad::fake().logReads = false;
        RecordingProgress progress;
        InitialP(InitialFlags{true, false, true}, &progress);

        QCOMPARE(progress.events, (std::vector<std::string>{
                                      "start Initial parameter , don't touch , thank you 500x20", "finish"}));
        const std::vector<std::uint8_t> &mem = fakepad::fake().memory(0xFFFF);
        QCOMPARE(int(mem[0xC23C]), 1);
        QCOMPARE(int(mem[0xC246]), 0);
        QCOMPARE(int(mem[0xC247]), 1);
        QCOMPARE(int(mem[0xC000]), 0xFF); // the rest of the block as read

        const std::vector<std::string> steps = without(without(fakepad::fake().log, "Data"), "Sleep 10");
        QCOMPARE(steps, (std::vector<std::string>{"Open", "ReportToOS 7 0 0", "Unit", "Info 7 C000 79 1",
                                                  "Finish 7", "WaitReady 7", "ReportToOS 7 1 0", "Reset 7",
                                                  "Sleep 3000", "Close 7", "Open", "ReportToOS 7 0 0",
                                                  "CmdWrite 7 64", "CmdRead 7 0 0", "ReportToOS 7 1 0",
                                                  "Close 7"}));
        QVERIFY(printed.rfind("ROM = sucess\n", 0) == 0);
        QVERIFY(printed.find(" Successfully\nWrite firmware memory successfully.\n\n") != std::string::npos);
        QVERIFY(printed.find("update sucess!\n") != std::string::npos);
        const auto swapLine = std::find(debugLines.begin(), debugLines.end(), std::string("swap= 1"));
        QVERIFY(debugLines.end() - swapLine >= 3);
        QCOMPARE(std::vector<std::string>(swapLine, swapLine + 3),
                 (std::vector<std::string>{"swap= 1", "invx= 0", "invy= 1"}));
        // The identity: Ax = By = 1, model 2.
        QCOMPARE(hexBytes(fakepad::fake().lastCommand.data() + 8, 8), std::string("00 01 00 00 00 00 00 00"));
        QCOMPARE(fakepad::fake().openHandles, 0);
    }

    void initialSkipsWriteAfterFailedRead()
    {
        fakepad::fake().failReads = 1000;
        const std::vector<std::uint8_t> before = fakepad::fake().memory(0xFFFF);
        RecordingProgress progress;
        InitialP(InitialFlags{true, true, true}, &progress);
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
        std::vector<std::uint8_t> &mem = fakepad::fake().memory(0xFFFF);
        mem[0xC23C] = 1;
        mem[0xC246] = 1;
        mem[0xC247] = 0;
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

        QVERIFY(restoreOrientationFlags(r.oldFlags));
        const std::vector<std::uint8_t> &after = fakepad::fake().memory(0xFFFF);
        QCOMPARE(int(after[0xC23C]), 1);
        QCOMPARE(int(after[0xC246]), 1);
        QCOMPARE(int(after[0xC247]), 0);
        QCOMPARE(fakepad::fake().count("Reset"), 2);
        QCOMPARE(fakepad::fake().openHandles, 0);
    }

    void initialWritesNoUnusableFlag()
    {
        fakepad::fake().logReads = false;
        const std::vector<std::uint8_t> before = fakepad::fake().memory(0xFFFF);
        InitialFlags flags{true, true, true};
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
        const InitialResult r = InitialP(InitialFlags{true, true, true}, nullptr, [&](const InitialResult &found) {
            asked = found.blockRead;
            return false;
        });
        QVERIFY(asked && r.refused && !r.flagsWritten && !r.neutralWritten);
        QVERIFY(fakepad::fake().memory(0xFFFF) == before);
        QCOMPARE(fakepad::fake().commandsSent, 0);
        QCOMPARE(fakepad::fake().count("Reset"), 0);
        QCOMPARE(fakepad::fake().count("ReportToOS 7 1 0"), 1);
        QCOMPARE(fakepad::fake().openHandles, 0);
    }

    // Flags the block holds already: no flash write, no reset.
    void restoreSkipsFlagsInPlace()
    {
        fakepad::fake().logReads = false;
        std::vector<std::uint8_t> &mem = fakepad::fake().memory(0xFFFF);
        mem[0xC23C] = 1;
        mem[0xC246] = 0;
        mem[0xC247] = 0;
        const std::uint8_t flags[3] = {1, 0, 0};
        QVERIFY(restoreOrientationFlags(flags));
        QCOMPARE(fakepad::fake().count("Info"), 0);
        QCOMPARE(fakepad::fake().count("Reset"), 0);
    }

    void restoreRefusesUnreadBlock()
    {
        fakepad::fake().failReads = 1000;
        const std::uint8_t flags[3] = {1, 1, 1};
        QVERIFY(!restoreOrientationFlags(flags));
        QCOMPARE(fakepad::fake().count("Info"), 0);
        QCOMPARE(fakepad::fake().openHandles, 0);
    }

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
        QCOMPARE(fakepad::fake().openHandles, 0);
        QCOMPARE(progress.events.size(), std::size_t(1)); // started, never finished
    }
};

QTEST_GUILESS_MAIN(TestController)
#include "tst_controller.moc"
