// The calibration command's routines against the scripted fake library:
// coefficient encoding, the command and its acknowledgement, the write and
// its results, and putting the orientation flags back.
#include "ConsoleCapture.h"
#include "FakePadlink.h"
#include "padlink_ops/CaliCommand.h"
#include "padlink_ops/CaliEncoding.h"
#include "padlink_ops/OrientationFlags.h"

#include <QtTest>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

// QtTest needs std::string known to the meta-type system before it can be a table column type or
// be fetched with QFETCH.
Q_DECLARE_METATYPE(std::string)

namespace {

// Writes each byte as two upper-case hex digits with single spaces between them, so a failed
// QCOMPARE shows readable bytes and their position. With n of 0 the result is an empty string.
std::string hexBytes(const std::uint8_t *p, int n)
{
    std::string s;
    // Holds the longest piece exactly: a space, two digits and the terminating zero.
    char buf[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", p[i]);
        s += buf;
    }
    return s;
}

} // namespace

// Each private slot is a test, and a slot named with _data supplies the rows for its namesake. The
// class is declared in a .cpp, so its meta-object code has to be included at the end of the file.
class TestCaliCommand : public QObject
{
    Q_OBJECT

    std::string printed;
    // Filled through captureConsole beside printed, so a test can tell standard output from debug
    // lines.
    std::vector<std::string> debugLines;

private slots:
    // Runs before every test function and again before every table row, so no row sees the log or
    // the script of the one before.
    void init()
    {
        fakepad::reset();
        // 0xEF at response byte 4 counts as an acknowledgement, so commands succeed unless a test
        // scripts something else.
        fakepad::fake().response[4] = 0xEF;
        captureConsole(printed, debugLines);
    }
    // Ends the capture that was set up with references to this object's own members.
    void cleanup() { releaseConsole(); }

    // ---- coefficient encoding -------------------------------------------

    void encoding_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("perspective");
        QTest::addColumn<std::string>("bytes"); // empty: out of range

        // NaN compares false with everything, so a range check written only as "greater than the
        // limit" would let it through; both encodings have a NaN row.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // The plain form is a big-endian 16-bit whole part followed by a 16-bit fraction, so 1.0
        // gives 00 01 and 00 00.
        QTest::newRow("1.0") << 1.0 << false << std::string("00 01 00 00");
        // The fraction is scaled by 65535 and truncated: 0.5 * 65535 = 32767.5, which becomes 7F
        // FF.
        QTest::newRow("0.5") << 0.5 << false << std::string("00 00 7F FF");
        // A whole part of zero cannot carry a minus sign, so the top bit of the first half marks
        // it: 80 00 instead of 00 00.
        QTest::newRow("-0.5") << -0.5 << false << std::string("80 00 7F FF");
        // From -1 downwards the whole part is two's complement and the fraction keeps its
        // magnitude: -1 is FF FF, and 0.25 * 65535 = 16383.75 gives 3F FF.
        QTest::newRow("-1.25") << -1.25 << false << std::string("FF FF 3F FF");
        // The whole part is -39, or FF D9, and 0.99 * 65535 = 64879.65 truncates to 64879, or FD
        // 6F.
        QTest::newRow("-39.99") << -39.99 << false << std::string("FF D9 FD 6F");
        // Negative zero must not get the 80 00 sign mark that -0.5 gets.
        QTest::newRow("-0.0") << -0.0 << false << std::string("00 00 00 00");
        QTest::newRow("32767") << 32767.0 << false << std::string("7F FF 00 00");
        QTest::newRow("-32767") << -32767.0 << false << std::string("80 01 00 00");
        // 32767 still encodes but half a step beyond it is refused, and the same holds on the
        // negative side.
        QTest::newRow("32767.5") << 32767.5 << false << std::string();
        QTest::newRow("-32767.5") << -32767.5 << false << std::string();
        QTest::newRow("NaN") << nan << false << std::string();
        QTest::newRow("+inf") << inf << false << std::string();
        QTest::newRow("-inf") << -inf << false << std::string();
        // The perspective form is one signed 32-bit number scaled by 2^27: 0.0001 * 134217728 =
        // 13421.77, truncated to 13421, or 34 6D.
        QTest::newRow("R 0.0001") << 0.0001 << true << std::string("00 00 34 6D");
        // Truncation goes towards zero, so this is -13421 in two's complement and not -13422.
        QTest::newRow("R -0.0001") << -0.0001 << true << std::string("FF FF CB 93");
        // Only the fractional part shows in the result: 0.25 * 2^27 = 33554432, or 02 00 00 00,
        // the same bytes that 0.25 gives.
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
        // Index 6 is R1 and index 0 is Ax. With four bytes per coefficient they encode at offsets
        // 24 and 0, and the command's extra words between the pairs move them to bytes 44 and 8.
        const int index = perspective ? 6 : 0;
        ordered[index] = value;
        std::uint8_t out[40] = {};
        const bool ok = Sub_EncodeCaliParam(ordered, out, 8, 40);
        // An empty expectation stands for a refusal, so success must match whether the row has
        // bytes.
        QCOMPARE(ok, !bytes.empty());
        if (ok)
            QCOMPARE(hexBytes(out + 4 * index, 4), bytes);

        // The same value through the whole write: sent in its place, or
        // refused with nothing sent at all.
        fakepad::fake().log.clear();
        // The other coefficients stay at the identity, so a refusal can only come from the value
        // under test.
        const int rc = perspective ? Sub_WriteCaliParam(1, 0, 0, 1, 0, 0, 2, value, 0)
                                   : Sub_WriteCaliParam(value, 0, 0, 1, 0, 0, 2, 0, 0);
        if (bytes.empty()) {
            // Out of range has its own result, distinct from the -1 and -4 of a failed exchange.
            QCOMPARE(rc, -2);
            QCOMPARE(fakepad::fake().commandsSent, 0);
            // The range check has to come before reporting is paused; otherwise a refused value
            // would still have disturbed the controller.
            QCOMPARE(fakepad::fake().count("ReportToOS"), 0);
        } else {
            QCOMPARE(rc, 0);
            QCOMPARE(hexBytes(fakepad::fake().lastCommand.data() + (perspective ? 44 : 8), 4), bytes);
        }
        // Holds on both paths: no handle may stay open, whether the value was refused or written.
        QCOMPARE(fakepad::fake().openHandles, 0);
    }

    // Eight coefficients of four bytes need 32 bytes, so 31 is refused and 32 is the smallest size
    // accepted.
    void encodingRefusesSmallBuffer()
    {
        const double v[8] = {1, 0, 0, 1, 0, 0, 0, 0};
        std::uint8_t out[40] = {};
        QVERIFY(!Sub_EncodeCaliParam(v, out, 8, 31));
        QVERIFY(Sub_EncodeCaliParam(v, out, 8, 32));
    }

    // The number in each line is the coefficient's index, 6 for R1 and 7 for R2. The raw value is
    // the product with 2^27, and the int is that product truncated towards zero.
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
        // Every byte differs and tells its own index, so a byte moved or repeated in the command
        // is visible at once.
        std::uint8_t encoded[40];
        for (int i = 0; i < 40; ++i)
            encoded[i] = std::uint8_t(0x10 + i);
        // 40 bytes go in but only the first 32, 10 to 2F, turn up in the command; the last eight,
        // 30 to 37, are not sent.
        QVERIFY(Sub_SendCaliCmd(7, encoded, 40, 2));
        const auto &c = fakepad::fake().lastCommand;
        // The coefficient pairs start at bytes 8, 20, 32 and 44, twelve apart: eight bytes of data
        // and then a four-byte word whose third byte counts up from FA to FD.
        QCOMPARE(hexBytes(c.data(), 8), std::string("09 33 88 00 00 00 FA 67"));
        QCOMPARE(hexBytes(c.data() + 8, 8), std::string("10 11 12 13 14 15 16 17"));
        QCOMPARE(hexBytes(c.data() + 16, 4), std::string("00 00 FB 67"));
        QCOMPARE(hexBytes(c.data() + 20, 8), std::string("18 19 1A 1B 1C 1D 1E 1F"));
        QCOMPARE(hexBytes(c.data() + 28, 4), std::string("00 00 FC 67"));
        QCOMPARE(hexBytes(c.data() + 32, 8), std::string("20 21 22 23 24 25 26 27"));
        QCOMPARE(hexBytes(c.data() + 40, 4), std::string("00 00 FD 67"));
        QCOMPARE(hexBytes(c.data() + 44, 8), std::string("28 29 2A 2B 2C 2D 2E 2F"));
        // Byte 52 is the model passed as the last argument, followed by a fixed 01 and zeros up to
        // the 64-byte end.
        QCOMPARE(hexBytes(c.data() + 52, 12), std::string("02 01 00 00 00 00 00 00 00 00 00 00"));
        // The acknowledgement is fetched by a separate read after the write, on the same handle.
        QCOMPARE(fakepad::fake().log,
                 (std::vector<std::string>{"CmdWrite 7 64", "CmdRead 7 0 0"}));
    }

    // Either mark is enough, 0xEF at byte 4 or 0xBE at byte 5, and each counts only in its own
    // place.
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
        // The last two rows script a good acknowledgement on purpose, so only the failed transfer
        // can make the result false.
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
        // After a failed write no response may be read, since it could not belong to this command.
        QCOMPARE(fakepad::fake().count("CmdRead"), writeOk ? 1 : 0);
    }

    // The expected log is the full call sequence. Reporting is paused before the command and
    // resumed after it, even when the command is not acknowledged, and an opened handle is closed
    // on every path.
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
        // Nothing was opened, so there is neither a resume nor a close.
        QTest::newRow("no controller") << -1 << "" << true << -1 << QStringList{"Open"};
        // If the pause fails, the command is not sent and no resume follows, but the handle is
        // still closed.
        QTest::newRow("stop fails") << 7 << "stop" << true << -1
                                    << QStringList{"Open", "ReportToOS 7 0 0", "Close 7"};
        QTest::newRow("not acknowledged") << 7 << "" << false << -4
                                          << QStringList{"Open", "ReportToOS 7 0 0", "CmdWrite 7 64",
                                                         "CmdRead 7 0 0", "ReportToOS 7 1 0", "Close 7"};
        // The coefficients were acknowledged here, yet the result is -1: a failed resume makes the
        // whole write fail.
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
        // The hook gets 0 for the pause and 1 for the resume, and fails the one the row names. An
        // empty name matches neither, so both succeed.
        fakepad::fake().reportHook = [reportFails](std::uint8_t on) {
            return !(reportFails == (on ? "resume" : "stop"));
        };
        fakepad::fake().response[4] = acked ? 0xEF : 0;
        QCOMPARE(Sub_WriteCaliParam(1, 0, 0, 1, 0, 0, 2, 0, 0), result);
        QStringList log;
        for (const std::string &l : fakepad::fake().log)
            log << QString::fromStdString(l);
        // Comparing the whole log catches extra calls and a changed order as well as missing
        // calls.
        QCOMPARE(log, calls);
        QCOMPARE(fakepad::fake().openHandles, 0);
    }

    // Six different whole numbers make every swap visible. Arguments run by column and the command
    // by row, so the second value sent is Bx = 3 and not Ay = 2.
    void writeCaliParamArgumentOrder()
    {
        // Ax, Ay, Bx, By, Dx, Dy, model, R1, R2 in; Ax Bx | Ay By | Dx Dy | R1 R2 out.
        QCOMPARE(Sub_WriteCaliParam(1, 2, 3, 4, 5, 6, 9, 0.5, 0.25), 0);
        const auto &c = fakepad::fake().lastCommand;
        QCOMPARE(hexBytes(c.data() + 8, 8), std::string("00 01 00 00 00 03 00 00"));
        QCOMPARE(hexBytes(c.data() + 20, 8), std::string("00 02 00 00 00 04 00 00"));
        QCOMPARE(hexBytes(c.data() + 32, 8), std::string("00 05 00 00 00 06 00 00"));
        // Both have the perspective scale of 2^27: 0.5 gives 04 00 00 00 and 0.25 gives 02 00 00
        // 00.
        QCOMPARE(hexBytes(c.data() + 44, 8), std::string("04 00 00 00 02 00 00 00"));
        // The model number goes through as given; 9 is used so that a fixed 2 would be noticed.
        QCOMPARE(int(c[52]), 9);
    }

    // Result-file order in (Ax, Bx, Dx, Ay, By, Dy, R1, R2): the same command
    // as the argument order of Sub_WriteCaliParam, with the perspective model.
    void writeCalibrationTakesFileOrder()
    {
        QCOMPARE(Sub_WriteCaliParam(1.5, -4, 2.25, 5, 3, -6, 2, 0.0005, -0.00025), 0);
        // A copy and not a reference, because the reset that follows and the second write both
        // change lastCommand.
        const std::array<std::uint8_t, 64> byArguments = fakepad::fake().lastCommand;
        fakepad::reset();
        fakepad::fake().response[4] = 0xEF;
        // The same values as above regrouped: Ax, Bx, Dx come first, so 2.25 moves from third
        // place to second and -4 from second to fourth.
        const double fileOrder[8] = {1.5, 2.25, 3, -4, 5, -6, 0.0005, -0.00025};
        QCOMPARE(writeCalibration(calib::Coefficients::fromResultOrder(fileOrder)), 0);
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
        // The text is compared byte for byte, spelling included, and the failure line ends in two
        // newlines where the success line has one.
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
        // Without a controller no command was sent, so there is nothing to compare. The
        // unacknowledged row does go on, because its command was sent before the answer was
        // judged.
        if (handle == -1)
            return;
        // Ax = By = 1, everything else 0, model 2: what the identity sends.
        const std::array<std::uint8_t, 64> neutral = fakepad::fake().lastCommand;
        fakepad::reset();
        // Needed for the row without acknowledgement too: the reference write below must return 0,
        // not -4.
        fakepad::fake().response[4] = 0xEF;
        QCOMPARE(Sub_WriteCaliParam(1, 0, 0, 1, 0, 0, 2, 0, 0), 0);
        QCOMPARE(hexBytes(neutral.data(), 64), hexBytes(fakepad::fake().lastCommand.data(), 64));
    }

    // ---- putting the orientation flags back ----------------------------

    // Flags the block holds already: no flash write, no reset.
    void restoreSkipsFlagsInPlace()
    {
        fakepad::fake().logReads = false;
        std::vector<std::uint8_t> &mem = fakepad::fake().memory(0xFFFF);
        // The three flags are not adjacent: they sit at C23C, C246 and C247, in the order of the
        // array passed in.
        mem[0xC23C] = 1;
        mem[0xC246] = 0;
        mem[0xC247] = 0;
        const std::uint8_t flags[3] = {1, 0, 0};
        QVERIFY(restoreOrientationFlags(flags));
        // A flash write would start with an Info call, so none in the log means that nothing was
        // written.
        QCOMPARE(fakepad::fake().count("Info"), 0);
        QCOMPARE(fakepad::fake().count("Reset"), 0);
    }

    void restoreRefusesUnreadBlock()
    {
        // Large enough that no retry reaches a working read.
        fakepad::fake().failReads = 1000;
        const std::uint8_t flags[3] = {1, 1, 1};
        QVERIFY(!restoreOrientationFlags(flags));
        // With the block unread, its other bytes are unknown, so nothing may be written back from
        // it.
        QCOMPARE(fakepad::fake().count("Info"), 0);
        QCOMPARE(fakepad::fake().openHandles, 0);
    }
};

// Runs the tests with a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestCaliCommand)
#include "tst_calicommand.moc"
