// romwrite against the scripted fake library: argument reading, chip order,
// refusals before anything is written, what each failure leaves behind and
// how it is reported, touch delivery resumed on every path, reset and wait.
#include "identity.h"
#include "FakePadlink.h"
#include "padlink.h"
#include "padlink_console/Console.h"
#include "padlink_ops/ControllerSleep.h"
#include "padlink_ops/StopSignals.h"
#include "romwrite_core/RomWriter.h"

#include <QtTest>

#include <csignal>
#include <cstring>
#include <sys/stat.h>

namespace {

// Fills size bytes with a pattern that depends on place and seed, so a block taken from the wrong
// offset or image is noticed. i * 11 alone repeats every 256 bytes; i >> 9 adds one more for each
// 512. With seed 3, offset 0xC000 gives 0 + 3 + 96 = 99.
QByteArray makeImage(int size, std::uint8_t seed)
{
    QByteArray b(size, 0);
    for (int i = 0; i < size; ++i)
        b[i] = char(std::uint8_t(i * 11 + seed + (i >> 9)));
    return b;
}

// Returns a copy of the 4096 bytes the fake keeps for this chip at 0xC000. Because it is a copy, a
// block taken before a run stays as it was and can be compared with the chip afterwards.
QByteArray chipBlock(std::uint16_t chip)
{
    const std::vector<std::uint8_t> &mem = fakepad::fake().memory(chip);
    return QByteArray(reinterpret_cast<const char *>(mem.data() + 0xC000), 4096);
}

} // namespace

// The tests that run the tool fill a RomwriteOptions, set hooks or answers in the fake, call
// runRomwrite directly and then check the exit status, the printed text and the fake's log of
// library calls. The fake, the output sinks and the sleep function are shared by the whole
// process, so init prepares them before each test and cleanup takes the test's own functions out
// again.
class TestRomwrite : public QObject
{
    Q_OBJECT

    std::string printed;
    QTemporaryDir dir;

    // Returns the full path, or an empty string if the file cannot be opened. The bytes are sure
    // to be on disk only once f is destroyed at the return, and callers use the path after that.
    QString writeImage(const QString &name, const QByteArray &bytes)
    {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write(bytes);
        return f.fileName();
    }

    // Picks out of the printed text the lines with a result for an image, and those starting with
    // "Controller" or "The ". Blank lines and the backup line drop out, so tests can count on
    // got[0] being the first image's line. Text after the last newline is not looked at.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        std::size_t start = 0;
        for (std::size_t p = printed.find('\n'); p != std::string::npos; p = printed.find('\n', start)) {
            const std::string l = printed.substr(start, p - start);
            if (l.find(" -> ") != std::string::npos || l.rfind("Controller", 0) == 0 || l.rfind("The ", 0) == 0)
                out.push_back(l);
            start = p + 1;
        }
        return out;
    }

private slots:
    void init()
    {
        QVERIFY(dir.isValid());
        fakepad::reset();
        // Keeps reads out of the log, so tests can name fixed places in it, such as log[1] or its
        // last entries.
        fakepad::fake().logReads = false;
        printed.clear();
        padconsole::setOutSink([this](const std::string &t) { printed += t; });
        padconsole::setDebugSink([](const std::string &) {});
        // Waits become log entries instead of real time: a 30 s wait is 1500 entries of "Sleep 20"
        // and can be counted.
        controller::setSleepFunction(
            [](unsigned ms) { fakepad::fake().log.push_back("Sleep " + std::to_string(ms)); });
    }
    void cleanup()
    {
        // QDir::System makes the listing include FIFOs, which QDir::Files alone would leave out.
        for (const QString &f : QDir(dir.path()).entryList(QDir::Files | QDir::System))
            QFile::remove(dir.filePath(f));
        // The folder row creates a directory named fw_S0.bin; left in place it would make
        // writeImage fail for the same name later.
        for (const QString &d : QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QDir(dir.filePath(d)).removeRecursively();
        // The noted signal outlives a run. If it stayed set, the next runRomwrite would be treated
        // as stopped.
        padstop::noteStopSignal(0);
        padconsole::setOutSink(nullptr);
        padconsole::setDebugSink(nullptr);
        controller::setSleepFunction(nullptr);
    }

    void arguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("images");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<bool>("wait");
        QTest::addColumn<bool>("help");
        QTest::newRow("as touchtune runs it") << QStringList{"fw_M.bin", "fw_S0.bin", "/r", "/j"}
                                              << QStringList{"fw_M.bin", "fw_S0.bin"} << true << true << false;
        QTest::newRow("upper case") << QStringList{"/R", "a.bin", "/J"} << QStringList{"a.bin"} << true << true
                                    << false;
        // Starts with a slash like an option, but only a whole match counts as one, so it stays an
        // image.
        QTest::newRow("absolute path is an image") << QStringList{"/tmp/fw_M.bin"} << QStringList{"/tmp/fw_M.bin"}
                                                   << false << false << false;
        QTest::newRow("help") << QStringList{"/?"} << QStringList{} << false << false << true;
        QTest::newRow("--help") << QStringList{"--help"} << QStringList{} << false << false << true;
        QTest::newRow("--version is no image") << QStringList{"--version"} << QStringList{} << false << false
                                               << false;
    }
    void arguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, images);
        QFETCH(bool, reset);
        QFETCH(bool, wait);
        QFETCH(bool, help);
        std::vector<std::string> argv;
        for (const QString &a : args)
            argv.push_back(a.toStdString());
        const RomwriteOptions o = parseRomwriteArgs(argv);
        QStringList got;
        for (const std::string &i : o.images)
            got << QString::fromStdString(i);
        QCOMPARE(got, images);
        QCOMPARE(o.reset, reset);
        QCOMPARE(o.waitBack, wait);
        QCOMPARE(o.help, help);
    }

    // Runs all five chips at once. Seeds 3, 43, 83, 123 and 163 make the images differ, so a block
    // that went to the wrong chip would show.
    void writesEveryChipInOrder()
    {
        RomwriteOptions o;
        o.force = true; // arbitrary images: the write itself is under test
        QList<QByteArray> images;
        const char *names[] = {"fw_M.bin", "fw_S0.bin", "fw_S1.bin", "fw_S2.bin", "fw_S3.bin"};
        for (int i = 0; i < 5; ++i) {
            images << makeImage(65536, std::uint8_t(i * 40 + 3));
            o.images.push_back(writeImage(names[i], images.back()).toStdString());
        }
        QCOMPARE(runRomwrite(o), 0);
        const std::uint16_t chips[] = {0xFFFF, 5, 6, 7, 8};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(chipBlock(chips[i]), images[i].mid(0xC000, 4096));
        // The eleven selections expected are five for reading, five for writing and a last one
        // that puts the master back.
        QStringList selections;
        for (const std::string &l : fakepad::fake().log)
            if (l.rfind("SetChip", 0) == 0)
                selections << QString::fromStdString(l);
        // Every chip's current block is read before the first write.
        QCOMPARE(selections, (QStringList{"SetChip 65535", "SetChip 5", "SetChip 6", "SetChip 7", "SetChip 8",
                                          "SetChip 65535", "SetChip 5", "SetChip 6", "SetChip 7", "SetChip 8",
                                          "SetChip 65535"}));
        QVERIFY(QString::fromStdString(printed).contains("backup: "));
        const std::vector<std::string> got = lines();
        QCOMPARE(got.size(), std::size_t(5));
        QCOMPARE(QString::fromStdString(got[0]), dir.filePath("fw_M.bin") + " -> master: written and verified");
        QCOMPARE(QString::fromStdString(got[4]), dir.filePath("fw_S3.bin") + " -> slave 8: written and verified");
        // Stopped before, resumed after, handle released.
        QCOMPARE(fakepad::fake().log[1], std::string("ReportToOS 7 0 0"));
        QCOMPARE(fakepad::fake().count("ReportToOS 7 1 0"), 1);
        QCOMPARE(fakepad::fake().openHandles, 0);
        // Only the parameter block is touched.
        QCOMPARE(int(fakepad::fake().memory(0xFFFF)[0xBFFF]), 0xFF);
        // The master's image holds 0x57 at 0xBFFF and 0x6B at 0xD000, so a write reaching past
        // either end of the block would replace the 0xFF that is expected there.
        QCOMPARE(int(fakepad::fake().memory(0xFFFF)[0xD000]), 0xFF);
    }

    void refusesBeforeWriting_data()
    {
        // A size of -2 makes a folder and -3 a FIFO under that name; a name starting with @ is a
        // path used as it stands.
        QTest::addColumn<QStringList>("files"); // name:size, size -1 = missing
        QTest::addColumn<QString>("message");
        QTest::newRow("missing slave image") << QStringList{"fw_M.bin:65536", "fw_S0.bin:-1"}
                                             << "fw_S0.bin: the image cannot be opened: No such file or directory.\n";
        // Only regular files are read: a FIFO would block for ever.
        QTest::newRow("folder") << QStringList{"fw_M.bin:65536", "fw_S0.bin:-2"}
                                << "fw_S0.bin is a folder, not an image file.\n";
        QTest::newRow("fifo") << QStringList{"fw_M.bin:-3"} << "fw_M.bin is a named pipe (FIFO), not an image file.\n";
        QTest::newRow("character device") << QStringList{"@/dev/zero"}
                                          << "/dev/zero is a character device, not an image file.\n";
        // 53247 is 0xCFFF, one byte less than needed: the first read can give 4095 bytes at most,
        // and the next one reports the end of the file.
        QTest::newRow("image ends inside the block")
            << QStringList{"fw_M.bin:53247"}
            << "fw_M.bin: the image is too short to hold the parameter block (0xC000-0xCFFF).\n";
        QTest::newRow("empty image") << QStringList{"fw_M.bin:65536", "fw_S0.bin:0"}
                                     << "fw_S0.bin: the image is too short to hold the parameter block "
                                        "(0xC000-0xCFFF).\n";
        // All six files could be read, so it is the count alone that refuses them.
        QTest::newRow("six images") << QStringList{"a:65536", "b:65536", "c:65536", "d:65536", "e:65536", "f:65536"}
                                    << "At most 5 images (the master and four slaves) can be written; nothing "
                                       "written.\n";
        QTest::newRow("no image") << QStringList{}
                                  << "Usage: romwrite fw_M.bin [fw_S0.bin ... fw_S3.bin] [/r] [/j] [/f]\n";
    }
    void refusesBeforeWriting()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, message);
        RomwriteOptions o;
        for (const QString &f : files) {
            const QString name = f.section(':', 0, 0);
            const int size = f.section(':', 1).toInt();
            if (name.startsWith('@')) {
                o.images.push_back(name.mid(1).toStdString());
                continue;
            }
            // A size of -1 matches no branch: nothing is created, but the path is still passed on.
            if (size >= 0)
                writeImage(name, makeImage(size, 1));
            else if (size == -2)
                QVERIFY(QDir(dir.path()).mkdir(name));
            else if (size == -3)
                QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(name)).constData(), 0600), 0);
            o.images.push_back(dir.filePath(name).toStdString());
        }
        QCOMPARE(runRomwrite(o), -1);
        QVERIFY2(QString::fromStdString(printed).contains(message), printed.c_str());
        // Neither an open nor a write announcement may be logged: image errors are found before
        // the controller is touched.
        QCOMPARE(fakepad::fake().count("Open"), 0);
        QCOMPARE(fakepad::fake().count("Info"), 0);
    }

    // 0xD000 bytes end exactly with the block's last byte at 0xCFFF, the counterpart of the row
    // that is one byte short.
    void smallestImageThatHoldsTheBlock()
    {
        RomwriteOptions o;
        o.force = true;
        o.images.push_back(writeImage("fw_M.bin", makeImage(0xD000, 9)).toStdString());
        QCOMPARE(runRomwrite(o), 0);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("masterLine");
        QTest::addColumn<bool>("slaveWritten"); // the run goes on past the master
        QTest::addColumn<bool>("restoreHint");  // the chips are left holding different blocks
        const QString keptOld = "write FAILED; the controller keeps its old parameter block";
        // The run stops after the master, which still has its old block. No chip changed, so there
        // is nothing to restore and no hint.
        QTest::newRow("block fails every time") << "block" << keptOld << false << false;
        QTest::newRow("announcement refused") << "info" << keptOld << false << false;
        // The master holds its new block whole: nothing is lost by going on.
        QTest::newRow("never ready after commit")
            << "ready" << "write FAILED, although the controller holds the new parameter block whole" << true << false;
        // The master has neither block now, so the chips are no longer as they were backed up and
        // the restore hint is expected.
        QTest::newRow("commit damages the block")
            << "damage" << "write FAILED; the parameter block read back matches neither the old nor the new one"
            << false << true;
        // The block was written but nothing could confirm it. A chip in an unknown state stops the
        // run and brings the hint as well.
        QTest::newRow("read back fails") << "readback"
                                         << "written, but not verified; the parameter block could not be read back"
                                         << false << true;
    }
    // Puts one fault on the master while the slave would take its block, then checks the lines,
    // both chips' memory and the clean-up afterwards. Each row ends with -1, even the one where
    // both chips hold their new blocks.
    void failures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, masterLine);
        QFETCH(bool, slaveWritten);
        QFETCH(bool, restoreHint);
        fakepad::Fake &f = fakepad::fake();
        // Faults hit the master only; a master that did not take its block
        // stops the run, and the slave after it keeps its own.
        auto onMaster = [] { return fakepad::fake().chip == 0xFFFF; };
        // The hook keeps no count, so the same piece fails again however often it is sent.
        if (fault == "block")
            f.dataHook = [onMaster](std::uint16_t index, std::uint8_t) { return onMaster() && index == 30 ? 4 : 0; };
        else if (fault == "info")
            f.infoHook = [onMaster](std::uint32_t, std::uint16_t, std::uint8_t) { return onMaster() ? 6 : 0; };
        else if (fault == "ready")
            f.waitReadyHook = [onMaster] { return onMaster() ? 3 : 0; };
        else if (fault == "damage")
            f.waitReadyHook = [onMaster] {
                if (!onMaster())
                    return 0;
                // Changes one byte of the freshly written block. XOR with a value other than 0 is
                // sure to change it, while the rest of the block is new, so the result equals
                // neither the old nor the new block.
                fakepad::fake().memory(0xFFFF)[0xC100] ^= 0x5A;
                return 4;
            };
        else if (fault == "readback") {
            // The count lives in a shared pointer because the hook is called after this block has
            // ended.
            auto reads = std::make_shared<int>(0);
            const bool early = false;
            f.readHook = [reads, early, onMaster](std::uint32_t address, std::uint8_t *buf, std::uint32_t *count) {
                // 7 reads per block; the master's first block read is reads 1..7.
                ++*reads;
                // 4096 bytes in reads of 640 need 7 reads, the last of them only partly used.
                // Reads 1 to 7 fetch the master's old block and pass; the slave's follow and pass
                // too, as onMaster is false. Later reads of the master fail, which hits the
                // read-back.
                const bool fail = onMaster() && (early ? *reads <= 7 : *reads > 7);
                if (fail) {
                    *count = 0;
                    return 1;
                }
                const std::vector<std::uint8_t> &mem = fakepad::fake().memory(fakepad::fake().chip);
                // Turns a library address into a place in the fake's memory: 0xA000C000 gives
                // offset 0xC000.
                const std::uint32_t offset = address - 0xA0000000u;
                std::memcpy(buf, mem.data() + offset, 640);
                *count = 640;
                return 0;
            };
        }
        const QByteArray oldBlock = chipBlock(0xFFFF);
        const QByteArray oldSlaveBlock = chipBlock(5);
        const QByteArray master = makeImage(65536, 21);
        const QByteArray slave = makeImage(65536, 99);
        RomwriteOptions o;
        o.force = true;
        o.images = {writeImage("fw_M.bin", master).toStdString(), writeImage("fw_S0.bin", slave).toStdString()};
        QCOMPARE(runRomwrite(o), -1);

        const std::vector<std::string> got = lines();
        QCOMPARE(got.size(), std::size_t(restoreHint ? 3 : 2));
        QCOMPARE(QString::fromStdString(got[0]), dir.filePath("fw_M.bin") + " -> master: " + masterLine);
        QCOMPARE(QString::fromStdString(got[1]),
                 dir.filePath("fw_S0.bin") + " -> slave 5: "
                     + (slaveWritten ? QString("written and verified")
                                     : QString("not written (stopped after the failure above); keeps its old "
                                               "parameter block")));
        if (restoreHint) {
            // Takes the path from the tool's own backup line, so the hint has to name the very
            // file that was saved.
            const QString backup = QString::fromStdString(printed).section("backup: ", 1).section('\n', 0, 0);
            QVERIFY(!backup.isEmpty());
            QCOMPARE(QString::fromStdString(got[2]),
                     "The chips now hold different parameter blocks; `padctl restore " + backup
                         + "` puts the old ones back.");
        }
        if (masterLine.contains("keeps its old"))
            QCOMPARE(chipBlock(0xFFFF), oldBlock);
        if (masterLine.contains("new parameter block whole"))
            QCOMPARE(chipBlock(0xFFFF), master.mid(0xC000, 4096));
        QCOMPARE(chipBlock(5), slaveWritten ? slave.mid(0xC000, 4096) : oldSlaveBlock);
        // A stopped run selects the slave only to read its block beforehand.
        QCOMPARE(f.count("SetChip 5"), slaveWritten ? 2 : 1);
        QCOMPARE(f.count("ReportToOS 7 1 0"), 1);
        QCOMPARE(f.openHandles, 0);
    }

    void unreadableChipStopsEverything()
    {
        // The slave's current block cannot be read: no backup of it, no
        // comparison, so no chip is written.
        fakepad::fake().readHook = [](std::uint32_t address, std::uint8_t *buf, std::uint32_t *count) {
            // Only slave 5 fails, so the master's block was read without trouble and must still be
            // left alone.
            if (fakepad::fake().chip == 5) {
                *count = 0;
                return 1;
            }
            std::memcpy(buf, fakepad::fake().memory(fakepad::fake().chip).data() + (address - 0xA0000000u), 640);
            *count = 640;
            return 0;
        };
        RomwriteOptions o;
        // Waives only the comparison with the chip's block; a block that cannot be read still
        // stops the run.
        o.force = true;
        o.images = {writeImage("fw_M.bin", makeImage(65536, 21)).toStdString(),
                    writeImage("fw_S0.bin", makeImage(65536, 22)).toStdString()};
        const QByteArray oldBlock = chipBlock(0xFFFF);
        QCOMPARE(runRomwrite(o), -1);
        QVERIFY2(QString::fromStdString(printed).contains(
                     dir.filePath("fw_S0.bin") + " -> slave 5: the current parameter block could not be read.\n"),
                 printed.c_str());
        QVERIFY(QString::fromStdString(printed).endsWith("Nothing written.\n"));
        QCOMPARE(fakepad::fake().count("Info"), 0);
        QCOMPARE(chipBlock(0xFFFF), oldBlock);
        QCOMPARE(fakepad::fake().count("ReportToOS 7 1 0"), 1);
        QCOMPARE(fakepad::fake().openHandles, 0);
    }

    void noController()
    {
        fakepad::fake().handle = -1;
        RomwriteOptions o;
        o.images = {writeImage("fw_M.bin", makeImage(65536, 1)).toStdString()};
        qunsetenv(padproto::kEmulatorVariable);
        QCOMPARE(runRomwrite(o), -1);
        // Compares from the very start of the output, so nothing may be printed ahead of the
        // message, and the hint has to follow it directly.
        QVERIFY2(QString::fromStdString(printed).startsWith("No controller found; nothing written.\nCheck the "
                                                            "controller's USB cable"),
                 printed.c_str());
    }

    void deliverySwitch_data()
    {
        QTest::addColumn<QString>("failing");
        // The number of writes announced: none if delivery could not be stopped, one if only the
        // resume fails, since the block is already written by then.
        QTest::addColumn<int>("infos");
        QTest::newRow("stop refused") << "stop" << 0;
        QTest::newRow("resume refused") << "resume" << 1;
    }
    void deliverySwitch()
    {
        QFETCH(QString, failing);
        QFETCH(int, infos);
        // The hook returns whether the switch works: for the row "stop", switching off gives false
        // and switching on gives true.
        fakepad::fake().reportHook = [failing](std::uint8_t on) { return failing != (on ? "resume" : "stop"); };
        RomwriteOptions o;
        o.force = true;
        o.images = {writeImage("fw_M.bin", makeImage(65536, 1)).toStdString()};
        QCOMPARE(runRomwrite(o), -1);
        QCOMPARE(fakepad::fake().count("Info"), infos);
        // A resume is attempted on every path, and the handle released.
        QCOMPARE(fakepad::fake().count("ReportToOS 7 1 0"), 1);
        QCOMPARE(fakepad::fake().openHandles, 0);
    }

    void failedResetIsNotReportedAsDone()
    {
        // With this answer the reset is expected to count as not taken. The row "answer lost,
        // dropped off" uses the same answer with resetDrops set and expects a reset that took
        // place.
        fakepad::fake().resetResult = PADLINK_E_NO_ANSWER;
        RomwriteOptions o;
        o.force = true;
        o.images = {writeImage("fw_M.bin", makeImage(65536, 1)).toStdString()};
        o.reset = true;
        // The expected output ends with the line about the reset, so /j must not start a wait when
        // the reset was not taken.
        o.waitBack = true;
        QCOMPARE(runRomwrite(o), -1);
        QVERIFY2(!QString::fromStdString(printed).contains("Controller reset.\n"), printed.c_str());
        QVERIFY2(QString::fromStdString(printed).endsWith(
                     "written and verified\nThe controller did not take the reset; it keeps running without one.\n"),
                 printed.c_str());
        QCOMPARE(fakepad::fake().count("ReportToOS 7 1 0"), 1);
        QCOMPARE(fakepad::fake().openHandles, 0);
    }

    // A stop signal during the first image: that image is finished and
    // verified, the rest are left alone, delivery resumed, no reset.
    void stopSignalFinishesTheImageInHand()
    {
        // The signal is noted as the master's write finishes. Returning 0 lets that write succeed,
        // so the stop can only take effect between the two images.
        fakepad::fake().finishHook = [] {
            padstop::noteStopSignal(SIGTERM);
            return 0;
        };
        RomwriteOptions o;
        o.force = true;
        o.images = {writeImage("fw_M.bin", makeImage(65536, 1)).toStdString(),
                    writeImage("fw_S0.bin", makeImage(65536, 2)).toStdString()};
        o.reset = true;
        QCOMPARE(runRomwrite(o), -1);
        const std::vector<std::string> got = lines();
        QCOMPARE(got.size(), std::size_t(4));
        QVERIFY(QString::fromStdString(got[0]).endsWith("fw_M.bin -> master: written and verified"));
        QVERIFY(QString::fromStdString(got[1]).endsWith("fw_S0.bin -> slave 5: not written (stopped by signal 15)"));
        // The master holds its new block, the slave its old one: say how to undo it.
        QVERIFY2(QString::fromStdString(got[2]).startsWith("The chips now hold different parameter blocks; "
                                                           "`padctl restore "),
                 got[2].c_str());
        QCOMPARE(got[3], std::string("Controller not reset (stopped by signal 15)."));
        QCOMPARE(fakepad::fake().count("Info"), 1);
        QCOMPARE(fakepad::fake().count("Reset"), 0);
        QCOMPARE(fakepad::fake().count("ReportToOS 7 1 0"), 1);
        QCOMPARE(fakepad::fake().openHandles, 0);
    }

    // No fixed wait after the reset: the handle opened before it must stop
    // answering (the controller dropped off), and with /j a new one must
    // answer a read again.
    void resetAndWait_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<bool>("wait");
        QTest::addColumn<int>("resetAnswer");
        QTest::addColumn<bool>("drops");      // the reset takes the controller off the bus
        QTest::addColumn<int>("absentPolls"); // opens that fail before it is back
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("tail");
        QTest::newRow("neither") << false << false << 0 << true << 0 << 0 << QString()
                                 << QStringList{"ReportToOS 7 1 0", "Close 7"};
        QTest::newRow("reset") << true << false << 0 << true << 0 << 0 << "Controller reset.\n"
                               << QStringList{"ReportToOS 7 1 0", "Reset 7", "Close 7"};
        // The handle is released before the wait for the controller to answer.
        QTest::newRow("reset and wait")
            << true << true << 0 << true << 3 << 0 << "Controller reset.\nController ready.\n"
            << QStringList{"Reset 7", "Close 7", "Open", "Sleep 20", "Open", "Sleep 20", "Open", "Sleep 20", "Open",
                           "Close 7"};
        // An answered reset that never takes the controller off the bus is
        // given the 2 s a reset takes to begin, no more.
        QTest::newRow("answered, stays on the bus")
            << true << true << 0 << false << 0 << 0 << "Controller reset.\nController ready.\n"
            << QStringList{"Sleep 20", "Close 7", "Open", "Close 7"};
        QTest::newRow("answer lost, dropped off")
            << true << true << int(PADLINK_E_NO_ANSWER) << true << 2 << 0
            << "Controller reset (its answer was lost, but it dropped off the bus as a reset does).\n"
               "Controller ready.\n"
            << QStringList{"Reset 7", "Close 7", "Open", "Sleep 20", "Open", "Sleep 20", "Open", "Close 7"};
        // 100000 is more than the opens that fit into 30 s, so the controller stays away to the
        // end.
        QTest::newRow("never back") << true << true << 0 << true << 100000 << -1
                                    << "Controller reset.\nThe controller did not come back within 30 s.\n"
                                    << QStringList{"Sleep 20", "Open"};
    }
    void resetAndWait()
    {
        QFETCH(bool, reset);
        QFETCH(bool, wait);
        QFETCH(int, resetAnswer);
        QFETCH(bool, drops);
        QFETCH(int, absentPolls);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QStringList, tail);
        auto opens = std::make_shared<int>(0);
        fakepad::fake().openHook = [opens, absentPolls] {
            // The first open is the tool's own; then the controller is away.
            const int n = (*opens)++;
            // With absentPolls 3, open 0 gives the handle 7, opens 1 to 3 give -1 and open 4 gives
            // 7 again.
            return n == 0 || n > absentPolls ? 7 : -1;
        };
        fakepad::fake().resetResult = resetAnswer;
        fakepad::fake().resetDrops = drops;
        RomwriteOptions o;
        o.force = true;
        o.images = {writeImage("fw_M.bin", makeImage(65536, 1)).toStdString()};
        o.reset = reset;
        o.waitBack = wait;
        QCOMPARE(runRomwrite(o), status);
        QStringList log;
        for (const std::string &l : fakepad::fake().log)
            log << QString::fromStdString(l);
        QCOMPARE(log.mid(log.size() - tail.size()), tail);
        QCOMPARE(fakepad::fake().count("Sleep 3000"), 0);
        // 30000 / 20 makes 1500 sleeps. An open comes before the first and after each of them,
        // 1501 in all, and the tool's own first open makes 1502.
        if (absentPolls == 100000) // 30 s in polls of 20 ms
            QCOMPARE(fakepad::fake().count("Open"), 1502);
        // Counts the wait for the drop: 2000 / 20 = 100. The open after it succeeds at once, so /j
        // adds no sleeps.
        if (!drops) // 2 s in polls of 20 ms
            QCOMPARE(fakepad::fake().count("Sleep 20"), 100);
        // Starting at "verified" makes sure that nothing else is printed between the image's line
        // and the message.
        QVERIFY2(QString::fromStdString(printed).endsWith(QStringLiteral("verified\n") + message), printed.c_str());
        QCOMPARE(fakepad::fake().openHandles, 0);
    }
};

// The tests use no GUI, so the main made here needs no display. The moc file has to be included
// after the class because TestRomwrite, with Q_OBJECT, is declared in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TestRomwrite)
#include "tst_romwrite.moc"
