// The menu's controller routines through the real library against the
// emulator: the start-up step, the coefficient write and the block write
// with the emulator's faults.
#include "identity.h"
#include "PadsimFixture.h"
#include "padlink.h"
#include "padlink_console/Console.h"
#include "padlink_ops/BlockWrite.h"
#include "padlink_ops/CaliCommand.h"
#include "tapfit_controller/InitialP.h"
#include "tapfit_controller/KorvelBaseException.h"

#include <QtTest>

// Runs the routines through the real library against an emulator that is started anew for each
// test. Results are checked through the emulator's own control channel, so a wrong write cannot be
// hidden by reading it back the same wrong way.
class TestControllerPadsim : public QObject
{
    Q_OBJECT

    PadsimFixture sim;
    std::string printed;

    QByteArray peek(int offset, int length) { return sim.peek("M", offset, length); }
    // Sends a control command, mostly to switch on a fault. rc starts at -1 so that a command that
    // never ran counts as failed. A failed check leaves only this helper; the calling test is
    // marked failed but runs on.
    void ctl(const QStringList &args)
    {
        int rc = -1;
        const QString out = sim.ctl(args, &rc);
        QVERIFY2(rc == 0, qPrintable(out));
    }
    QString status(const QString &key) { return sim.status(key); }

private slots:
    void init()
    {
        QVERIFY2(sim.start(), "padsim did not start");
        // Needs the running emulator and must come before the first open, so that the library in
        // this process finds it.
        sim.exportToThisProcess();
        // The test object lives through all tests, so the text of the previous one has to go.
        printed.clear();
        padconsole::setOutSink([this](const std::string &t) { printed += t; });
        padconsole::setDebugSink([](const std::string &) {});
    }
    void cleanup()
    {
        // The output sink holds a pointer to this object, so it is taken out before the emulator
        // stops.
        padconsole::setOutSink(nullptr);
        padconsole::setDebugSink(nullptr);
        sim.stop();
    }

    void initialWritesFlagsAndIdentity()
    {
        const QByteArray before = peek(0xC000, 4096);
        InitialP(InitialFlags{true, false, true}, nullptr);
        // Starts from the bytes found before and changes three, so the comparison also proves that
        // the other 4093 stayed as they were. Indexes count from C000: 0x23C is address C23C.
        QByteArray expected = before;
        expected[0x23C] = 1;
        expected[0x246] = 0;
        expected[0x247] = 1;
        QCOMPARE(peek(0xC000, 4096), expected);
        // Eight coefficients in rows, then the model on its own line.
        QCOMPARE(sim.ctl({"calibration"}), QString("1 0 0 0 1 0 0 0\n2"));
        QCOMPARE(status("resets"), QString("1"));
        QCOMPARE(status("touch"), QString("on"));
        QCOMPARE(status("commits"), QString("1"));
        QVERIFY(printed.find("ROM = sucess\n") != std::string::npos);
        QVERIFY(printed.find("Write firmware memory successfully.\n\n") != std::string::npos);
        QVERIFY(printed.find("update sucess!\n") != std::string::npos);
    }

    void initialAfterFailedReadWritesNothing()
    {
        const QByteArray before = peek(0xC000, 4096);
        // A count high enough that no repeated read gets through.
        ctl({"fault", "read-fail", "1000000"});
        InitialP(InitialFlags{true, true, true}, nullptr);
        QCOMPARE(peek(0xC000, 4096), before);
        QCOMPARE(status("commits"), QString("0"));
        QVERIFY(printed.find("initial ROM recieve fail\n\n") != std::string::npos);
        QVERIFY(printed.find("Write firmware memory") == std::string::npos);
    }

    void initialWithoutController()
    {
        // Points the library at a socket path in the work directory where nobody listens, so the
        // open fails although the emulator itself is running.
        qputenv(padproto::kEmulatorVariable, (sim.workDir() + "/nobody.sock").toLocal8Bit());
        try {
            InitialP(InitialFlags{}, nullptr);
            QFAIL("no exception");
        } catch (const KorvelBaseException &e) {
            QCOMPARE(e.getCode(), -1);
            QCOMPARE(QString(e.what()), QString("Can't open KorVel device"));
        }
    }

    void coefficientWrite_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("stored");
        QTest::newRow("written") << "" << 0 << "1.25 -0.5 -39.98999023 0.75 1 0 0.0001 -0.0001\n2";
        QTest::newRow("not acknowledged") << "cali-reject" << -4 << "none";
    }
    void coefficientWrite()
    {
        QFETCH(QString, fault);
        QFETCH(int, result);
        QFETCH(QString, stored);
        // The row without a fault has an empty name, which must not be sent as a command.
        if (!fault.isEmpty())
            ctl({"fault", fault, "on"});
        // The arguments go column by column, the stored values row by row: 1.25, 0.75 become
        // values 1 and 4, -0.5, 1 become 2 and 5, -39.99, 0 become 3 and 6. The model 2 comes
        // seventh here but last in the stored text.
        QCOMPARE(Sub_WriteCaliParam(1.25, 0.75, -0.5, 1, -39.99, 0, 2, 0.0001, -0.0001), result);
        const QString cal = sim.ctl({"calibration"});
        if (stored == "none") {
            QCOMPARE(cal, stored);
        } else {
            // The controller decodes the fixed-point values; compare loosely.
            const QStringList got = cal.split(QRegularExpression("\\s+"));
            const QStringList want = stored.split(QRegularExpression("\\s+"));
            // Checked first because the loop runs to got.size() and indexes want with it.
            // Splitting at any white space makes the model behind the line end the ninth field.
            QCOMPARE(got.size(), want.size());
            for (int i = 0; i < got.size(); ++i)
                QVERIFY2(qAbs(got[i].toDouble() - want[i].toDouble()) < 1e-4, qPrintable(cal));
        }
        // Holds in both rows: touch delivery is resumed even when the write was not acknowledged.
        QCOMPARE(status("touch"), QString("on"));
    }

    void outOfRangeSendsNothing()
    {
        // One bad value is enough: not-a-number in the first argument here, a too large eighth
        // argument in the next call. Both are turned down before any command goes out.
        QCOMPARE(Sub_WriteCaliParam(std::nan(""), 0, 0, 1, 0, 0, 2, 0, 0), -2);
        QCOMPARE(Sub_WriteCaliParam(1, 0, 0, 1, 0, 0, 2, 32767.5, 0), -2);
        QCOMPARE(status("commands"), QString("0"));
    }

    void blockWriteGuards_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("unit size 0") << "unit-zero";
        QTest::newRow("block size 0") << "block-zero";
    }
    void blockWriteGuards()
    {
        QFETCH(QString, fault);
        ctl({"fault", fault, "on"});
        // The block write works on a handle opened by its caller, who also closes it.
        const int h = IO_OpenDevice(0);
        QVERIFY(h >= 0);
        std::vector<std::uint8_t> data(4096, 0x33);
        QVERIFY(!Sub_BlockWriteMemBuffToTern(h, 0xC000, data.data(), 4096, true, true));
        IO_CloseDevice(h);
        // The refusal must be the first thing printed, and no commit may follow it.
        QVERIFY(printed.rfind("Write failed: the controller reports a write unit of ", 0) == 0);
        QCOMPARE(status("commits"), QString("0"));
    }

    void blockWriteRetriesALostBlock()
    {
        ctl({"fault", "block-fail", "78"});
        const int h = IO_OpenDevice(0);
        QVERIFY(h >= 0);
        std::vector<std::uint8_t> data(4096);
        // Neighbouring bytes differ (0xA5, 0xA4, 0xA7, ...), so a block written at a shifted place
        // would show in the comparison.
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = std::uint8_t(i ^ 0xA5);
        QVERIFY(Sub_BlockWriteMemBuffToTern(h, 0xC000, data.data(), 4096, true, true));
        IO_CloseDevice(h);
        QCOMPARE(peek(0xC000, 4096), QByteArray(reinterpret_cast<const char *>(data.data()), 4096));
        // The repeated block does not lead to a second commit.
        QCOMPARE(status("commits"), QString("1"));
    }
};

QTEST_GUILESS_MAIN(TestControllerPadsim)
#include "tst_controller_padsim.moc"
