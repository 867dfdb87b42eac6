// The real romgrab program against the emulator: dumps of the master, a
// slave and the parameter block, the retry limit, failing reads, and the
// exit statuses a shell sees.
#include "PadsimFixture.h"
#include "ProcessRunnerQt.h"
#include "identity.h"

#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

// Comes first in the program's output, ahead of the lines about options. Tests compare it byte for
// byte, spelling and version included, so a change in the program's banner has to be made here
// too.
const QByteArray kHeader = "WARNING! The bin file generated from romgrab should NOT use as RomWrite input file "
                           "directly. It maybe cause Calibrate problem.\n\n"
                           "/romgrab Version : 1.3.19.424\n\n";

// The result of one program run. A status of -100 means that it did not finish or was ended by a
// signal; it cannot be mistaken for an exit code, since those lie between 0 and 255.
struct Run
{
    int status = -100;
    QByteArray out;
};

} // namespace

class TestRomgrabPadsim : public QObject
{
    Q_OBJECT

    PadsimFixture sim;

    // Runs the built program in the emulator's work folder for at most 120 seconds. On a timeout
    // the output stays empty; after a crash the output is kept but the status is still -100.
    Run romgrab(const QStringList &args, const QProcessEnvironment &env)
    {
        const padtest::RunResult p = padtest::runProcess(
            padtest::qtCommand(PadsimFixture::binDir() + "/romgrab", args, env, sim.workDir()), 120000);
        Run r;
        if (!p.finished)
            return r;
        r.status = p.crashed ? -100 : p.exitCode;
        r.out = padtest::bytes(p.output);
        return r;
    }
    Run romgrab(const QStringList &args) { return romgrab(args, sim.environment()); }

    QByteArray peek(const QString &chip, int offset, int length) { return sim.peek(chip, offset, length); }

    // A missing file reads as empty, so a comparison with emulator memory fails for it as well.
    QByteArray file(const QString &name)
    {
        QFile f(sim.workDir() + "/" + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Sends a control command to the emulator. QVERIFY2 returns from this helper only: the test is
    // marked as failed, but the caller carries on. Starting rc at -1 makes a command that never
    // sets it count as failed.
    void ctl(const QStringList &args)
    {
        int rc = -1;
        const QString out = sim.ctl(args, &rc);
        QVERIFY2(rc == 0, qPrintable(out));
    }

private slots:
    // The emulator is started anew for each test and each data row, and cleanup() stops it.
    void init()
    {
        PadsimFixture::Options o;
        o.type = 3;
        QVERIFY2(sim.start(o), "padsim did not start");
    }
    void cleanup() { sim.stop(); }

    void dumpsTheMaster()
    {
        const Run r = romgrab({"fw_M.bin"});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, kHeader + "Set dump filename: fw_M.bin\nReading firmware info...\n"
                                  "Getting Rom Data Successfully!\nSuccessful writting!\n");
        const QByteArray image = file("fw_M.bin");
        // The size is checked by itself first, so a missing or short dump is reported as a number
        // rather than as a mismatch of contents.
        QCOMPARE(image.size(), 65536);
        QCOMPARE(image, peek("M", 0, 65536));
        // Delivery is switched off during a dump, so each test that dumps can check that it ended
        // up on again.
        QCOMPARE(sim.status("touch"), QString("on"));
    }

    // Slave index 5 is the emulator's S0 and index 8 its S3, so the name's number is the index
    // minus 5.
    void dumpsASlave()
    {
        const Run r = romgrab({"/s5", "fw_S0.bin"});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, kHeader + "Set slave index = 5\nSet dump filename: fw_S0.bin\nReading firmware info...\n"
                                  "Getting Rom Data Successfully!\nSuccessful writting!\n");
        QCOMPARE(file("fw_S0.bin"), peek("S0", 0, 65536));
        const Run last = romgrab({"/s8", "fw_S3.bin"});
        QCOMPARE(last.status, 0);
        QCOMPARE(file("fw_S3.bin"), peek("S3", 0, 65536));
        // Guards the two comparisons above: if both slaves held the same image, a dump of the
        // wrong one would pass unnoticed.
        QVERIFY(file("fw_S3.bin") != file("fw_S0.bin"));
    }

    // The address is read as hexadecimal without a prefix, the size as decimal. The low 16 bits of
    // the address give the offset, so 0xA000C000 is compared with offset 0xC000.
    void dumpsTheParameterBlock()
    {
        const Run r = romgrab({"/aA000C000", "/z4096"});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, kHeader + "Set dump address = 0xa000c000\nSet dump size = 4096\nReading firmware info...\n"
                                  "Getting Rom Data Successfully!\nSuccessful writting!\n");
        QCOMPARE(file("dump.bin"), peek("M", 0xC000, 4096));
    }

    void oddSizes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("size");
        QTest::newRow("one byte") << QStringList{"/aA000CFEC", "/z1"} << 0xCFEC << 1;
        QTest::newRow("641 bytes") << QStringList{"/aA0000100", "/z641"} << 0x100 << 641;
        // This address counts words of four bytes: 0x3000 * 4 = 0xC000, the byte offset expected
        // here.
        QTest::newRow("word address") << QStringList{"/a50003000", "/z2048"} << 0xC000 << 2048;
    }
    void oddSizes()
    {
        QFETCH(QStringList, args);
        QFETCH(int, offset);
        QFETCH(int, size);
        QCOMPARE(romgrab(args).status, 0);
        QCOMPARE(file("dump.bin"), peek("M", offset, size));
    }

    // A failed dump returns -1 inside the program, and the shell sees only the low eight bits,
    // hence 255. The option's letters work in either case.
    void retryLimit_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::newRow("default limit tolerates two") << 2 << QStringList{"/z4096"} << 0;
        QTest::newRow("default limit gives up at three") << 3 << QStringList{"/z4096"} << 255;
        QTest::newRow("/-rb5 tolerates four") << 4 << QStringList{"/-rb5", "/z4096"} << 0;
        QTest::newRow("/-RB5 gives up at five") << 5 << QStringList{"/-RB5", "/z4096"} << 255;
        // A limit that does not parse keeps the one before; the dump goes on.
        QTest::newRow("/-rb5x keeps three, tolerates two") << 2 << QStringList{"/-rb5x", "/z4096"} << 0;
        QTest::newRow("/-rb5x keeps three, gives up at three") << 3 << QStringList{"/-rb5x", "/z4096"} << 255;
        // Neither /-rbx nor /chmodedelayx has a number that parses. The limit stays at 5, so four
        // failures are survived; had it dropped back to 3, this row would fail.
        QTest::newRow("/-rb5 /-rbx keeps five") << 4 << QStringList{"/-rb5", "/-rbx", "/chmodedelayx", "/z4096"} << 0;
    }
    void retryLimit()
    {
        QFETCH(int, failures);
        QFETCH(QStringList, args);
        QFETCH(int, status);
        // The fault is armed before the program starts, so the very first read, at A0000000, is
        // the one that fails.
        ctl({"fault", "read-fail", QString::number(failures)});
        const Run r = romgrab(args);
        QCOMPARE(r.status, status);
        // The retry line is printed for every failed read, including the one that reaches the
        // limit and ends the dump, so the count equals the failures in all rows.
        const int lines = r.out.count("Retry!!!\n");
        QCOMPARE(lines, failures);
        QVERIFY(r.out.contains("Read A0000000 Error(1)..., Retry!!!\n"));
        // Checks both directions at once: the failure line must end the output when the status is
        // not 0, and must not when it is 0.
        QCOMPARE(r.out.endsWith("Getting Rom Data Failed!\n"), status != 0);
        QCOMPARE(QFile::exists(sim.workDir() + "/dump.bin"), status == 0);
        QCOMPARE(sim.status("touch"), QString("on"));
    }

    // Far more failures than the limit allows. The error number counts up at one address, and the
    // default limit of 3 ends the dump after Error(3).
    void readKeepsFailing()
    {
        ctl({"fault", "read-fail", "1000000"});
        const Run r = romgrab({"fw_M.bin"});
        QCOMPARE(r.status, 255);
        QVERIFY(r.out.endsWith("Reading firmware info...\n"
                               "Read A0000000 Error(1)..., Retry!!!\n"
                               "Read A0000000 Error(2)..., Retry!!!\n"
                               "Read A0000000 Error(3)..., Retry!!!\n"
                               "Getting Rom Data Failed!\n"));
        QVERIFY(!QFile::exists(sim.workDir() + "/fw_M.bin"));
        QCOMPARE(sim.status("touch"), QString("on"));
    }

    // Here reads bring no data. They have to count against the retry limit like failed ones, or
    // the dump would never advance and never end.
    void readsThatDeliverNothingEnd()
    {
        ctl({"fault", "zero-read", "1000000"});
        const Run r = romgrab({"/z4096"});
        QCOMPARE(r.status, 255);
        QCOMPARE(r.out.count("Retry!!!\n"), 3);
    }

    void noController()
    {
        QProcessEnvironment env = sim.environment();
        // Nothing listens on this socket path. Only the copied environment is changed, so the
        // running emulator is not affected.
        env.insert(QString::fromLatin1(padproto::kEmulatorVariable), sim.workDir() + "/nobody.sock");
        const Run r = romgrab({"fw_M.bin"}, env);
        QCOMPARE(r.status, 255);
        // The fixed line, then what to check.
        QCOMPARE(r.out, kHeader + "Set dump filename: fw_M.bin\nKorvel touch controller driver not found.\n"
                                  "No emulator answers at " + env.value(QString::fromLatin1(padproto::kEmulatorVariable)).toUtf8()
                            + " (PADLINK_EMULATOR): start padsim serve there, or unset PADLINK_EMULATOR to use a "
                              "real controller.\n");
        // Without the variable the program looks for real hardware. The outcome depends on the
        // machine, so the hint is checked only when the run fails.
        env.remove(QString::fromLatin1(padproto::kEmulatorVariable));
        const Run real = romgrab({"fw_M.bin"}, env);
        if (real.status == 255) // no real controller attached here
            QVERIFY2(real.out.endsWith("Korvel touch controller driver not found.\nCheck the controller's USB "
                                       "cable, and that the udev rule (70-padsuite.rules) or your group gives you "
                                       "read and write access to its /dev/hidraw* node; to use the emulator, set "
                                       "PADLINK_EMULATOR to its socket.\n"),
                     real.out.constData());
    }

    // The variable points at a socket nobody serves, so an attempt to open would add the "driver
    // not found" line. The exact comparison shows that the size is refused earlier. The upper
    // bound, 16777216, is 16 MiB.
    void badSizeRefusedBeforeOpening()
    {
        QProcessEnvironment env = sim.environment();
        env.insert(QString::fromLatin1(padproto::kEmulatorVariable), sim.workDir() + "/nobody.sock");
        const Run r = romgrab({"/z-1"}, env);
        QCOMPARE(r.status, 255);
        QCOMPARE(r.out, kHeader + "Set dump size = -1\nDump size -1 is out of range: give 1 to 16777216 bytes.\n");
    }

    void versionAndUsage()
    {
        const Run v = romgrab({"/v"});
        QCOMPARE(v.status, 0);
        // The library as loaded, by its file name (no leading '/').
        QVERIFY2(QRegularExpression("^libpadlink\\.so\\.1 Version : \\d+\\.\\d+\\.\\d+\\.\\d+\n$")
                     .match(QString::fromLatin1(v.out.mid(kHeader.size())))
                     .hasMatch(),
                 v.out.constData());
        // Options are handled in order: the size is reported before the usage text appears. Help
        // ends the run with status 0 and without a dump.
        const Run h = romgrab({"/z100", "/h"});
        QCOMPARE(h.status, 0);
        QVERIFY(h.out.startsWith(kHeader + "Set dump size = 100\n\nUsage: romgrab [filename]"));
        QVERIFY(h.out.endsWith("  /h:    show tips of all available options\n"));
    }

    // Arguments that once dumped the wrong chip, or into the wrong file.
    void argumentsThatCannotGoWrong_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("written"); // the file a dump lands in, empty for none
        QTest::addColumn<QByteArray>("stderrText");
        QTest::newRow("slave value with junk") << QStringList{"/s5x", "fw_S0.bin"} << 255 << QString()
                                               << QByteArray("romgrab: /s5x: the value must be a slave index from 5 to 8");
        QTest::newRow("negative slave") << QStringList{"/s-1", "fw_S0.bin"} << 255 << QString()
                                        << QByteArray("romgrab: /s-1: the value must be a slave index from 5 to 8");
        QTest::newRow("slave out of range") << QStringList{"/s9", "fw_S0.bin"} << 255 << QString()
                                            << QByteArray("romgrab: /s9: the value must be a slave index from 5 to 8");
        QTest::newRow("slave without a number") << QStringList{"/s", "fw_S0.bin"} << 255 << QString()
                                                << QByteArray("romgrab: /s: the value must be a slave index");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << QString() << QByteArray();
        QTest::newRow("-h") << QStringList{"-h"} << 0 << QString() << QByteArray();
        QTest::newRow("unknown dash option") << QStringList{"-o", "fw_M.bin"} << 255 << QString()
                                             << QByteArray("romgrab: unknown option -o\n");
        QTest::newRow("unknown slash option named") << QStringList{"/q", "fw_M.bin"} << 0 << QString("fw_M.bin")
                                                    << QByteArray("romgrab: unknown option /q ignored\n");
        // The table is built before init() starts the emulator, so the work folder is not known
        // yet and '@' marks its place. An absolute path starts with '/' just as options do, and
        // must still be taken as a file name.
        QTest::newRow("absolute path") << QStringList{"@/abs/m.bin"} << 0 << QString("abs/m.bin") << QByteArray();
    }
    void argumentsThatCannotGoWrong()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, written);
        QFETCH(QByteArray, stderrText);
        QVERIFY(QDir(sim.workDir()).mkpath("abs"));
        // Replaces the mark, so "@/abs/m.bin" becomes the work folder followed by "/abs/m.bin".
        for (QString &a : args)
            if (a.startsWith('@'))
                a = sim.workDir() + a.mid(1);
        // Uses QProcess directly, because this test needs stderr apart from stdout.
        QProcess p;
        p.setProcessEnvironment(sim.environment());
        p.setWorkingDirectory(sim.workDir());
        p.start(PadsimFixture::binDir() + "/romgrab", args);
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), status);
        const QByteArray err = p.readAllStandardError();
        // An empty expected text is contained in anything, so rows without one do not check
        // stderr.
        QVERIFY2(err.contains(stderrText), err.constData());
        QStringList expected;
        if (!written.isEmpty())
            expected << written;
        QStringList files;
        // Walks the whole work folder, hidden files and subfolders included, so a dump under an
        // unexpected name is caught. Folders are not listed, which keeps "abs" itself out of the
        // result.
        QDirIterator it(sim.workDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(sim.workDir()).relativeFilePath(it.next());
        QCOMPARE(files, expected);
        if (!written.isEmpty())
            QCOMPARE(file(written), peek("M", 0, 65536));
        // Only a dump switches delivery, and always back on.
        QCOMPARE(sim.status("touch"), QString("on"));
    }

    // A signal mid-dump stops the dump; touch delivery is resumed before the
    // signal ends the program, and no file is left.
    void signalMidDumpResumesDelivery_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void signalMidDumpResumesDelivery()
    {
        QFETCH(int, signal);
        // 5 ms a report: a 64 KiB dump would take over ten seconds.
        ctl({"latency", "5000"});
        QProcess p;
        p.setProcessEnvironment(sim.environment());
        p.setWorkingDirectory(sim.workDir());
        p.start(PadsimFixture::binDir() + "/romgrab", {"fw_M.bin"});
        QVERIFY(p.waitForStarted(10000));
        // A signal sent before delivery is off could end the program ahead of the part under test,
        // so wait for that state first.
        QVERIFY2(PadsimFixture::waitFor([&] { return sim.status("touch") == "off"; }, 30000), "delivery never stopped");
        QCOMPARE(::kill(pid_t(p.processId()), signal), 0);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(sim.status("touch"), QString("on"));
        // Ended by the signal, as a shell expects.
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        QCOMPARE(p.exitCode(), signal);
        QVERIFY2(p.readAllStandardOutput().endsWith(QByteArray("Stopped by signal ") + QByteArray::number(signal)
                                                    + "; nothing written.\n"),
                 "no stop line");
        QVERIFY(!QFile::exists(sim.workDir() + "/fw_M.bin"));
        // No file of any kind may remain, hidden temporary ones included.
        QCOMPARE(QDir(sim.workDir()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // The relative path is resolved against the work folder, where these subfolders do not exist.
    // The chip is read in full before the output fails, and delivery must be on again afterwards.
    void outputFolderMissing()
    {
        const Run r = romgrab({"no/such/folder/fw_M.bin"});
        QCOMPARE(r.status, 255);
        QVERIFY2(r.out.endsWith("Getting Rom Data Successfully!\nDEBUG: open fail\n"
                                "Cannot create no/such/folder/fw_M.bin: No such file or directory.\n"),
                 r.out.constData());
        QCOMPARE(sim.status("touch"), QString("on"));
    }
};

QTEST_GUILESS_MAIN(TestRomgrabPadsim)
#include "tst_romgrab_padsim.moc"
