// The real romwrite program against the emulator, as the settings utility
// runs it: dump with romgrab, patch, write back, read back. Faults in the
// middle of a block write leave the old block or the new one whole, and the
// tool says which.
#include "identity.h"
#include "PadsimFixture.h"
#include "ProcessRunnerQt.h"

#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

// Runs romwrite as a child process on image files and checks three things against each other: its
// exit status, the lines it prints and the bytes the emulated chips hold afterwards. Before each
// test the emulator is started and the chips are dumped into the work folder. A test then patches
// those dumps, may arm a fault, and runs the tool. Blocks are read through the emulator and not
// taken from the tool's word, so a wrong report shows up. Old blocks must be read before the run,
// since they are what an unchanged chip is compared with.
struct Run
{
    // Stands for a run that did not finish or that crashed. A process exits with 0 to 255, so this
    // value cannot pass for a real exit code.
    int status = -100;
    QByteArray out;
};

// Master first, then the slaves. Other lists are matched to this one by index, so the order must
// stay: dumpAll() pairs slaves[0], "/s5", with entry 1, fw_S0.bin.
const QStringList kImages{"fw_M.bin", "fw_S0.bin", "fw_S1.bin", "fw_S2.bin", "fw_S3.bin"};

} // namespace

class TestRomwritePadsim : public QObject
{
    Q_OBJECT

    PadsimFixture sim;

    // The program runs inside the emulator's work folder, which is why tests can pass bare file
    // names. On a timeout the output stays empty too, so checks on the text fail along with the
    // status.
    Run tool(const QString &name, const QStringList &args, const QProcessEnvironment &env)
    {
        const padtest::RunResult p = padtest::runProcess(
            padtest::qtCommand(PadsimFixture::binDir() + "/" + name, args, env, sim.workDir()), 180000);
        Run r;
        if (!p.finished)
            return r;
        r.status = p.crashed ? -100 : p.exitCode;
        r.out = padtest::bytes(p.output);
        return r;
    }
    Run romwrite(const QStringList &args) { return tool("romwrite", args, sim.environment()); }

    QByteArray peek(const QString &chip, int offset, int length) { return sim.peek(chip, offset, length); }
    // Covers 0xC000 to 0xCFFF, the same range that patch() returns, so the two can be compared
    // directly.
    QByteArray block(const QString &chip) { return peek(chip, 0xC000, 4096); }

    // Dumps every chip with romgrab, as the settings utility does.
    bool dumpAll()
    {
        const QStringList slaves{"/s5", "/s6", "/s7", "/s8"};
        // The master is dumped without a slave switch. Each failure ends the dump at once, and
        // init() turns the false into a failed test.
        if (tool("romgrab", {"fw_M.bin"}, sim.environment()).status != 0)
            return false;
        for (int i = 0; i < 4; ++i)
            if (tool("romgrab", {slaves[i], kImages[i + 1]}, sim.environment()).status != 0)
                return false;
        return true;
    }

    // Changes bytes of the fields the suite writes (from the first to the
    // last of them) in an image file; returns the new block.
    QByteArray patch(const QString &name, std::uint8_t salt)
    {
        QFile f(sim.workDir() + "/" + name);
        if (!f.open(QIODevice::ReadWrite))
            return QByteArray();
        QByteArray image = f.readAll();
        // XOR with a salt other than zero changes every one of these bytes, whatever the dump
        // held. Using the same salt twice on one file would bring the old bytes back.
        for (int o : {0xC208, 0xC23C, 0xC246, 0xC24F, 0xC254, 0xC400, 0xC414, 0xC44D, 0xC458})
            image[o] = char(std::uint8_t(image[o]) ^ salt);
        // Reading left the position at the end, so without this the image would be appended to
        // itself. The length is unchanged, so the write covers the old contents exactly.
        f.seek(0);
        f.write(image);
        return image.mid(0xC000, 4096);
    }

    // The check returns from this helper only. The calling test is marked as failed but runs on to
    // its next line.
    void ctl(const QStringList &args)
    {
        int rc = -1;
        const QString out = sim.ctl(args, &rc);
        QVERIFY2(rc == 0, qPrintable(out));
    }

    // Takes the first line that begins with the image name and the arrow, so complaints of the
    // form "name: ..." do not match. With no such line the result is empty, which makes the
    // caller's comparison fail.
    QString lineFor(const Run &r, const QString &image)
    {
        for (const QByteArray &l : r.out.split('\n'))
            if (l.startsWith((image + " -> ").toLatin1()))
                return QString::fromLatin1(l);
        return QString();
    }

private slots:
    void initTestCase() { PadsimFixture::useShortReadyTimeout(); }
    // Runs before every test function and every data row, so images patched by one case are dumped
    // again for the next. If a check fails here, QtTest skips the test itself.
    void init()
    {
        PadsimFixture::Options o;
        o.type = 3;
        QVERIFY2(sim.start(o), "padsim did not start");
        QVERIFY(dumpAll());
    }
    void cleanup() { sim.stop(); }

    void writesEveryChipAndResets()
    {
        const QStringList chips{"M", "S0", "S1", "S2", "S3"};
        QList<QByteArray> wanted;
        // The salts run 0x11, 0x22, 0x33, 0x44, 0x55. Being different, they tell the images apart
        // even where the chips held equal bytes, so a block that lands on the wrong chip is
        // noticed.
        for (int i = 0; i < 5; ++i)
            wanted << patch(kImages[i], std::uint8_t(0x11 * (i + 1)));
        const Run r = romwrite(kImages + QStringList{"/r", "/j"});
        QCOMPARE(r.status, 0);
        QCOMPARE(lineFor(r, "fw_M.bin"), QString("fw_M.bin -> master: written and verified"));
        QCOMPARE(lineFor(r, "fw_S0.bin"), QString("fw_S0.bin -> slave 5: written and verified"));
        QCOMPARE(lineFor(r, "fw_S3.bin"), QString("fw_S3.bin -> slave 8: written and verified"));
        QVERIFY(r.out.endsWith("Controller reset.\nController ready.\n"));
        for (int i = 0; i < 5; ++i)
            QCOMPARE(block(chips[i]), wanted[i]);
        const QMap<QString, QString> status = sim.status();
        // Five images are written but the controller is reset just once for the whole run.
        QCOMPARE(status.value("resets"), QString("1"));
        QCOMPARE(status.value("touch"), QString("on"));

        // A fresh dump equals the patched images byte for byte.
        QFile m(sim.workDir() + "/fw_M.bin");
        QVERIFY(m.open(QIODevice::ReadOnly));
        const QByteArray patched = m.readAll();
        m.close();
        // A second file name keeps the patched image as the reference. Comparing whole dumps also
        // shows that nothing outside the parameter block has changed.
        QCOMPARE(tool("romgrab", {"fw_M2.bin"}, sim.environment()).status, 0);
        QFile d(sim.workDir() + "/fw_M2.bin");
        QVERIFY(d.open(QIODevice::ReadOnly));
        QCOMPARE(d.readAll(), patched);
    }

    void blockFaultRetried()
    {
        // One failed block in the middle: the unit is lost, the retry
        // writes it whole.
        const QByteArray wanted = patch("fw_M.bin", 0x3C);
        ctl({"fault", "block-fail", "40"});
        const Run r = romwrite({"fw_M.bin"});
        QCOMPARE(r.status, 0);
        QCOMPARE(lineFor(r, "fw_M.bin"), QString("fw_M.bin -> master: written and verified"));
        QCOMPARE(block("M"), wanted);
        // One announcement comes from the attempt that lost a block and one from the retry. A
        // count of 1 would mean the fault never struck, and 3 that the retry failed as well.
        QCOMPARE(r.out.count("\nWriteAddr=0000C000 nBlocks=79\n"), 2);
    }

    void blockFaultOnEveryAttemptKeepsOldBlock()
    {
        // Read before the run and different from the patched image. Were the two equal, the final
        // comparison could not tell a kept block from a written one.
        const QByteArray old = block("M");
        patch("fw_M.bin", 0x5A);
        // Eight refusals, then the ninth and last attempt loses a block.
        ctl({"fault", "info-refuse", "8"});
        ctl({"fault", "block-fail", "30"});
        const Run r = romwrite({"fw_M.bin", "/r"});
        QCOMPARE(r.status, 255);
        QCOMPARE(lineFor(r, "fw_M.bin"),
                 QString("fw_M.bin -> master: write FAILED; the controller keeps its old parameter block"));
        QCOMPARE(block("M"), old);
        // Touch delivery has to be back on even though every attempt failed.
        QCOMPARE(sim.status("touch"), QString("on"));
    }

    // A failing exit status does not imply the old block. Here the new one is already in the
    // controller when the tool gives up, and both the message and the chip must say so.
    void neverReadyAfterCommit()
    {
        const QByteArray wanted = patch("fw_M.bin", 0x77);
        ctl({"fault", "never-ready", "on"});
        const Run r = romwrite({"fw_M.bin"});
        QCOMPARE(r.status, 255);
        QCOMPARE(lineFor(r, "fw_M.bin"),
                 QString("fw_M.bin -> master: write FAILED, although the controller holds the new parameter block "
                         "whole"));
        QCOMPARE(block("M"), wanted);
    }

    // As padctl does: the first chip that does not take its block stops
    // the run, and the chips after it keep theirs.
    void failedChipStopsTheRest()
    {
        const QByteArray oldM = block("M");
        patch("fw_M.bin", 0x21);
        const QByteArray oldS0 = block("S0");
        const QByteArray oldS1 = block("S1");
        patch("fw_S0.bin", 0x22);
        patch("fw_S1.bin", 0x23);
        // All nine announcements for the master are refused.
        ctl({"fault", "info-refuse", "9"});
        const Run r = romwrite({"fw_M.bin", "fw_S0.bin", "fw_S1.bin", "/r", "/j"});
        QCOMPARE(r.status, 255);
        // One refusal is printed per attempt, so nine lines show that the tool used up all its
        // attempts on the master before giving up.
        QCOMPARE(r.out.count("Write info, NG!\n"), 9);
        QCOMPARE(lineFor(r, "fw_M.bin"),
                 QString("fw_M.bin -> master: write FAILED; the controller keeps its old parameter block"));
        QCOMPARE(lineFor(r, "fw_S0.bin"),
                 QString("fw_S0.bin -> slave 5: not written (stopped after the failure above); keeps its old parameter "
                         "block"));
        QCOMPARE(lineFor(r, "fw_S1.bin"),
                 QString("fw_S1.bin -> slave 6: not written (stopped after the failure above); keeps its old parameter "
                         "block"));
        QCOMPARE(block("M"), oldM);
        QCOMPARE(block("S0"), oldS0);
        QCOMPARE(block("S1"), oldS1);
        // The reset asked for on the command line still takes place after a failed write.
        QVERIFY(r.out.endsWith("Controller reset.\nController ready.\n"));
    }

    void refusesBadImagesBeforeWriting_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // Each message is the tool's complete output, compared as a whole. Where a good master
        // image comes first, it must stay unwritten too, so all images have to be checked before
        // the first write.
        QTest::newRow("missing") << QStringList{"fw_M.bin", "nothere.bin", "/r", "/j"}
                                 << "nothere.bin: the image cannot be opened: No such file or directory.\n"
                                    "Nothing written.\n";
        QTest::newRow("folder") << QStringList{"fw_M.bin", "sub", "/r"}
                                << "sub is a folder, not an image file.\nNothing written.\n";
        // Opening a FIFO for reading normally blocks until a writer appears, so a tool that simply
        // opened it would hang here.
        QTest::newRow("fifo") << QStringList{"fifo.bin", "/r"}
                              << "fifo.bin is a named pipe (FIFO), not an image file.\nNothing written.\n";
        QTest::newRow("too short") << QStringList{"fw_M.bin", "short.bin"}
                                   << "short.bin: the image is too short to hold the parameter block "
                                      "(0xC000-0xCFFF).\nNothing written.\n";
    }
    void refusesBadImagesBeforeWriting()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QFile s(sim.workDir() + "/short.bin");
        QVERIFY(s.open(QIODevice::WriteOnly));
        // The block's last byte is at 0xCFFF, so an image needs 0xD000 bytes. This one is a single
        // byte short.
        s.write(QByteArray(0xCFFF, 'x'));
        s.close();
        QVERIFY(QDir(sim.workDir()).mkpath("sub"));
        // mkfifo() fails if the name already exists, for instance from an earlier row.
        QFile::remove(sim.workDir() + "/fifo.bin");
        QCOMPARE(::mkfifo(QFile::encodeName(sim.workDir() + "/fifo.bin").constData(), 0600), 0);
        const QByteArray old = block("M");
        patch("fw_M.bin", 0x66);
        const Run r = romwrite(args);
        QCOMPARE(r.status, 255);
        QCOMPARE(QString::fromLatin1(r.out), message);
        QCOMPARE(block("M"), old);
        const QMap<QString, QString> status = sim.status();
        // The counters reveal a commit or reset that would leave the block's bytes looking the
        // same.
        QCOMPARE(status.value("commits"), QString("0"));
        QCOMPARE(status.value("resets"), QString("0"));
    }

    // Not this chip's block: random bytes, a slave's image for the master,
    // another panel's image, one option record changed. Every chip untouched.
    void refusesForeignBlocks_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("target");
        // Left empty where the row does not fix the offset; then only the general form of the
        // message is checked.
        QTest::addColumn<QString>("first"); // offset of the first foreign byte, as printed
        QTest::newRow("random bytes") << "random.bin" << "master" << "0xC000";
        QTest::newRow("a slave's image for the master") << "fw_S0.bin" << "master" << "";
        QTest::newRow("the master's image for a slave") << "fw_M.bin" << "slave 5" << "";
        QTest::newRow("option record changed") << "record.bin" << "master" << "0xCF83";
    }
    void refusesForeignBlocks()
    {
        QFETCH(QString, image);
        QFETCH(QString, target);
        QFETCH(QString, first);
        // 70 * 1024 is 71680 bytes, more than the 53248 (0xD000) needed, so the image is refused
        // for its contents and not for its length.
        QByteArray random(70 * 1024, 0);
        // A fixed start value gives the same bytes on every run, which keeps the expected first
        // offset of 0xC000 valid.
        quint32 x = 12345;
        for (char &c : random) {
            x = x * 1103515245u + 12345u;
            // The low bits of such a generator repeat after short periods, so the byte is taken
            // from bits 16 to 23.
            c = char(x >> 16);
        }
        QFile r(sim.workDir() + "/random.bin");
        QVERIFY(r.open(QIODevice::WriteOnly));
        r.write(random);
        r.close();
        QFile m(sim.workDir() + "/fw_M.bin");
        QVERIFY(m.open(QIODevice::ReadOnly));
        QByteArray record = m.readAll();
        m.close();
        record[0xCF83] = char(record[0xCF83] ^ 1);
        QFile rec(sim.workDir() + "/record.bin");
        QVERIFY(rec.open(QIODevice::WriteOnly));
        rec.write(record);
        rec.close();

        const QList<QByteArray> before{block("M"), block("S0")};
        // The position of an image picks its chip, not its name. For the master's image on slave 5
        // the arguments begin with fw_M.bin twice, and the refusal must be the first line
        // lineFor() finds for that name.
        const QStringList args = target == "master" ? QStringList{image, "/r", "/j"}
                                                    : QStringList{"fw_M.bin", image, "/r", "/j"};
        const Run run = romwrite(args);
        QCOMPARE(run.status, 255);
        const QString line = lineFor(run, image);
        QVERIFY2(line.startsWith(image + " -> " + target + ": refused, not this chip's parameter block: "),
                 run.out.constData());
        // Accepts both "1 byte differs" and "5 bytes differ". The offset pattern admits 0xC000 to
        // 0xCFFF, exactly the block.
        QVERIFY2(line.contains(QRegularExpression(" \\d+ bytes? differs? outside the threshold, option set, "
                                                  "orientation flags and calibration block, the first at 0xC[0-9A-F]{3}\\.$")),
                 qPrintable(line));
        if (!first.isEmpty())
            QVERIFY2(line.endsWith("the first at " + first + "."), qPrintable(line));
        QVERIFY(run.out.endsWith("Use /f to write such an image anyway.\nNothing written.\n"));
        QCOMPARE(QList<QByteArray>({block("M"), block("S0")}), before);
        QCOMPARE(sim.counter("commits"), 0);
        QCOMPARE(sim.counter("resets"), 0);
        QCOMPARE(sim.status("touch"), QString("on"));

        // /f writes it, after a backup that puts the old blocks back.
        const Run forced = romwrite(QStringList(args) << "/f");
        QCOMPARE(forced.status, 0);
        const QString expected = QString::fromLatin1((image == "random.bin" ? random : [&] {
            QFile f(sim.workDir() + "/" + image);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }()).mid(0xC000, 4096).toHex());
        QCOMPARE(QString::fromLatin1(block(target == "master" ? "M" : "S0").toHex()), expected);
        QByteArray path;
        for (const QByteArray &l : forced.out.split('\n'))
            if (l.startsWith("backup: "))
                path = l.mid(8);
        QVERIFY2(QFileInfo::exists(QString::fromLocal8Bit(path)), forced.out.constData());
        QProcessEnvironment env = sim.environment();
        QStringList restore{"restore", QString::fromLocal8Bit(path)};
        if (image == "random.bin") {
            // The random block changed the master's firmware version too:
            // the backup's identity no longer matches without --force.
            const Run refused = tool("padctl", restore, env);
            QCOMPARE(refused.status, 4);
            restore << "--force";
        }
        const Run undo = tool("padctl", restore, env);
        QCOMPARE(undo.status, 0);
        QCOMPARE(QList<QByteArray>({block("M"), block("S0")}), before);
    }

    void backupBeforeEveryWrite()
    {
        const QList<QByteArray> before{block("M"), block("S0")};
        patch("fw_M.bin", 0x10);
        patch("fw_S0.bin", 0x20);
        const Run r = romwrite({"fw_M.bin", "fw_S0.bin", "/r", "/j"});
        QCOMPARE(r.status, 0);
        QByteArray path;
        for (const QByteArray &l : r.out.split('\n'))
            if (l.startsWith("backup: "))
                path = l.mid(8);
        QVERIFY(path.startsWith(qgetenv("XDG_STATE_HOME") + "/padsuite/backups/"));
        QFile b(QString::fromLocal8Bit(path));
        QVERIFY(b.open(QIODevice::ReadOnly));
        const QByteArray text = b.readAll();
        QVERIFY(text.startsWith("padsuite-backup 1\n"));
        QVERIFY(text.contains("\ntype 3\nchips 5\nfirmware 291\nmaker romwrite\n"));
        QVERIFY(text.contains("\nblock M 4096\n"));
        QVERIFY(text.contains("\nblock S0 4096\n"));
        // Only chips about to be written are saved, although the header counts all five.
        QVERIFY(!text.contains("\nblock S1 "));
        // The backup was taken before the write: padctl restore undoes it.
        QVERIFY(block("M") != before[0]);
        QCOMPARE(tool("padctl", {"restore", QString::fromLocal8Bit(path)}, sim.environment()).status, 0);
        QCOMPARE(QList<QByteArray>({block("M"), block("S0")}), before);
    }

    void noBackupNoWrite()
    {
        QTemporaryDir state;
        // A dangling link occupies the folder's name, so no backup can be created beneath it.
        QVERIFY(QFile::link("/nonexistent", state.path() + "/padsuite"));
        QProcessEnvironment env = sim.environment();
        env.insert("XDG_STATE_HOME", state.path());
        const QByteArray old = block("M");
        patch("fw_M.bin", 0x10);
        const Run r = tool("romwrite", {"fw_M.bin", "/r"}, env);
        QCOMPARE(r.status, 255);
        QVERIFY2(r.out.contains("could not be backed up") && r.out.endsWith("Nothing written.\n"), r.out.constData());
        QCOMPARE(block("M"), old);
        QCOMPARE(sim.counter("commits"), 0);
    }

    void noController()
    {
        QProcessEnvironment env = sim.environment();
        // Points the tool at a socket name where nothing listens, while the emulator itself keeps
        // running.
        env.insert(QString::fromLatin1(padproto::kEmulatorVariable), sim.workDir() + "/nobody.sock");
        const Run r = tool("romwrite", {"fw_M.bin", "/r", "/j"}, env);
        QCOMPARE(r.status, 255);
        QCOMPARE(r.out, QByteArray("No controller found; nothing written.\nNo emulator answers at ")
                            + env.value(QString::fromLatin1(padproto::kEmulatorVariable)).toUtf8()
                            + " (PADLINK_EMULATOR): start padsim serve there, or unset PADLINK_EMULATOR to use a "
                              "real controller.\n");
    }

    // A signal mid-write: the image in hand is finished and verified, the
    // rest are left alone, delivery resumes, then the signal ends the tool.
    void signalMidWriteResumesDelivery_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void signalMidWriteResumesDelivery()
    {
        QFETCH(int, signal);
        const auto chipName = [](int i) { return i == 0 ? QString("M") : QString("S%1").arg(i - 1); };
        QList<QByteArray> old, wanted;
        for (int i = 0; i < 5; ++i) {
            old << block(chipName(i));
            wanted << patch(kImages[i], std::uint8_t(0x30 + i));
        }
        ctl({"latency", "5000"}); // seconds per image
        // Started directly and not through tool(), because the process id is needed while the
        // program is still running.
        QProcess p;
        p.setProcessEnvironment(sim.environment());
        p.setWorkingDirectory(sim.workDir());
        p.start(PadsimFixture::binDir() + "/romwrite", kImages + QStringList{"/r", "/j"});
        QVERIFY(p.waitForStarted(10000));
        // Touch going off shows that the tool has begun its work on the controller. A signal sent
        // earlier could end it before there was anything to resume.
        QVERIFY2(PadsimFixture::waitFor([&] { return sim.status("touch") == "off"; }, 30000), "delivery never stopped");
        QCOMPARE(::kill(pid_t(p.processId()), signal), 0);
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(sim.status("touch"), QString("on"));
        // The tool must die of the signal itself, not exit with a code of its own. For such an end
        // QProcess on Unix gives the signal number as exit code, 2 for SIGINT.
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        QCOMPARE(p.exitCode(), signal);
        Run r;
        r.out = p.readAllStandardOutput();
        const QByteArray &out = r.out;
        // The run asked for a reset, but an interrupted one must not perform it.
        QCOMPARE(sim.status("resets"), QString("0"));
        // Every chip holds its old block or the new one whole, as its line says.
        int written = 0;
        for (int i = 0; i < 5; ++i) {
            const QByteArray now = block(chipName(i));
            QVERIFY2(now == old[i] || now == wanted[i], qPrintable(chipName(i)));
            if (now == wanted[i]) {
                ++written;
                QVERIFY2(lineFor(r, kImages[i]).endsWith("written and verified"), out.constData());
            } else {
                QVERIFY2(lineFor(r, kImages[i]).endsWith(QString("not written (stopped by signal %1)").arg(signal)),
                         out.constData());
            }
        }
        // If all five were written, the signal came too late and the test would have shown nothing
        // about stopping.
        QVERIFY(written < 5);
    }
};

// Needs no display, since this main creates a QCoreApplication.
QTEST_GUILESS_MAIN(TestRomwritePadsim)
#include "tst_romwrite_padsim.moc"
