// The real padctl program against the emulator: each command's output and
// status, --json read back, backup and restore, refusals, and faults in
// the middle of a write. That its writes equal touchtune's apply is tested
// beside touchtune's sequences.
#include "PadsimFixture.h"
#include "ProcessRunnerQt.h"
#include "padstore/CalibrationHistory.h"
#include "padstore/BackupStore.h"
#include "padstore/ParamBackup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Master first, then the slaves. The index here is also the index into each list of blocks, the
// backups built from them and the chip arrays padctl prints in JSON, so the order must not change.
// A type 2 run uses the first two names, a type 3 run all five.
const QStringList kChips{"M", "S0", "S1", "S2", "S3"};

// What one padctl run left behind. The status starts at -100, a value no test expects, so a run
// that hit the time limit or crashed fails the status comparison instead of passing for a real
// exit code.
struct Run
{
    int status = -100;
    QByteArray out;
    QByteArray err;
    QJsonObject json; // parsed stdout when it is one JSON object
    // False as well when stdout is valid JSON but an array at the top level, as with `backup list
    // --json`. A test that wants the array parses `out` itself.
    bool jsonOk = false;
};

} // namespace

// Each test row starts its own emulator with a fresh state folder through startSim, runs padctl as
// a separate process, and then asks the emulator, not padctl, what the chips hold. Backups and
// calibration history live in the state folder, so runs within one row see each other's files,
// while rows share none of that state. The helpers rely on startSim having been called first.
class TestPadctlPadsim : public QObject
{
    Q_OBJECT

    PadsimFixture sim;
    // Replaced by startSim and deleted by cleanup. Null between tests, so env() and any path built
    // from it may be used only after startSim.
    std::unique_ptr<QTemporaryDir> state; // XDG_STATE_HOME of the runs

    // Builds on the emulator's own environment, which the padctl runs need as well, and redirects
    // the state folder so that the user's real backups and calibrations are neither read nor
    // changed.
    QProcessEnvironment env() const
    {
        QProcessEnvironment e = sim.environment();
        e.insert("XDG_STATE_HOME", state->path());
        return e;
    }

    // Runs padctl to its end in the work folder, so relative names such as ./saved.padbak resolve
    // there. The optional callback acts on the emulator while padctl is still working, which is
    // how a fault is placed in the middle of a write.
    Run padctl(const QStringList &args, const std::function<void()> &whileRunning = {})
    {
        padtest::Command command = padtest::qtCommand(PadsimFixture::binDir() + "/padctl", args, env(), sim.workDir());
        // The wrapper drops the process id and holds the callback by reference. That is enough
        // because runProcess has returned before the callback goes out of scope.
        if (whileRunning)
            command.whileRunning = [&](pid_t) { whileRunning(); };
        const padtest::RunResult p = padtest::runProcess(command, 120000);
        Run r;
        // A run that did not finish returns the untouched Run: status -100, no output, jsonOk
        // false.
        if (!p.finished)
            return r;
        r.status = p.crashed ? -100 : p.exitCode;
        r.out = padtest::bytes(p.output);
        r.err = padtest::bytes(p.errors);
        QJsonParseError e{};
        const QJsonDocument doc = QJsonDocument::fromJson(r.out, &e);
        // Most runs print plain text, so a parse failure here is normal and only recorded. The
        // object is then empty, and looking up a key in it gives an undefined value rather than an
        // error.
        r.jsonOk = e.error == QJsonParseError::NoError && doc.isObject();
        r.json = doc.object();
        return r;
    }

    // The state folder is renewed before the emulator starts, so a test begins with no backups and
    // no calibration history. The result must be checked by the caller, since the later helpers
    // need a running emulator.
    bool startSim(int type, const QStringList &extra = {})
    {
        state = std::make_unique<QTemporaryDir>();
        PadsimFixture::Options o;
        o.type = type;
        o.extraArgs = extra;
        return sim.start(o);
    }

    // Reads a chip's 4096-byte parameter block straight from the emulator. The offsets used in the
    // tests count from the start of this block: the threshold at 0x44D is the chip's address
    // 0xC44D.
    QByteArray block(const QString &chip) { return sim.peek(chip, 0xC000, 4096); }
    // The blocks of the first `chips` names in kChips order. The count must fit the started type
    // and may not exceed five, the length of kChips.
    QList<QByteArray> blocks(int chips)
    {
        QList<QByteArray> out;
        for (int i = 0; i < chips; ++i)
            out << block(kChips[i]);
        return out;
    }

    // A failed QVERIFY2 returns from this helper only, not from the test that called it. The test
    // is marked as failed but its next lines still run.
    void ctl(const QStringList &args)
    {
        int rc = -1;
        const QString out = sim.ctl(args, &rc);
        QVERIFY2(rc == 0, qPrintable(out));
    }

    // A backup file holding `blocks`, as padctl backup writes one.
    QString writeBackup(const QString &name, int type, const QList<QByteArray> &bl, const QString &firmware = "291")
    {
        // The controller's chip count is taken from the number of blocks, and blocks are named by
        // position. Passing three blocks therefore makes a backup of a three-chip controller with
        // M, S0 and S1, whatever the emulator really has.
        padstore::ParamBackup b;
        b.time = "2026-12-16T12:00:00Z";
        b.id = padstore::ControllerIdentity{type, bl.size(), firmware.toStdString()};
        for (int i = 0; i < bl.size(); ++i)
            b.blocks.push_back(padstore::ChipBlock{kChips[i].toStdString(), {bl[i].begin(), bl[i].end()}});
        const QString path = sim.workDir() + "/" + name;
        std::string error;
        // A failure is only logged and the path still returned. The test then fails where padctl,
        // or the test itself, tries to read the file.
        if (!padstore::writeBackupFile(path.toStdString(), b, true, &error))
            qWarning("%s", error.c_str());
        return path;
    }

    // Makes the chips differ from one another where the apply's rules
    // show: the slaves' active sets, chip bytes, thresholds and records.
    void seedDistinctChips()
    {
        // Needs a type 3 emulator, as all five blocks are read and changed. The changes are made
        // in a copy and written by padctl itself, so this also leaves one backup in the store,
        // which tests that count backups must include.
        QList<QByteArray> bl = blocks(5);
        bl[1][0x407] = char(0x44);          // S0 active value3
        bl[2][0x400] = char(0x77);          // S1 chip byte value8
        bl[2][0x44D] = char(9);             // S1 threshold
        bl[3][0xF80 + 3] = char(0x99);      // S2 option record 2
        bl[4][0x208] = char(0x12);          // S3 value12
        bl[0][0x24F] = char(0x5A);          // master calibration block
        // S2's option record is not a field the suite writes: forced.
        const Run r = padctl({"restore", writeBackup("seed.padbak", 3, bl), "--force"});
        QCOMPARE(r.status, 0);
        QCOMPARE(blocks(5), bl);
    }

private slots:
    // Runs once, before the first test, so the setting is in place for each emulator start.
    void initTestCase() { PadsimFixture::useShortReadyTimeout(); }
    // Qt Test calls this after each test row, also when the row failed. The emulator is stopped
    // before the state folder is deleted.
    void cleanup()
    {
        sim.stop();
        state.reset();
    }

    void commands_data();
    void commands();
    void jsonReadsBack_data();
    void jsonReadsBack();
    void infoShowsWhatTheChipsHold();
    void backupChangeRestoreIsIdentical();
    void restoreRefuses_data();
    void restoreRefuses();
    void backupNeverReplacesAFile();
    void backupsAreListedShownAndRestoredByNumber();
    void aWordIsNeverAFileName_data();
    void aWordIsNeverAFileName();
    void noBackupNoWrite();
    void faultMidWriteLeavesChipsWhole_data();
    void faultMidWriteLeavesChipsWhole();
    void calibrationFromHistory();
    void restoreWithoutNumberTakesNewestPass();
    void calibrationLoad_data();
    void calibrationLoad();
    void historyMarksTheHeldCalibration();
};

// A type of -1 means no controller attached. An empty text column matches any output, since each
// string contains the empty string, so a row checks just the stream it names. The statuses seen
// here are 0 for done, 1 for no controller, 2 for a usage error and 4 for a refusal.
void TestPadctlPadsim::commands_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("stdoutHas");
    QTest::addColumn<QString>("stderrHas");
    QTest::newRow("info type 1") << 1 << QStringList{"info"} << 0 << "product:      0x0C31" << "";
    QTest::newRow("info type 2") << 2 << QStringList{"info"} << 0 << "S0    15" << "";
    QTest::newRow("info type 3") << 3 << QStringList{"info"} << 0 << "S3    15         1       291" << "";
    QTest::newRow("threshold show") << 2 << QStringList{"threshold"} << 0 << "S0: threshold 15" << "";
    QTest::newRow("option show") << 1 << QStringList{"option"} << 0 << "M: option 1" << "";
    QTest::newRow("threshold 6") << 1 << QStringList{"threshold", "6"} << 0
                                 << "M: written and verified; it now holds threshold 6" << "";
    QTest::newRow("threshold 15 unchanged") << 2 << QStringList{"threshold", "15"} << 0
                                            << "S0: already holds threshold 15; not written" << "";
    QTest::newRow("option 3") << 2 << QStringList{"option", "3"} << 0
                              << "S0: written and verified; it now holds option 3" << "";
    // 5 and 31 are the first values outside the range on either side. The -1 row also shows that a
    // leading minus is read as a number and not as an unknown option: that would be a usage error
    // with status 2, not a refusal with status 4.
    QTest::newRow("threshold 5 refused") << 1 << QStringList{"threshold", "5"} << 4 << "" << "outside 6-30";
    QTest::newRow("threshold 31 refused") << 1 << QStringList{"threshold", "31"} << 4 << "" << "outside 6-30";
    QTest::newRow("threshold -1 refused") << 1 << QStringList{"threshold", "-1"} << 4 << "" << "nothing written";
    QTest::newRow("option 0 refused") << 1 << QStringList{"option", "0"} << 4 << "" << "does not exist";
    QTest::newRow("option 4 refused") << 1 << QStringList{"option", "4"} << 4 << "" << "does not exist";
    // A value that is no number is a usage error, status 2, while a number out of range is a
    // refusal, status 4. Scripts can tell the two apart by status alone.
    QTest::newRow("threshold word") << 1 << QStringList{"threshold", "x"} << 2 << "" << "Try 'padctl --help'";
    QTest::newRow("no command") << 1 << QStringList{} << 2 << "" << "no command given";
    QTest::newRow("unknown command") << 1 << QStringList{"erase"} << 2 << "" << "unknown command 'erase'";
    QTest::newRow("--help") << 1 << QStringList{"--help"} << 0 << "Exit status: 0 done" << "";
    QTest::newRow("--version") << 1 << QStringList{"--version"} << 0 << "padctl 1.3.19" << "";
    // The ./ makes the argument a file name, so a missing file is a refusal with status 4. The
    // same name without it, in the next row, is looked up as a word and ends as a usage error with
    // status 2.
    QTest::newRow("restore missing file") << 1 << QStringList{"restore", "./nope.padbak"} << 4 << ""
                                          << "refused: cannot open";
    QTest::newRow("restore a word") << 1 << QStringList{"restore", "nope.padbak"} << 2 << ""
                                    << "no backup 'nope.padbak'";
    QTest::newRow("restore a number not listed") << 1 << QStringList{"restore", "3"} << 4 << ""
                                                 << "there is no backup 3 (padctl backup list shows 0)";
    QTest::newRow("calibration none") << 1 << QStringList{"calibration"} << 0 << "no calibration of this controller"
                                      << "";
    QTest::newRow("calibration restore none") << 1 << QStringList{"calibration", "restore"} << 4 << ""
                                              << "holds 0 calibrations";
    // The rows from here on run with the controller unplugged. For commands that would write or
    // send, the message must also say that nothing was changed.
    QTest::newRow("no controller: info") << -1 << QStringList{"info"} << 1 << "" << "no controller found";
    // What to check comes with it (here the emulator; for a real
    // controller the cable, the udev rule and hidraw access).
    QTest::newRow("no controller: what to check") << -1 << QStringList{"info"} << 1 << ""
                                                  << "No emulator answers at ";
    QTest::newRow("no controller: threshold") << -1 << QStringList{"threshold", "20"} << 1 << ""
                                              << "no controller found; nothing written";
    QTest::newRow("no controller: backup") << -1 << QStringList{"backup"} << 1 << "" << "no backup written";
    QTest::newRow("no controller: neutral") << -1 << QStringList{"calibration", "neutral"} << 1 << ""
                                            << "not sent";
}

void TestPadctlPadsim::commands()
{
    QFETCH(int, type);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, stdoutHas);
    QFETCH(QString, stderrHas);
    QVERIFY(startSim(type < 0 ? 1 : type));
    // The emulator has to be started before it can be unplugged, so type -1 starts as type 1.
    // Waiting for the socket to go away keeps padctl from still finding the controller.
    if (type < 0) {
        ctl({"unplug"});
        QVERIFY(sim.waitForSocket(false));
    }
    const qint64 commitsBefore = sim.counter("commits");
    const Run r = padctl(args);
    QCOMPARE(r.status, status);
    QVERIFY2(QString(r.out).contains(stdoutHas), r.out.constData());
    QVERIFY2(QString(r.err).contains(stderrHas), r.err.constData());
    // The commit counter catches a write even when it would have put the same bytes back, which a
    // comparison of blocks could not show. Rows without a controller are left out of this and the
    // touch check.
    if (status != 0 && type > 0)
        QCOMPARE(sim.counter("commits"), commitsBefore); // nothing written
    // Touch delivery is on again whatever happened.
    if (type > 0)
        QCOMPARE(sim.status("touch"), QString("on"));
}

// The keys are those that must be present; others may appear too. Error rows are here because a
// refusal or a usage error has to give a readable object on stdout as well, with the reason under
// "error".
void TestPadctlPadsim::jsonReadsBack_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("info") << QStringList{"info"} << 0
                          << QStringList{"type", "chips", "vendor", "product", "firmware", "layout", "touch_points", "chip"};
    QTest::newRow("threshold") << QStringList{"threshold"} << 0 << QStringList{"chip"};
    QTest::newRow("threshold 21") << QStringList{"threshold", "21"} << 0
                                  << QStringList{"threshold", "backup", "written", "verified", "chip", "timing_ms"};
    QTest::newRow("option 2") << QStringList{"option", "2"} << 0 << QStringList{"option", "written", "verified"};
    QTest::newRow("backup") << QStringList{"backup", "./b.padbak"} << 0 << QStringList{"file", "time", "chips_saved"};
    // Expects a refusal although the row above saves a file of this name: each row has to start
    // without the files of the one before.
    QTest::newRow("backup show") << QStringList{"backup", "show", "./b.padbak"} << 4 << QStringList{"error"};
    QTest::newRow("calibration") << QStringList{"calibration"} << 0 << QStringList{"calibrations"};
    QTest::newRow("refused") << QStringList{"threshold", "40"} << 4 << QStringList{"error"};
    QTest::newRow("usage") << QStringList{"threshold", "x"} << 2 << QStringList{"error"};
}

void TestPadctlPadsim::jsonReadsBack()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QStringList, keys);
    QVERIFY(startSim(3));
    const Run r = padctl(QStringList(args) << "--json");
    QCOMPARE(r.status, status);
    QVERIFY2(r.jsonOk, r.out.constData());
    QCOMPARE(r.out.count('\n'), 1); // one object, one line, nothing else on stdout
    for (const QString &k : keys)
        QVERIFY2(r.json.contains(k), qPrintable(k + " missing in " + r.out));
    // The exit status is repeated inside the document, so a reader that only has stdout can still
    // tell how the run ended.
    QCOMPARE(r.json.value("status").toInt(), status);
    // Standard error holds only real errors: none after a success.
    if (status == 0)
        QVERIFY2(r.err.isEmpty(), r.err.constData());
    // Holds for the rows that write. A type 3 controller has five chips, and the verified list
    // must name each of them in kChips order. The backup taken before the write must exist under
    // the reported path.
    if (r.json.contains("verified") && status == 0) {
        const QJsonArray v = r.json.value("verified").toArray();
        QCOMPARE(v.size(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(v[i].toString(), kChips[i]);
        QVERIFY(QFileInfo::exists(r.json.value("backup").toString()));
    }
}

void TestPadctlPadsim::infoShowsWhatTheChipsHold()
{
    QVERIFY(startSim(3));
    seedDistinctChips();
    const Run r = padctl({"info", "--json"});
    // Seeded apart on purpose: info says the chips disagree.
    QCOMPARE(r.status, 5);
    const QJsonObject o = r.json;
    // The default of true makes a missing key fail the comparison, where a plain toBool() would
    // return false and hide it.
    QCOMPARE(o.value("chips_agree").toBool(true), false);
    QCOMPARE(o.value("type").toInt(), 3);
    QCOMPARE(o.value("chips").toInt(), 5);
    QCOMPARE(o.value("vendor").toString(), QString("0xF0CA"));
    QCOMPARE(o.value("product").toString(), QString("0x0C33"));
    QCOMPARE(o.value("firmware").toString(), QString("291"));
    QCOMPARE(o.value("layout").toString(), QString("RX:72,TX:40,07K"));
    QCOMPARE(o.value("touch_points").toInt(), 10);
    const QJsonArray chips = o.value("chip").toArray();
    QCOMPARE(chips.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const QJsonObject c = chips[i].toObject();
        QCOMPARE(c.value("name").toString(), kChips[i]);
        // Compared with the emulator's own bytes, not with a constant, because the seeding gave S1
        // threshold 9 while the others kept theirs. The cast keeps a byte above 127 from turning
        // negative where char is signed.
        QCOMPARE(c.value("threshold").toInt(), int(std::uint8_t(block(kChips[i])[0x44D])));
        QCOMPARE(c.value("firmware").toString(), QString("291"));
    }
    // Option 1 where the active set is the option's; a changed set is custom.
    QCOMPARE(chips[0].toObject().value("option").toVariant(), QVariant(1));
    // The option is a number when the active set matches and the text "custom" when it does not. M
    // differs only in its calibration block and S2 only in an option record, neither part of the
    // active set, so both still report option 1. S0, S1 and S3 had active values changed.
    QCOMPARE(chips[1].toObject().value("option").toString(), QString("custom"));
    QCOMPARE(chips[2].toObject().value("option").toString(), QString("custom"));
    QCOMPARE(chips[3].toObject().value("option").toVariant(), QVariant(1));
    QCOMPARE(chips[4].toObject().value("option").toString(), QString("custom"));
}

void TestPadctlPadsim::backupChangeRestoreIsIdentical()
{
    QVERIFY(startSim(3));
    seedDistinctChips();
    // Taken after the seeding, so the restore has to bring back five different blocks. A restore
    // that copied one chip's block to the others would be noticed.
    const QList<QByteArray> original = blocks(5);
    QCOMPARE(padctl({"backup", "./saved.padbak"}).status, 0);
    QCOMPARE(padctl({"threshold", "25"}).status, 0);
    QCOMPARE(padctl({"option", "3"}).status, 0);
    // Makes sure the two writes changed something; otherwise the comparison after the restore
    // would hold without the restore doing anything.
    QVERIFY(blocks(5) != original);

    const Run r = padctl({"restore", "./saved.padbak", "--json"});
    QCOMPARE(r.status, 0);
    QCOMPARE(blocks(5), original);
    QCOMPARE(r.json.value("verified").toArray().size(), 5);
    // The restore kept a way back too: its own backup holds the changed blocks.
    padstore::ParamBackup undo;
    std::string error;
    QVERIFY2(padstore::readBackupFile(r.json.value("backup").toString().toStdString(), undo, &error), error.c_str());
    QCOMPARE(int(undo.blocks.size()), 5);
    // The threshold is 25 here although option 3 was written after it: changing the option leaves
    // the threshold alone, and this backup was taken after both writes.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(undo.blocks[0].bytes.data()), 4096)[0x44D], char(25));
    // Every write left one backup in the store, the newest first.
    const auto stored = padstore::BackupStore(state->path().toStdString() + "/padsuite/backups").list();
    // The backup saved to ./saved.padbak does not count, because a named file is written where it
    // is asked for and not into the store. The four are those taken before each write.
    QCOMPARE(int(stored.size()), 4); // seed, threshold, option, restore
}

// --force overrides a mismatch of type or firmware, but not a damaged file or a chip the
// controller lacks. The last column names the chips that must end up with the backup's bytes; when
// it is empty, no commit may happen at all.
void TestPadctlPadsim::restoreRefuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("force");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("changes"); // chips the restore changes
    QTest::newRow("corrupted") << "corrupted" << false << 4 << "checksum mismatch" << "";
    QTest::newRow("corrupted, --force") << "corrupted" << true << 4 << "checksum mismatch" << "";
    QTest::newRow("cut short") << "cut" << false << 4 << "cut short or damaged" << "";
    QTest::newRow("random bytes") << "random" << false << 4 << "not a parameter backup" << "";
    QTest::newRow("type-1 backup") << "type1" << false << 4 << "type 1, 1 chip, firmware 291" << "";
    QTest::newRow("type-1 backup, --force") << "type1" << true << 0 << "writing it as --force asks" << "M";
    QTest::newRow("other firmware") << "firmware" << false << 4 << "firmware 300" << "";
    QTest::newRow("other firmware, --force") << "firmware" << true << 0 << "M: written and verified" << "M S0 S1 S2 S3";
    QTest::newRow("chip it lacks, --force") << "extra" << true << 4 << "does not have" << "";
}

void TestPadctlPadsim::restoreRefuses()
{
    QFETCH(QString, kind);
    QFETCH(bool, force);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QString, changes);
    // The "extra" case needs a controller with fewer chips than the backup, so it starts type 2
    // with M and S0 and offers a backup that also holds S1.
    QVERIFY(startSim(kind == "extra" ? 2 : 3));
    const int chips = kind == "extra" ? 2 : 5;
    const QList<QByteArray> before = blocks(chips);
    QList<QByteArray> bl = before;
    // Gives each prepared block a threshold the chips do not hold. Whether a chip equals its
    // prepared block afterwards then tells whether it was written.
    for (QByteArray &b : bl)
        b[0x44D] = char(21);
    QString path;
    if (kind == "type1") {
        // Only the master's block goes in, so with --force just M changes and the four slaves must
        // stay as they were.
        path = writeBackup("b.padbak", 1, {bl[0]});
    } else if (kind == "firmware") {
        path = writeBackup("b.padbak", 3, bl, "300");
    } else if (kind == "extra") {
        path = writeBackup("b.padbak", 2, bl + QList<QByteArray>{bl[1]});
    } else {
        path = writeBackup("b.padbak", 3, bl);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray text = f.readAll();
        // Swaps one character inside S2's block for another and keeps the length, so only the
        // checksum can give it away. The choice between 'a' and 'b' guarantees a real change
        // whatever stood there.
        if (kind == "corrupted")
            text[text.indexOf("block S2") + 200] = text[text.indexOf("block S2") + 200] == 'a' ? 'b' : 'a';
        else if (kind == "cut")
            text.chop(40);
        else
            text = QByteArray(70000, '\x3c');
        // The file is emptied first because the cut text is 40 characters shorter than the old
        // one. Without this the old ending would remain and the file would be whole again.
        f.resize(0);
        f.write(text);
    }
    const qint64 commits = sim.counter("commits");
    QStringList args{"restore", path};
    if (force)
        args << "--force";
    const Run r = padctl(args);
    QCOMPARE(r.status, status);
    QVERIFY2(QString(r.out + r.err).contains(message), (r.out + r.err).constData());
    const QList<QByteArray> after = blocks(chips);
    // Compares two truths: the chip equals its prepared block, and the row lists the chip. An
    // empty `changes` splits into one empty string, which matches no chip name, so no chip may
    // have been written.
    for (int i = 0; i < chips; ++i)
        QCOMPARE(after[i] == bl[i], changes.split(' ').contains(kChips[i]));
    if (changes.isEmpty())
        QCOMPARE(sim.counter("commits"), commits);
}

void TestPadctlPadsim::backupNeverReplacesAFile()
{
    QVERIFY(startSim(1));
    QFile old(sim.workDir() + "/mine.padbak");
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("keep");
    old.close();
    // A name with this ending is taken as a file even without ./, so the answer is a refusal
    // because the file exists, status 4, and not the usage error that an unknown word gets.
    const Run r = padctl({"backup", "mine.padbak"});
    QCOMPARE(r.status, 4);
    QVERIFY(QString(r.err).contains("already exists"));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("keep"));

    // The default name: product and time, a complete backup of the chip.
    const Run d = padctl({"backup", "--json"});
    QCOMPARE(d.status, 0);
    const QString file = d.json.value("file").toString();
    // The reported name has no folder. It is relative to the folder padctl ran in, which is why
    // the work folder is put in front of it before reading.
    QVERIFY2(QRegularExpression("^pad-0C31-\\d{8}T\\d{6}Z\\.padbak$").match(file).hasMatch(), qPrintable(file));
    padstore::ParamBackup b;
    std::string error;
    QVERIFY(padstore::readBackupFile((sim.workDir() + "/" + file).toStdString(), b, &error));
    QVERIFY(b.id == (padstore::ControllerIdentity{1, 1, "291"}));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(b.blocks[0].bytes.data()), 4096), block("M"));
}

void TestPadctlPadsim::backupsAreListedShownAndRestoredByNumber()
{
    QVERIFY(startSim(3));
    const QList<QByteArray> original = blocks(5);
    const Run none = padctl({"backup", "list"});
    QCOMPARE(none.status, 0);
    QVERIFY2(none.out.contains("no backups yet"), none.out.constData());
    // The word must be taken as the command and not as the name of a file to save into.
    QVERIFY(!QFileInfo::exists(sim.workDir() + "/list"));

    // One from before the maker was kept, then one padctl takes before it writes.
    qputenv("XDG_STATE_HOME", state->path().toLocal8Bit());
    std::string error;
    padstore::BackupStore store = padstore::BackupStore::userDefault(&error);
    QVERIFY2(!store.dir().empty(), error.c_str());
    // No maker is set, which the list must show as "unknown". The identity says five chips while
    // only M's block is saved, so the test can tell the controller's chip count from the chips in
    // the backup.
    padstore::ParamBackup older;
    older.time = "2026-12-01T08:00:00Z";
    older.id = padstore::ControllerIdentity{3, 5, "291"};
    older.note = "before romwrite fw_M.bin";
    older.blocks.push_back(padstore::ChipBlock{"M", {original[0].begin(), original[0].end()}});
    QVERIFY2(!store.save(older, &error).empty(), error.c_str());
    qunsetenv("XDG_STATE_HOME");
    QCOMPARE(padctl({"threshold", "20"}).status, 0);

    const Run list = padctl({"backup", "list"});
    QCOMPARE(list.status, 0);
    const QStringList lines = QString(list.out).split('\n', Qt::SkipEmptyParts);
    // A heading and two backups. The newest comes first, so lines[1] is the one padctl took before
    // writing threshold 20, and lines[2] the older one added by hand.
    QCOMPARE(lines.size(), 3);
    QVERIFY2(QRegularExpression("^1 +\\d{4}-\\d\\d-\\d\\dT[\\d:]{8}Z +type 3, 5 chips, firmware 291 +M S0 S1 S2 S3 +padctl "
                                "+\\d+\\.\\d KiB$")
                 .match(lines[1])
                 .hasMatch(),
             qPrintable(lines[1]));
    QVERIFY2(QRegularExpression("^2 +2026-12-01T08:00:00Z +type 3, 5 chips, firmware 291 +M +unknown ").match(lines[2]).hasMatch(),
             qPrintable(lines[2]));

    const Run json = padctl({"backup", "list", "--json"});
    QCOMPARE(json.status, 0);
    QVERIFY(json.err.isEmpty());
    // The list is an array at the top level, so Run::json is empty for this run and the output is
    // parsed again here.
    const QJsonArray array = QJsonDocument::fromJson(json.out).array();
    QCOMPARE(array.size(), 2);
    QCOMPARE(array[0].toObject().value("maker").toString(), QString("padctl"));
    QCOMPARE(array[0].toObject().value("number").toInt(), 1);
    QCOMPARE(array[0].toObject().value("chips_saved").toArray().size(), 5);
    // Five blocks of 4096 bytes are 20480 bytes, and the file must be larger than twice that,
    // 40960. The size shown is thus that of a file holding all five blocks, not just one.
    QVERIFY(array[0].toObject().value("size").toInt() > 5 * 8192);
    QCOMPARE(array[1].toObject().value("maker").toString(), QString("unknown"));
    QCOMPARE(array[1].toObject().value("time").toString(), QString("2026-12-01T08:00:00Z"));

    // The newest holds what the chips held before the write: threshold 15.
    const Run show = padctl({"backup", "show", "1"});
    QCOMPARE(show.status, 0);
    QVERIFY2(show.out.contains("made by:     padctl\n"), show.out.constData());
    QVERIFY2(show.out.contains("note:        before padctl threshold 20\n"), show.out.constData());
    QVERIFY2(show.out.contains("\nS3    15         1       291\n"), show.out.constData());
    // The path given in the JSON list can be passed back as it stands, so a script can pick a
    // backup by file instead of by a number that shifts with each new backup.
    const Run showFile = padctl({"backup", "show", array[1].toObject().value("file").toString(), "--json"});
    QCOMPARE(showFile.status, 0);
    QCOMPARE(showFile.json.value("maker").toString(), QString("unknown"));
    QCOMPARE(showFile.json.value("chip").toArray().size(), 1);

    // restore takes the listed number.
    QCOMPARE(block("M").at(0x44D), char(20));
    // The restore saves a backup of its own before it writes, and that one becomes the newest.
    // Number 1 must still mean the backup that was first in the list when the command was given:
    // the chips return to threshold 15, not 20.
    const Run restored = padctl({"restore", "1"});
    QCOMPARE(restored.status, 0);
    QCOMPARE(blocks(5), original);
    const Run missing = padctl({"backup", "show", "9"});
    QCOMPARE(missing.status, 4);
    QVERIFY2(missing.err.contains("there is no backup 9"), missing.err.constData());
}

// Each row is a near miss or a plain word where a command belongs. When a known command is close,
// the message suggests it; "notes" resembles none, so the hint explains how to name a file
// instead.
void TestPadctlPadsim::aWordIsNeverAFileName_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("backup lst") << QStringList{"backup", "lst"} << "unknown backup command 'lst' (did you mean 'list'?)";
    QTest::newRow("backup shwo") << QStringList{"backup", "shwo", "1"} << "did you mean 'show'?";
    QTest::newRow("backup notes") << QStringList{"backup", "notes"} << "a file in this folder is written as ./notes";
    QTest::newRow("inof") << QStringList{"inof"} << "unknown command 'inof' (did you mean 'info'?)";
    QTest::newRow("calibration lod") << QStringList{"calibration", "lod", "x"} << "did you mean 'load'?";
}

void TestPadctlPadsim::aWordIsNeverAFileName()
{
    // Nothing is saved into a file named by a word; a usage error is one
    // line and a hint.
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QVERIFY(startSim(1));
    // entryList sorts by name by default, so the two lists can be compared directly, and a file
    // created by mistake shows up as an extra entry.
    const QStringList before = QDir(sim.workDir()).entryList(QDir::Files);
    const Run r = padctl(args);
    QCOMPARE(r.status, 2);
    QVERIFY(r.out.isEmpty());
    const QStringList err = QString(r.err).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(err.size(), 2);
    QVERIFY2(err[0].startsWith("padctl: ") && err[0].contains(message), r.err.constData());
    QCOMPARE(err[1], QString("Try 'padctl --help' for the commands."));
    QCOMPARE(QDir(sim.workDir()).entryList(QDir::Files), before);
}

void TestPadctlPadsim::noBackupNoWrite()
{
    QVERIFY(startSim(3));
    // A file where the backup folder should be: the state folder is refused.
    QVERIFY(QDir(state->path()).mkpath("padsuite"));
    // An ordinary file stands where padctl needs a folder, so the backup cannot be saved there.
    // This fails the backup step alone, with the controller still attached and ready to be
    // written.
    QFile planted(state->path() + "/padsuite/backups");
    QVERIFY(planted.open(QIODevice::WriteOnly));
    planted.close();
    const QList<QByteArray> before = blocks(5);
    const Run r = padctl({"threshold", "24", "--json"});
    QCOMPARE(r.status, 3);
    QVERIFY2(QString(r.err).contains("the backup could not be saved"), r.err.constData());
    QVERIFY(QString(r.err).contains("nothing written"));
    QCOMPARE(blocks(5), before);
    // No earlier padctl run has written to this emulator, so the count must be exactly zero, not
    // merely unchanged.
    QCOMPARE(sim.counter("commits"), 0);
    QCOMPARE(r.json.value("written").toArray().size(), 0);
    QCOMPARE(sim.status("touch"), QString("on"));
}

// The fault is set once the given number of chips has been committed. Rows with status 0 expect
// the write to get through in spite of the fault; rows with 3 expect it to end with some chip not
// written.
void TestPadctlPadsim::faultMidWriteLeavesChipsWhole_data()
{
    QTest::addColumn<QStringList>("fault");
    QTest::addColumn<int>("afterCommits");
    QTest::addColumn<int>("status"); // -1: either, as the timing falls
    QTest::newRow("read-fail") << QStringList{"fault", "read-fail", "4"} << 1 << 0;
    QTest::newRow("block-fail") << QStringList{"fault", "block-fail", "30"} << 1 << 0;
    QTest::newRow("never-ready") << QStringList{"fault", "never-ready", "on"} << 1 << 0;
    QTest::newRow("info-refuse") << QStringList{"fault", "info-refuse", "9"} << 2 << 3;
    QTest::newRow("unplug after the master") << QStringList{"unplug"} << 1 << 3;
    // By the time three commits are seen the remaining chips may already be done, so either ending
    // is accepted and the test judges by what the chips hold.
    QTest::newRow("unplug after three chips") << QStringList{"unplug"} << 3 << -1;
}

void TestPadctlPadsim::faultMidWriteLeavesChipsWhole()
{
    QFETCH(QStringList, fault);
    QFETCH(int, afterCommits);
    QFETCH(int, status);
    // A slower link keeps the write going while the fault is switched on.
    QVERIFY(startSim(3, {"--latency-us", "300"}));
    const QList<QByteArray> before = blocks(5);

    // The callback runs while padctl is writing. A failed check inside it ends only the callback;
    // the test itself goes on to examine the chips.
    const Run r = padctl({"threshold", "27", "--json"}, [&] {
        // Once some chips are written, the fault strikes the chips after them.
        QVERIFY(PadsimFixture::waitFor([&] { return sim.counter("commits") >= afterCommits; }, 60000));
        ctl(fault);
        // The controller is plugged in again once the socket has gone, so padctl has met the break
        // and the emulator is attached for the checks below.
        if (fault.first() == "unplug") {
            QVERIFY(sim.waitForSocket(false));
            ctl({"plug"});
        }
    });
    QVERIFY2(r.jsonOk, (r.out + r.err).constData());
    const QList<QByteArray> after = blocks(5);
    const QJsonArray chips = r.json.value("chip").toArray();
    QCOMPARE(chips.size(), 5);
    bool allNew = true;
    for (int i = 0; i < 5; ++i) {
        // Starts from the chip's old block and changes only the bytes a threshold write may touch.
        // A change to any other byte, or only some of these five, makes the chip neither old nor
        // new. A different threshold in the command needs all five values adjusted.
        QByteArray expectedNew = before[i];
        // threshold 27 and its derived bytes
        expectedNew[0x44D] = char(27);
        expectedNew[0x44E] = char(16);
        expectedNew[0x456] = char(67);
        expectedNew[0x457] = char(33);
        expectedNew[0x458] = char(87);
        const bool isNew = after[i] == expectedNew;
        const bool isOld = after[i] == before[i];
        QVERIFY2(isNew || isOld, qPrintable(kChips[i] + " is neither old nor new"));
        allNew = allNew && isNew;
        const QString holds = chips[i].toObject().value("holds").toString();
        // padctl may admit that it does not know what a chip holds, for example after losing the
        // connection. If it does claim old or new, the claim must agree with the bytes in the
        // emulator.
        if (holds != "unknown")
            QCOMPARE(holds, QString(isNew ? "new" : "old"));
        // Each chip's line is in the document, not on stderr.
        QCOMPARE(chips[i].toObject().value("name").toString(), kChips[i]);
        QVERIFY2(!QString(r.err).contains(kChips[i] + ": "), r.err.constData());
    }
    // Status 0 is allowed only when all five chips hold the new block, and 3 whenever one still
    // holds the old. Deriving it from the bytes also covers the row whose ending depends on
    // timing.
    QCOMPARE(r.status, allNew ? 0 : 3);
    if (status >= 0)
        QCOMPARE(r.status, status);
    if (!allNew) {
        QVERIFY2(QString(r.err).startsWith("padctl: "), r.err.constData());
        QVERIFY(QFileInfo::exists(r.json.value("backup").toString())); // the way back
    }
    QCOMPARE(sim.status("touch"), QString("on"));
}

void TestPadctlPadsim::calibrationFromHistory()
{
    QVERIFY(startSim(3));
    // Two calibrations of this controller and one of another, as tapfit's
    // write-back keeps them.
    padstore::CalibrationHistory history(QDir(state->path()).filePath("padsuite/calibrations").toStdString());
    QVERIFY(QDir().mkpath(QString::fromStdString(history.dir())));
    // The first coefficient differs between entries and so identifies which one was sent. The
    // record carries the controller's identity, by which the list is filtered: five chips for type
    // 3, one otherwise.
    auto add = [&](double ax, int type, const char *fw) {
        padstore::CalibrationRecord rec;
        rec.id = padstore::ControllerIdentity{type, type == 3 ? 5 : 1, fw};
        rec.screenW = 1920;
        rec.screenH = 1080;
        const double c[8] = {ax, 0.01, -12.5, -0.02, 1.02, 30.25, 1e-06, -2e-06};
        std::copy(c, c + 8, rec.coef);
        rec.rms = 0.3;
        rec.worst = 0.8;
        std::string error;
        QVERIFY2(history.add(rec, &error), error.c_str());
    };
    // Listed newest first and only for the attached type 3 controller, these become number 1 with
    // 0.98 and number 2 with 0.97. The type 1 entry between them takes no number; if it did,
    // restoring 2 would send 0.9.
    add(0.97, 3, "291");
    add(0.9, 1, "291");
    add(0.98, 3, "291");

    const Run list = padctl({"calibration", "--json"});
    QCOMPARE(list.status, 0);
    const QJsonArray cals = list.json.value("calibrations").toArray();
    QCOMPARE(cals.size(), 2);
    QCOMPARE(cals[0].toObject().value("coefficients").toArray()[0].toDouble(), 0.98);
    QCOMPARE(cals[1].toObject().value("n").toInt(), 2);

    // Reads back what the emulator last accepted: the coefficients on the first line of its
    // answer, separated by spaces.
    auto sent = [&] {
        const QStringList lines = sim.ctl({"calibration"}).split('\n');
        QList<double> v;
        for (const QString &w : lines.value(0).split(' '))
            v << w.toDouble();
        return v;
    };
    QCOMPARE(padctl({"calibration", "restore", "2"}).status, 0);
    QList<double> v = sent();
    QCOMPARE(v.size(), 8);
    QVERIFY2(qAbs(v[0] - 0.97) < 1e-4, qPrintable(sim.ctl({"calibration"})));
    QVERIFY(qAbs(v[5] - 30.25) < 1e-4);
    // Needs a much tighter tolerance than the others. With 1e-4, a coefficient of 1e-06 that
    // arrived as 0 would pass.
    QVERIFY(qAbs(v[6] - 1e-06) < 1e-8);

    const Run newest = padctl({"calibration", "restore"});
    QCOMPARE(newest.status, 0);
    QVERIFY2(QString(newest.out).contains("acknowledged the calibration of"), newest.out.constData());
    QVERIFY(qAbs(sent()[0] - 0.98) < 1e-4);

    QCOMPARE(padctl({"calibration", "neutral"}).status, 0);
    v = sent();
    // The neutral calibration has 1 for the two scale factors and 0 elsewhere. These values are
    // exact in floating point, so no tolerance is needed.
    QCOMPARE(v, (QList<double>{1, 0, 0, 0, 1, 0, 0, 0}));

    // The history folder holds three files but only two belong to this controller, so number 3
    // does not exist for it.
    QCOMPARE(padctl({"calibration", "restore", "3"}).status, 4);
    ctl({"fault", "cali-reject", "on"});
    // The neutral calibration sent before serves as the marker: after the rejection the emulator
    // must still hold it, and not the 0.98 that the restore tried to send.
    const Run rejected = padctl({"calibration", "restore"});
    QCOMPARE(rejected.status, 3);
    QVERIFY(QString(rejected.err).contains("did not acknowledge"));
    QCOMPARE(sent(), (QList<double>{1, 0, 0, 0, 1, 0, 0, 0}));
}

// Without a number the newest calibration that passed its verification goes
// back, not a newer one that failed or was never verified; its verdict is
// listed. With no PASS entry an unverified one (an older history) is taken,
// never a FAIL.
void TestPadctlPadsim::restoreWithoutNumberTakesNewestPass()
{
    QVERIFY(startSim(3));
    padstore::CalibrationHistory history(QDir(state->path()).filePath("padsuite/calibrations").toStdString());
    QVERIFY(QDir().mkpath(QString::fromStdString(history.dir())));
    // An unverified record keeps its error fields untouched, while PASS and FAIL get clearly
    // different figures, so the listing can be checked for the right pair beside each verdict.
    auto add = [&](double ax, padstore::Verdict verdict) {
        padstore::CalibrationRecord rec;
        rec.id = padstore::ControllerIdentity{3, 5, "291"};
        rec.screenW = 1920;
        rec.screenH = 1080;
        const double c[8] = {ax, 0.01, -12.5, -0.02, 1.02, 30.25, 1e-06, -2e-06};
        std::copy(c, c + 8, rec.coef);
        if (verdict != padstore::Verdict::Unknown) {
            rec.rms = verdict == padstore::Verdict::Pass ? 0.3 : 40;
            rec.worst = verdict == padstore::Verdict::Pass ? 0.8 : 95;
        }
        rec.verdict = verdict;
        std::string error;
        QVERIFY2(history.add(rec, &error), error.c_str());
    };
    auto sentAx = [&] { return sim.ctl({"calibration"}).split('\n').value(0).split(' ').value(0).toDouble(); };

    add(0.95, padstore::Verdict::Unknown);
    add(0.96, padstore::Verdict::Fail);
    // Only FAIL and unverified: the unverified one.
    Run r = padctl({"calibration", "restore"});
    QCOMPARE(r.status, 0);
    QVERIFY(qAbs(sentAx() - 0.95) < 1e-4);
    QVERIFY2(QString(r.out).contains("not verified"), r.out.constData());

    // The list now reads, newest first: 1 is 0.99 unverified, 2 is 0.98 FAIL, 3 is 0.97 PASS, 4 is
    // 0.96 FAIL, 5 is 0.95 unverified. Restoring without a number has to pass over the first two
    // and take number 3.
    add(0.97, padstore::Verdict::Pass);
    add(0.98, padstore::Verdict::Fail);
    add(0.99, padstore::Verdict::Unknown);
    const Run list = padctl({"calibration"});
    QVERIFY2(QString(list.out).contains("RMS 40.00 px, worst 95.00 px, FAIL"), list.out.constData());
    QVERIFY2(QString(list.out).contains("RMS 0.30 px, worst 0.80 px, PASS"), list.out.constData());
    const Run json = padctl({"calibration", "--json"});
    QCOMPARE(json.json.value("calibrations").toArray()[1].toObject().value("verdict").toString(), QString("FAIL"));
    // isNull() is true for a JSON null but not for a missing key, so an unverified entry must
    // carry the key with a null value.
    QVERIFY(json.json.value("calibrations").toArray()[0].toObject().value("verdict").isNull());

    r = padctl({"calibration", "restore"});
    QCOMPARE(r.status, 0);
    QVERIFY2(qAbs(sentAx() - 0.97) < 1e-4, qPrintable(sim.ctl({"calibration"})));
    QVERIFY2(QString(r.out).contains("(number 3, RMS 0.30 px, worst 0.80 px, PASS)"), r.out.constData());
    QVERIFY2(QString(r.out).contains("it now maps touches with it"), r.out.constData());
    // A number still picks by place.
    QCOMPARE(padctl({"calibration", "restore", "1"}).status, 0);
    QVERIFY(qAbs(sentAx() - 0.99) < 1e-4);

    // A PASS entry the checks refuse is skipped, and said so.
    QDir(QString::fromStdString(history.dir())).removeRecursively();
    QVERIFY(QDir().mkpath(QString::fromStdString(history.dir())));
    add(0.97, padstore::Verdict::Pass);
    {
        padstore::CalibrationRecord bad;
        bad.id = padstore::ControllerIdentity{3, 5, "291"};
        bad.screenW = 1920;
        bad.screenH = 1080;
        // Every factor that multiplies the touch position is 0, so each touch would give the same
        // point. The record is the newest and marked PASS, which means only the coefficient check
        // can keep it from being chosen over 0.97.
        const double c[8] = {0, 0, 100, 0, 0, 100, 0, 0};
        std::copy(c, c + 8, bad.coef);
        bad.verdict = padstore::Verdict::Pass;
        std::string error;
        QVERIFY2(history.add(bad, &error), error.c_str());
    }
    r = padctl({"calibration", "restore"});
    QCOMPARE(r.status, 0);
    QVERIFY(qAbs(sentAx() - 0.97) < 1e-4);
    QVERIFY2(QString(r.out).contains("skipped, the coefficient checks refuse them"), r.out.constData());

    // Only FAIL entries: refused, nothing sent.
    QDir(QString::fromStdString(history.dir())).removeRecursively();
    QVERIFY(QDir().mkpath(QString::fromStdString(history.dir())));
    add(0.96, padstore::Verdict::Fail);
    // Puts a known value into the controller first. Should the refused restore send anything after
    // all, the first coefficient would no longer be 1.
    QCOMPARE(padctl({"calibration", "neutral"}).status, 0);
    r = padctl({"calibration", "restore"});
    QCOMPARE(r.status, 4);
    QVERIFY2(QString(r.err).contains("passed its verification"), r.err.constData());
    QCOMPARE(sentAx(), 1.0);
}

// Rows with status 4 have a file that cannot be used, and the row with status 2 lacks an argument.
// The result file holds bare coefficients, so the screen size must come from the pattern folder or
// from --screen; a history file carries its own.
void TestPadctlPadsim::calibrationLoad_data()
{
    QTest::addColumn<QString>("content");   // the file's text; "history" for a history file
    QTest::addColumn<QString>("screenDef"); // pattern/OSscreen_DEF.txt beside it; empty: none
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    const QString good = "0.98 0.01 20 0.005 1.02 -15 1e-06 -2e-06";
    QTest::newRow("result file, screen beside it") << good << "1920 1080" << QStringList{} << 0 << "acknowledged";
    QTest::newRow("result file, --screen") << good << "" << QStringList{"--screen", "1920x1080"} << 0
                                           << "acknowledged";
    QTest::newRow("result file, no screen size") << good << "" << QStringList{} << 2 << "--screen";
    QTest::newRow("history file") << "history" << "" << QStringList{} << 0 << "acknowledged";
    // Eight proper numbers, so the file reads without trouble and it is the check of the
    // coefficients that refuses it. The three rows below fail earlier, while the numbers are being
    // read.
    QTest::newRow("folded fit") << "1 0 0 0 1 0 -0.0005 0" << "1920 1080" << QStringList{} << 4 << "fail the checks";
    QTest::newRow("seven numbers") << "1 0 0 0 1 0 0" << "1920 1080" << QStringList{} << 4 << "eight numbers";
    QTest::newRow("a word among them") << "1 0 0 x 1 0 0 0" << "1920 1080" << QStringList{} << 4 << "eight numbers";
    // Common number parsers accept "nan" as a value, so this row needs a check for finite numbers
    // beyond a successful conversion.
    QTest::newRow("not finite") << "1 0 0 0 1 0 nan 0" << "1920 1080" << QStringList{} << 4 << "eight numbers";
}

void TestPadctlPadsim::calibrationLoad()
{
    QFETCH(QString, content);
    QFETCH(QString, screenDef);
    QFETCH(QStringList, extra);
    QFETCH(int, status);
    QFETCH(QString, message);
    QVERIFY(startSim(3));
    const QString before = sim.ctl({"calibration"});
    QDir work(sim.workDir());
    // The screen file is looked for relative to the result file: `pattern` stands next to the
    // `output` folder that holds result.txt. Both folders exist in each row, so only the presence
    // of the file itself varies.
    QVERIFY(work.mkpath("output") && work.mkpath("pattern"));
    QString file = work.filePath("output/result.txt");
    const QString historyDir = QDir(state->path()).filePath("padsuite/calibrations");
    if (content == "history") {
        padstore::CalibrationRecord rec;
        rec.id = padstore::ControllerIdentity{3, 5, "291"};
        rec.screenW = 1920;
        rec.screenH = 1080;
        const double c[8] = {0.98, 0.01, 20, 0.005, 1.02, -15, 1e-06, -2e-06};
        std::copy(c, c + 8, rec.coef);
        // Set by hand because this record is formatted directly into a file and does not pass
        // through CalibrationHistory::add, to which the other tests leave the time.
        rec.time = "2026-12-16T12:00:00Z";
        file = work.filePath("kept.cal");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(padstore::formatCalibration(rec)));
    } else {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content.toLatin1());
    }
    if (!screenDef.isEmpty()) {
        QFile f(work.filePath("pattern/OSscreen_DEF.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(screenDef.toLatin1());
    }
    const Run r = padctl(QStringList{"calibration", "load", file} + extra);
    QCOMPARE(r.status, status);
    QVERIFY2(QString(r.out + r.err).contains(message), (r.out + r.err).constData());
    const QStringList sent = sim.ctl({"calibration"}).split('\n').value(0).split(' ');
    if (status != 0) {
        QCOMPARE(sim.ctl({"calibration"}), before); // nothing sent
        // A refused load must not leave an entry behind either. If the history folder was never
        // made, the list is empty too and the check holds.
        QVERIFY(QDir(historyDir).entryList({"*.cal"}).isEmpty());
        return;
    }
    QCOMPARE(sent.size(), 8);
    // The first and the sixth coefficient show that the values arrived in order. The sixth is -15,
    // so adding 15 gives the difference.
    QVERIFY(qAbs(sent[0].toDouble() - 0.98) < 1e-4);
    QVERIFY(qAbs(sent[5].toDouble() + 15) < 1e-4);
    // A result file joins the history (as tapfit's write-back does), and so
    // does a history file from elsewhere: it was not in this one.
    const QStringList kept = QDir(historyDir).entryList({"*.cal"});
    QCOMPARE(kept.size(), 1);
    if (!kept.isEmpty()) {
        padstore::CalibrationRecord rec;
        std::string error;
        QVERIFY(padstore::readCalibrationFile(QDir(historyDir).filePath(kept[0]).toStdString(), rec, &error));
        QCOMPARE(rec.screenW, 1920);
        QVERIFY(rec.id == (padstore::ControllerIdentity{3, 5, "291"}));
        // Compared without the tolerance used for the controller's values: the history must keep
        // the coefficients as loaded, not as they came back from the controller.
        QCOMPARE(rec.coef[2], 20.0);
    }
}

// The list and info say which calibration the controller holds as far as
// this computer knows, after every kind of send; the list works with no
// controller attached; loading a calibration kept already adds none.
void TestPadctlPadsim::historyMarksTheHeldCalibration()
{
    QVERIFY(startSim(3));
    padstore::CalibrationHistory history(QDir(state->path()).filePath("padsuite/calibrations").toStdString());
    QVERIFY(QDir().mkpath(QString::fromStdString(history.dir())));
    auto add = [&](double ax, int type, padstore::Verdict verdict, double worst) {
        padstore::CalibrationRecord rec;
        rec.id = padstore::ControllerIdentity{type, type == 3 ? 5 : 1, "291"};
        rec.screenW = 1920;
        rec.screenH = 1080;
        const double c[8] = {ax, 0.01, -12.5, -0.02, 1.02, 30.25, 1e-06, -2e-06};
        std::copy(c, c + 8, rec.coef);
        // Half the worst error, so one argument fixes both figures: 95 gives the RMS 47.50 that
        // the listing is searched for below.
        rec.rms = worst / 2;
        rec.worst = worst;
        rec.verdict = verdict;
        std::string error;
        QVERIFY2(history.add(rec, &error), error.c_str());
    };
    // For the type 3 controller the FAIL entry with 0.98 is number 1 and the PASS entry with 0.97
    // number 2. The type 1 entry is listed only once no controller is attached.
    add(0.97, 3, padstore::Verdict::Pass, 0.8);
    add(0.9, 1, padstore::Verdict::Pass, 0.5);
    add(0.98, 3, padstore::Verdict::Fail, 95);
    const int entries = QDir(QString::fromStdString(history.dir())).entryList({"*.cal"}).size();
    // Each call starts padctl anew, so what it reports as held must have been stored on disk by
    // the earlier run.
    auto listed = [&] { return QString(padctl({"calibration"}).out); };
    auto info = [&] { return QString(padctl({"info"}).out); };

    // Newest written is held; each entry shows its verdict and worst error.
    QString out = listed();
    // Nothing has been sent by padctl yet, so the newest entry counts as held, even though its
    // verdict is FAIL. The star and the closing text mark the same entry.
    QVERIFY2(out.contains(QRegularExpression("\\*1  \\S+  1920x1080  RMS 47.50 px, worst 95.00 px, FAIL  <- held now")),
             qPrintable(out));
    QVERIFY2(out.contains(" 2  ") && out.contains("worst 0.80 px, PASS"), qPrintable(out));
    QVERIFY2(out.contains("as far as this computer knows"), qPrintable(out));
    QVERIFY2(info().contains("calibration:  number 1 of the history"), qPrintable(info()));
    Run json = padctl({"calibration", "--json"});
    QCOMPARE(json.json.value("calibrations").toArray()[0].toObject().value("live").toBool(), true);
    QCOMPARE(json.json.value("calibrations").toArray()[1].toObject().value("live").toBool(), false);

    // Sending an older entry moves the mark but adds no entry, so the numbers stay as they were:
    // 0.97 is still number 2.
    QCOMPARE(padctl({"calibration", "restore", "2"}).status, 0);
    out = listed();
    QVERIFY2(out.contains(QRegularExpression("\\*2  .*worst 0.80 px, PASS  <- held now")), qPrintable(out));
    QVERIFY2(out.contains(QRegularExpression("(^|\\n) 1  ")), qPrintable(out));
    QVERIFY2(info().contains("calibration:  number 2 of the history, written "), qPrintable(info()));

    // The neutral calibration is no entry of the history, so no line may carry the mark and the
    // list has to state it separately.
    QCOMPARE(padctl({"calibration", "neutral"}).status, 0);
    QVERIFY2(listed().contains("neutral calibration held now"), qPrintable(listed()));
    QVERIFY2(!listed().contains("<- held now"), qPrintable(listed()));
    json = padctl({"info", "--json"});
    QCOMPARE(json.json.value("calibration").toObject().value("state").toString(), QString("neutral"));

    // The newest entry's coefficients as a result file: sent, held, not
    // added a second time.
    QDir work(sim.workDir());
    QVERIFY(work.mkpath("output"));
    {
        QFile f(work.filePath("output/result.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The same eight values as the entry with 0.98. The loaded file has no verdict or time, so
        // the match with the kept entry has to come from what it does hold.
        f.write("0.98 0.01 -12.5 -0.02 1.02 30.25 1e-06 -2e-06\n");
    }
    const Run load = padctl({"calibration", "load", work.filePath("output/result.txt"), "--screen", "1920x1080"});
    QCOMPARE(load.status, 0);
    QVERIFY2(QString(load.out).contains("not added again"), load.out.constData());
    QCOMPARE(QDir(QString::fromStdString(history.dir())).entryList({"*.cal"}).size(), entries);
    // The mark returns to number 1, which shows that the load was tied to the kept entry instead
    // of being treated as an unknown calibration.
    QVERIFY2(listed().contains(QRegularExpression("\\*1  .*<- held now")), qPrintable(listed()));

    // No controller: every controller's history, each with its held entry.
    ctl({"unplug"});
    QVERIFY(sim.waitForSocket(false));
    const Run away = padctl({"calibration"});
    QCOMPARE(away.status, 0);
    out = away.out;
    QVERIFY2(out.contains("type 3, 5 chips, firmware 291:") && out.contains("type 1, 1 chip"), qPrintable(out));
    QVERIFY2(out.contains(QRegularExpression("\\*1  .*FAIL  <- held now")), qPrintable(out));
    // One mark per controller: number 1 of type 3 from the load above, and the single type 1
    // entry, which is held as the newest of its own history.
    QCOMPARE(out.count("<- held now"), 2);
    json = padctl({"calibration", "--json"});
    QCOMPARE(json.status, 0);
    // Without a controller the document groups the entries under "controllers", where an attached
    // one gives a plain "calibrations" list.
    QCOMPARE(json.json.value("controllers").toArray().size(), 2);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file has to be included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPadctlPadsim)
#include "tst_padctl_padsim.moc"
