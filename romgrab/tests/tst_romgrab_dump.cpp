// romgrab's dump against the scripted fake library: the calling order,
// slave selection, the retry limit, sizes, and the file written whole or not
// at all.
#include "FakePadlink.h"
#include "identity.h"
#include "padlink_console/Console.h"
#include "romgrab_core/RomgrabDump.h"

#include <QtTest>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace {

// A file that cannot be opened reads as an empty array, the same as an empty file, so callers
// compare the result with content that is not empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The value is cut to one byte. The i >> 8 term keeps the pattern from repeating every 256 bytes:
// with seed 1, offset 0 holds 1 and offset 256 holds 2, so a chunk taken from the wrong page shows
// up. Two seeds that differ by less than 256 give chips that differ at every offset.
void fillChip(std::uint16_t chip, std::uint8_t seed)
{
    std::vector<std::uint8_t> &mem = fakepad::fake().memory(chip);
    for (std::size_t i = 0; i < mem.size(); ++i)
        mem[i] = std::uint8_t(i * 31 + seed + (i >> 8));
}

// Copies the expected bytes out of the fake's memory. The range is not checked, so offset + size
// must stay within the chip.
QByteArray chipBytes(std::uint16_t chip, std::size_t offset, std::size_t size)
{
    const std::vector<std::uint8_t> &mem = fakepad::fake().memory(chip);
    return QByteArray(reinterpret_cast<const char *>(mem.data() + offset), int(size));
}

} // namespace

class TestRomgrabDump : public QObject
{
    Q_OBJECT

    std::string printed;
    QTemporaryDir dir;

    // A bare name is placed in the temporary folder, while a name with a slash passes unchanged,
    // which outputCannotBeCreated() relies on. The settings are taken by value, so the caller's
    // copy keeps its short name.
    int run(RomgrabSettings s)
    {
        if (s.fileName.find('/') == std::string::npos)
            s.fileName = (dir.path() + "/" + QString::fromStdString(s.fileName)).toStdString();
        RomgrabCommand cmd;
        cmd.settings = s;
        return runRomgrab(cmd);
    }

    // Entries that start with "Read " are dropped, since rfind with position 0 matches only at the
    // start. The order checks then do not depend on the number of chunks; reads are counted
    // separately.
    QStringList calls() const
    {
        QStringList out;
        for (const std::string &l : fakepad::fake().log)
            if (l.rfind("Read ", 0) != 0)
                out << QString::fromStdString(l);
        return out;
    }

private slots:
    // Qt Test runs this before each test function and each data row. Chip 0xFFFF stands for the
    // master and 5 for a slave; their seeds differ, so a dump of the wrong chip cannot match.
    void init()
    {
        QVERIFY(dir.isValid());
        fakepad::reset();
        fillChip(0xFFFF, 1);
        fillChip(5, 77);
        printed.clear();
        padconsole::setOutSink([this](const std::string &t) { printed += t; });
    }
    // Runs after a failed test too. The sink refers to this object and must not stay installed,
    // and the folder is shared by all tests, so a leftover file would upset the next directory
    // listing or existence check.
    void cleanup()
    {
        padconsole::setOutSink(nullptr);
        for (const QString &f : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(dir.filePath(f));
    }

    void dumpsTheMaster()
    {
        RomgrabSettings s;
        s.fileName = "fw_M.bin";
        QCOMPARE(run(s), 0);
        QCOMPARE(readAll(dir.filePath("fw_M.bin")), chipBytes(0xFFFF, 0, 65536));
        QCOMPARE(printed, std::string("Reading firmware info...\nGetting Rom Data Successfully!\nSuccessful writting!\n"));
        // The 7 is the handle, carried through to Close. Delivery goes off (0) and comes back on
        // (1) before the handle is released.
        QCOMPARE(calls(), (QStringList{"Verbose 0", "Open", "ReportToOS 7 0 0", "ReportToOS 7 1 0", "Close 7"}));
        // 109 reads of 600 bytes cover 65400, which leaves 136 bytes for the last one.
        QCOMPARE(fakepad::fake().count("Read "), 110); // 65536 / 600 rounded up
        // Hidden files are listed as well, so a temporary file left beside the dump would fail
        // here.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"fw_M.bin"});
    }

    void dumpsASlaveWithDelay()
    {
        RomgrabSettings s;
        s.fileName = "fw_S0.bin";
        s.slave = 5;
        s.switchDelay = 20;
        QCOMPARE(run(s), 0);
        QCOMPARE(readAll(dir.filePath("fw_S0.bin")), chipBytes(5, 0, 65536));
        // The delay is sent twice, once before delivery is switched off and again before it is
        // resumed. The chip is selected only while delivery is off.
        QCOMPARE(calls(), (QStringList{"Verbose 0", "Open", "Set85 20", "ReportToOS 7 0 0", "SetChip 5", "Set85 20",
                                       "ReportToOS 7 1 0", "Close 7"}));
    }

    void sizesFollowTheRequest_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("size");
        QTest::newRow("one byte") << 0xC000 << 1;
        QTest::newRow("parameter block") << 0xC000 << 4096;
        QTest::newRow("odd size over a chunk") << 0x100 << 641;
        QTest::newRow("whole chip") << 0 << 65536;
    }
    void sizesFollowTheRequest()
    {
        QFETCH(int, address);
        QFETCH(int, size);
        RomgrabSettings s;
        // The request carries a full address, while chipBytes() takes the plain offset: 0xC000
        // becomes 0xA000C000 here.
        s.address = 0xA0000000u + std::uint32_t(address);
        s.size = size;
        QCOMPARE(run(s), 0);
        QCOMPARE(readAll(dir.filePath("dump.bin")), chipBytes(0xFFFF, std::size_t(address), std::size_t(size)));
    }

    // The fixed line, then one saying what to check.
    void noController_data()
    {
        QTest::addColumn<QByteArray>("emulator");
        QTest::addColumn<QString>("hint");
        QTest::newRow("real controller")
            << QByteArray() << "Check the controller's USB cable, and that the udev rule (70-padsuite.rules) or "
                               "your group gives you read and write access to its /dev/hidraw* node; to use the "
                               "emulator, set PADLINK_EMULATOR to its socket.\n";
        QTest::newRow("emulator") << QByteArray("/run/pad.sock")
                                  << "No emulator answers at /run/pad.sock (PADLINK_EMULATOR): start padsim serve "
                                     "there, or unset PADLINK_EMULATOR to use a real controller.\n";
    }
    void noController()
    {
        QFETCH(QByteArray, emulator);
        QFETCH(QString, hint);
        if (emulator.isEmpty())
            qunsetenv(padproto::kEmulatorVariable);
        else
            qputenv(padproto::kEmulatorVariable, emulator);
        // A failing QCOMPARE returns at once, so the guard is what keeps the variable from leaking
        // into later tests.
        auto restore = qScopeGuard([] { qunsetenv(padproto::kEmulatorVariable); });
        // A handle of -1 makes the open fail. Nothing may follow Open in the log then, as there is
        // no handle to resume delivery on or to close.
        fakepad::fake().handle = -1;
        QCOMPARE(run(RomgrabSettings()), -1);
        QCOMPARE(QString::fromStdString(printed), "Korvel touch controller driver not found.\n" + hint);
        QCOMPARE(calls(), (QStringList{"Verbose 0", "Open"}));
    }

    // The limit is the number of failed reads that ends the dump, so a limit of 3 survives two
    // failures and stops at the third. With 0, no read is tried and the dump fails.
    void retryLimit_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("status");
        QTest::newRow("three tolerates two") << 3 << 2 << 0;
        QTest::newRow("three gives up at three") << 3 << 3 << -1;
        QTest::newRow("five tolerates four") << 5 << 4 << 0;
        QTest::newRow("five gives up at five") << 5 << 5 << -1;
        QTest::newRow("zero reads nothing") << 0 << 0 << -1;
    }
    void retryLimit()
    {
        QFETCH(int, limit);
        QFETCH(int, failures);
        QFETCH(int, status);
        // Fail `failures` times after the first good chunk.
        int calls = 0;
        int left = failures;
        // Stands in for the read: 1 with a zero count is a failure, 0 with 640 bytes a success. It
        // captures locals by reference, so it must not be called once this test has returned.
        fakepad::fake().readHook = [&](std::uint32_t, std::uint8_t *buf, std::uint32_t *count) {
            ++calls;
            if (calls > 1 && left > 0) {
                --left;
                *count = 0;
                return 1;
            }
            std::memset(buf, 0x42, 640);
            *count = 640;
            return 0;
        };
        RomgrabSettings s;
        s.retryLimit = std::uint16_t(limit);
        s.size = 4096;
        QCOMPARE(run(s), status);
        QCOMPARE(QFile::exists(dir.filePath("dump.bin")), status == 0);
        if (status != 0) {
            QVERIFY(printed.find("Getting Rom Data Failed!\n") != std::string::npos);
            // One good read comes before the failures: limit 3 with three failures makes 4 calls,
            // and limit 0 makes none.
            QCOMPARE(calls, limit == 0 ? 0 : 1 + failures);
        }
        // Delivery resumed and the handle released on every path.
        QCOMPARE(fakepad::fake().count("ReportToOS 7 1 0"), 1);
        QCOMPARE(fakepad::fake().openHandles, 0);
    }

    // The folder "missing" does not exist. The expected text shows that the output is opened only
    // after the chip has been read, and delivery must still be resumed.
    void outputCannotBeCreated()
    {
        RomgrabSettings s;
        s.fileName = (dir.path() + "/missing/dump.bin").toStdString();
        QCOMPARE(run(s), -1);
        QCOMPARE(QString::fromStdString(printed),
                 "Reading firmware info...\nGetting Rom Data Successfully!\nDEBUG: open fail\nCannot create "
                     + dir.path() + "/missing/dump.bin: No such file or directory.\n");
        QCOMPARE(fakepad::fake().count("ReportToOS 7 1 0"), 1);
        QCOMPARE(fakepad::fake().openHandles, 0);
    }

    // Provokes a write error with a real file size limit and checks that the earlier dump survives
    // untouched.
    void failedWriteLeavesNoPartialFile()
    {
        QFile old(dir.filePath("dump.bin"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier dump");
        old.close();

        // A file size limit makes the write fail part way.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        // Only the soft limit is lowered, so it can be raised again without privileges. The
        // default dump of 65536 bytes runs well past 1000.
        small.rlim_cur = 1000;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const int status = run(RomgrabSettings());
        // Restored before any check, because a failing check returns and would leave the limit on
        // for the tests after it.
        setrlimit(RLIMIT_FSIZE, &saved);

        QCOMPARE(status, -1);
        QVERIFY(printed.find("Successful writting!") == std::string::npos);
        QVERIFY(printed.find("failed (File too large): no file written.\n") != std::string::npos);
        QCOMPARE(readAll(dir.filePath("dump.bin")), QByteArray("earlier dump"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"dump.bin"});
        QCOMPARE(fakepad::fake().count("ReportToOS 7 1 0"), 1);
    }

    // The old file is far longer than the new 10 bytes, so overwriting it in place without
    // truncation would leave a visible tail.
    void replacesAnEarlierDump()
    {
        QFile old(dir.filePath("dump.bin"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));
        old.close();
        RomgrabSettings s;
        s.size = 10;
        QCOMPARE(run(s), 0);
        QCOMPARE(readAll(dir.filePath("dump.bin")), chipBytes(0xFFFF, 0, 10));
    }

    // With firstPassLines at 1, the first line is printed, then the verbosity is set, then the
    // remaining lines follow. Exit returns without opening the controller.
    void verbosityIsSetBetweenThePasses()
    {
        RomgrabCommand cmd;
        cmd.settings.verbose = 4;
        cmd.lines = {"pass one\n", "warning\n", "pass two\n"};
        cmd.firstPassLines = 1;
        cmd.action = RomgrabAction::Exit;
        fakepad::fake().log.push_back("mark");
        // Printed text goes into the same log as the library calls, which puts both in one
        // sequence that can be compared. cleanup() removes this sink.
        padconsole::setOutSink([](const std::string &t) { fakepad::fake().log.push_back("print " + t); });
        QCOMPARE(runRomgrab(cmd), 0);
        QCOMPARE(calls(), (QStringList{"mark", "print pass one\n", "Verbose 4", "print warning\n",
                                       "print pass two\n"}));
    }

    // A refused command returns its exitStatus as given, and the log must hold no Open.
    void refusedSizeNeverOpens()
    {
        RomgrabCommand cmd;
        cmd.settings.size = 0;
        cmd.action = RomgrabAction::Refuse;
        cmd.exitStatus = -1;
        QCOMPARE(runRomgrab(cmd), -1);
        QCOMPARE(fakepad::fake().count("Open"), 0);
    }
};

QTEST_GUILESS_MAIN(TestRomgrabDump)
#include "tst_romgrab_dump.moc"
