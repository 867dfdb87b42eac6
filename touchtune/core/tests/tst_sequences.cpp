// The load and apply sequences with stand-in tools (scripts that record
// their arguments) and a stand-in search: command lines, order, the pause,
// the state flags, missing tools, and the slave-byte and marker rules.
#include "TestSupport.h"
#include "fwimage/ImageLayout.h"
#include "touchtune_core/DeviceRecord.h"
#include "touchtune_core/DeviceSequences.h"
#include "touchtune_core/ImageOperations.h"
#include "touchtune_core/ToolRunner.h"

#include <QtTest>

#include <QElapsedTimer>

#include <memory>
#include <vector>

using namespace fwimage;
using namespace touchtune;

namespace {

struct FakeSearch
{
    bool found = true;
    int type = 1;
    int calls = 0;
};
FakeSearch g_search;
// Pauses asked for through fakeSleep, in milliseconds and in order. An empty list is how a test
// shows that a load did not reach its settle pause.
std::vector<int> g_sleeps;

// Answers only for usage page 0xFF00 with usage 0x0001, so a load that asks for another pair finds
// no controller. The type is written only on success: the 0 that loadWithoutController expects has
// to come from the load itself, not from here.
bool fakeFind(std::uint16_t usagePage, std::uint16_t usage, std::atomic<int> &type)
{
    ++g_search.calls;
    if (usagePage != 0xFF00 || usage != 0x0001)
        return false;
    if (g_search.found)
        type = g_search.type;
    return g_search.found;
}

// Returns at once, which keeps the tests fast while the requested length can still be checked.
void fakeSleep(int ms)
{
    g_sleeps.push_back(ms);
}

// A script that appends "<tag> <arguments>" to calls.txt; the dump stand-in
// also copies chips/<output name> to the output name, as a dump would,
// unless fail/<output name> exists (then it exits 255). A file
// exit.<tag> holds the status the script ends with (default 0), and it
// prints "<tag> output" first.
bool writeScript(const QString &path, const QString &tag, bool copiesChip)
{
    // The tool's folder may not exist yet, as with bin in init() or AUXEXE in
    // installedCopiesComeFirst.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray t = tag.toUtf8();
    // calls.txt is a relative name, so it lands in the test's temporary current directory. "$*"
    // joins the arguments with spaces, giving one line per run: romgrab started with /s5 and
    // fw_S0.bin leaves "dump /s5 fw_S0.bin".
    QByteArray body = "#!/bin/sh\nprintf '%s\\n' \"" + t + " $*\" >> calls.txt\necho '" + t + " output'\n";
    // The loop leaves the last argument in out, so the output name has to follow any switch. The
    // call is already recorded when the script exits 255, so a failed dump still counts in
    // calls(). With no file under chips/ nothing is copied and the status stays 0, which is the
    // "dump writes nothing" case.
    if (copiesChip)
        body += "for a in \"$@\"; do out=\"$a\"; done\n[ -f \"fail/$out\" ] && exit 255\n"
                "[ -f \"chips/$out\" ] && cp \"chips/$out\" \"$out\"\n";
    // The status file is looked up when the script runs, so a test can make a tool fail long after
    // init() has written it.
    body += "[ -f exit." + t + " ] && exit \"$(cat exit." + t + ")\"\nexit 0\n";
    f.write(body);
    // Closing flushes the buffered text; the script must be complete on disk before a sequence
    // starts it.
    f.close();
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The recorded tool runs, oldest first. Tests delete calls.txt to start counting afresh and rely
// on a missing file reading as an empty list.
QStringList calls()
{
    return logLines(QStringLiteral("calls.txt"));
}

// The index is the chip number used throughout the tests: 0 is the master, 1 to 4 are the slaves
// S0 to S3. The order is also the one expected on the update command line.
const QStringList kImages{"fw_M.bin", "fw_S0.bin", "fw_S1.bin", "fw_S2.bin", "fw_S3.bin"};

} // namespace

// QtTest calls init() and cleanup() around each test function and, for tests with a _data
// function, around each row. Every row therefore starts with a new current directory, a new
// record, fresh tool scripts and an empty chips folder.
class TestSequences : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void loadRunsDumpsInOrder_data();
    void loadRunsDumpsInOrder();
    void loadWithoutController();
    void settlePauseIsRealByDefault();
    void loadWhenAlreadyPresent_data();
    void loadWhenAlreadyPresent();
    void applyPatchesAndUpdates_data();
    void applyPatchesAndUpdates();
    void applyWithoutController();
    void thresholdBeforeAnyOptionKeepsSlaveBytes();
    void optionNeedsMasterAndSlaveMarker_data();
    void optionNeedsMasterAndSlaveMarker();
    void missingToolsFailTheLoad();
    void failedDumpLeavesNothingToWrite_data();
    void failedDumpLeavesNothingToWrite();
    void dumpThatCannotBeWrittenIsNamed_data();
    void dumpThatCannotBeWrittenIsNamed();
    void applyStopsBeforePatchingWhenAnImageCannotBe_data();
    void applyStopsBeforePatchingWhenAnImageCannotBe();
    void failedUpdateIsReported();
    void unchangedValuesAreNotWritten();
    void eachChangeIsWrittenOnce();
    void namesAndSwitchesFollowTheChipTable();
    void logNeverWritesThroughPlantedNames_data();
    void logNeverWritesThroughPlantedNames();
    void installedCopiesComeFirst();
    void argumentsReachToolUnchanged();

private:
    SequenceHooks hooks() const;
    void placeChips(int chips);

    std::unique_ptr<TempCurrentDir> m_cwd;
    std::unique_ptr<DeviceRecord> m_record;
    QString m_toolFolder;
};

// The temporary directory has to come first: the tool folder is a path inside it, and chips is
// created relative to it. The search and the pause list are globals, so without the reset here one
// test's settings would carry over into the next.
void TestSequences::init()
{
    m_cwd = std::make_unique<TempCurrentDir>();
    QVERIFY(m_cwd->isValid());
    m_record = std::make_unique<DeviceRecord>();
    g_search = FakeSearch();
    g_sleeps.clear();
    m_toolFolder = m_cwd->filePath("bin");
    QVERIFY(writeScript(m_toolFolder + "/romgrab", "dump", true));
    QVERIFY(writeScript(m_toolFolder + "/romwrite", "update", false));
    QDir().mkpath("chips");
}

void TestSequences::cleanup()
{
    // The record goes before the directory it was made in, so it never outlives the place where
    // its log lies.
    m_record.reset();
    m_cwd.reset();
}

// Builds a new set on each call, so a test can alter its own copy, such as a null sleepMs or
// another toolFolder, without touching later calls.
SequenceHooks TestSequences::hooks() const
{
    SequenceHooks h;
    h.sleepMs = fakeSleep;
    h.findController = fakeFind;
    h.toolFolder = m_toolFolder;
    return h;
}

// Chip images the dump stand-in hands out: master with its own bytes 8 / 9,
// slaves with theirs; every record marked.
void TestSequences::placeChips(int chips)
{
    // Writes only under chips/, so an image appears in the current directory only once a dump
    // copies it there. Master and slaves differ in bytes 8 and 9 to show which image a value came
    // from, while the first threshold byte is 15 on all of them.
    for (int chip = 0; chip < chips; ++chip) {
        const bool master = chip == 0;
        FixtureImage image(10 + chip);
        image.u8(kTxCount, 40).u8(kValue8, master ? 0x3C : 0x2A).u8(kValue9, master ? 0x1E : 0x14)
            .u8(kThresholdOffsets[0], 15);
        // The record number is added to the values so that records can be told apart: record 1
        // holds 0x3D and 0x1F on the master, 0x2B and 0x15 on a slave.
        for (int i = 0; i < 3; ++i)
            image.record(i, optionRecord(true, 0x0190 + i, 4, 3, 8, 12, 2,
                                         (master ? 0x3C : 0x2A) + i, (master ? 0x1E : 0x14) + i, 5));
        QVERIFY(image.save("chips/" + kImages[chip]));
    }
}

// The master is dumped without a switch; slaves S0 to S3 take /s5 to /s8. Type 1 has no slave,
// type 2 has one and type 3 has four.
void TestSequences::loadRunsDumpsInOrder_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("chips");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("type 1") << 1 << 1 << QStringList{"dump fw_M.bin"};
    QTest::newRow("type 2") << 2 << 2 << QStringList{"dump fw_M.bin", "dump /s5 fw_S0.bin"};
    QTest::newRow("type 3") << 3 << 5 << QStringList{"dump fw_M.bin", "dump /s5 fw_S0.bin", "dump /s6 fw_S1.bin",
                                               "dump /s7 fw_S2.bin", "dump /s8 fw_S3.bin"};
}

void TestSequences::loadRunsDumpsInOrder()
{
    QFETCH(int, type);
    QFETCH(int, chips);
    QFETCH(QStringList, expected);
    placeChips(chips);
    g_search.type = type;
    // Set beforehand so that the later check for 0 proves the load cleared it.
    m_record->busy = 1;
    loadDeviceData(*m_record, hooks());

    QCOMPARE(calls(), expected);
    // One pause for the whole load, however many chips are dumped.
    QCOMPARE(g_sleeps, std::vector<int>{1300});
    QCOMPARE(m_record->type.load(), type);
    QCOMPARE(int(m_record->present), 1);
    QCOMPARE(int(m_record->busy), 0);
    QCOMPARE(int(m_record->thresholdBytes[0]), 15);
    QCOMPARE(int(m_record->rxCount), 72);
    QCOMPARE(m_record->optionValid, (std::array<std::uint8_t, 3>{1, 1, 1}));
    // Master bytes from the master's records; for products with slaves the
    // slave bytes from the first slave's.
    QCOMPARE(int(m_record->optionSets[1].value8Master), 0x3D);
    // A type 1 load has no slave image to take this from. Otherwise it is record 1 of S0: 0x2A + 1
    // = 0x2B.
    if (type >= 2)
        QCOMPARE(int(m_record->optionSets[1].value8Slave), 0x2B);
    QCOMPARE(logLines(), QStringList());
}

void TestSequences::loadWithoutController()
{
    // The record starts as if an earlier load had found a type 3 controller, so the zeros checked
    // below must have been written by this load. Nothing is paused for or dumped when the search
    // fails.
    g_search.found = false;
    m_record->type = 3;
    m_record->present = 1;
    m_record->busy = 1;
    loadDeviceData(*m_record, hooks());
    QCOMPARE(m_record->type.load(), 0);
    QCOMPARE(int(m_record->present), 0);
    QCOMPARE(int(m_record->busy), 1);   // left as it was
    QVERIFY(g_sleeps.empty());
    QCOMPARE(calls(), QStringList());
}

void TestSequences::settlePauseIsRealByDefault()
{
    placeChips(1);
    SequenceHooks h = hooks();
    // With no pause function given, the load has to wait by itself. Only a lower bound is checked,
    // since the dump and a busy machine add time; the recorded dump shows that the load ran
    // through rather than returning early.
    h.sleepMs = nullptr;
    QElapsedTimer clock;
    clock.start();
    loadDeviceData(*m_record, h);
    QVERIFY(clock.elapsed() >= kSettleDelayMs);
    QCOMPARE(calls(), QStringList{"dump fw_M.bin"});
}

// Two ways for a load to succeed without dumping. In the first row the controller is present and
// its images are fresh. In the second, type 4 has no images to dump, yet present still goes from 0
// to 1.
void TestSequences::loadWhenAlreadyPresent_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("present");
    QTest::newRow("already present, images of this load") << 3 << 1;
    QTest::newRow("unknown type") << 4 << 0;
}

void TestSequences::loadWhenAlreadyPresent()
{
    QFETCH(int, type);
    QFETCH(int, present);
    g_search.type = type;
    m_record->present = std::uint8_t(present);
    m_record->imagesFresh = present == 1;
    m_record->busy = 1;
    // The result keeps the two facts apart: found says the controller answered, dumped says images
    // were read. Here the first holds and the second does not.
    const LoadResult result = loadDeviceData(*m_record, hooks());
    QVERIFY(result.found);
    QVERIFY(!result.dumped);
    QCOMPARE(int(m_record->present), 1);
    QCOMPARE(int(m_record->busy), 0);
    QVERIFY(g_sleeps.empty());
    QCOMPARE(calls(), QStringList());
}

void TestSequences::applyPatchesAndUpdates_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("chips");
    QTest::addColumn<QString>("update");
    QTest::newRow("type 1") << 1 << 1 << "update fw_M.bin /r /j";
    QTest::newRow("type 2") << 2 << 2 << "update fw_M.bin fw_S0.bin /r /j";
    QTest::newRow("type 3") << 3 << 5 << "update fw_M.bin fw_S0.bin fw_S1.bin fw_S2.bin fw_S3.bin /r /j";
}

void TestSequences::applyPatchesAndUpdates()
{
    QFETCH(int, type);
    QFETCH(int, chips);
    QFETCH(QString, update);
    placeChips(chips);
    g_search.type = type;
    loadDeviceData(*m_record, hooks());
    // Drops the dump lines so that the comparison below sees only what the apply runs.
    QFile::remove("calls.txt");

    setThreshold(*m_record, 22);
    applyParameters(*m_record, hooks());
    // One run of the update tool takes all images together, master first, with the switches after
    // the names.
    QCOMPARE(calls(), QStringList{update});
    // A threshold of 22 gives 55 at the third threshold offset. Checking that byte in each image
    // shows that the slaves are patched like the master and that more than the first threshold
    // byte is written.
    for (int chip = 0; chip < chips; ++chip)
        QCOMPARE(int(quint8(readAll(kImages[chip])[int(kThresholdOffsets[2])])), 55);
    // Read back from the patched master image.
    QCOMPARE(int(m_record->thresholdBytes[0]), 22);
    QCOMPARE(int(m_record->present), 1);
}

void TestSequences::applyWithoutController()
{
    placeChips(1);
    QVERIFY(QFile::copy("chips/fw_M.bin", "fw_M.bin"));
    const QByteArray before = readAll("fw_M.bin");
    m_record->type = 1;
    setThreshold(*m_record, 22);
    applyParameters(*m_record, hooks());
    QCOMPARE(calls(), QStringList());
    QCOMPARE(readAll("fw_M.bin"), before);
    QCOMPARE(int(m_record->thresholdBytes[0]), 22);
}

// No option is selected here, so bytes 8 and 9 must stay as dumped: 0x3C and 0x1E on the master,
// 0x2A and 0x14 on the slaves. Writing the master's pair to every chip would fail this test, while
// the threshold 20 still has to reach each slave.
void TestSequences::thresholdBeforeAnyOptionKeepsSlaveBytes()
{
    placeChips(5);
    g_search.type = 3;
    loadDeviceData(*m_record, hooks());
    setThreshold(*m_record, 20);
    applyParameters(*m_record, hooks());
    QCOMPARE(quint8(readAll("fw_M.bin")[int(kValue8)]), quint8(0x3C));
    QCOMPARE(quint8(readAll("fw_M.bin")[int(kValue9)]), quint8(0x1E));
    for (int chip = 1; chip < 5; ++chip) {
        const QByteArray slave = readAll(kImages[chip]);
        QCOMPARE(quint8(slave[int(kValue8)]), quint8(0x2A));
        QCOMPARE(quint8(slave[int(kValue9)]), quint8(0x14));
        QCOMPARE(quint8(slave[int(kThresholdOffsets[0])]), quint8(20));
    }
}

void TestSequences::optionNeedsMasterAndSlaveMarker_data()
{
    QTest::addColumn<bool>("masterMarked");
    QTest::addColumn<bool>("slaveMarked");
    QTest::addColumn<int>("valid");
    QTest::newRow("both") << true << true << 1;
    QTest::newRow("slave only") << false << true << 0;
    QTest::newRow("master only") << true << false << 0;
    QTest::newRow("neither") << false << false << 0;
}

// Replaces the placed chips with images that carry just record 1. An option counts as valid only
// if its record is marked on the master and on the slave. The values 0x70 and 0x60 differ so that
// the last check shows value8Master was read from the master.
void TestSequences::optionNeedsMasterAndSlaveMarker()
{
    QFETCH(bool, masterMarked);
    QFETCH(bool, slaveMarked);
    QFETCH(int, valid);
    placeChips(2);
    FixtureImage master(10);
    master.record(1, optionRecord(masterMarked, 1, 2, 3, 4, 5, 6, 0x70, 0x71, 9));
    FixtureImage slave(11);
    slave.record(1, optionRecord(slaveMarked, 1, 2, 3, 4, 5, 6, 0x60, 0x61, 9));
    QVERIFY(master.save("chips/fw_M.bin"));
    QVERIFY(slave.save("chips/fw_S0.bin"));
    g_search.type = 2;
    loadDeviceData(*m_record, hooks());
    QCOMPARE(int(m_record->optionValid[1]), valid);
    if (valid)
        QCOMPARE(int(m_record->optionSets[1].value8Master), 0x70);
}

void TestSequences::missingToolsFailTheLoad()
{
    // No AUXEXE folder and an empty tool folder: the first dump cannot start.
    // Images of another panel in the current directory are never read.
    SequenceHooks h = hooks();
    h.toolFolder = m_cwd->filePath("empty");
    QDir().mkpath(h.toolFolder);
    placeChips(5);
    for (const QString &name : kImages)
        QVERIFY(QFile::copy("chips/" + name, name));
    g_search.type = 3;

    // The capture spans both load and apply. A single printed line therefore means that the load
    // gave up after the first dump and that the apply started no tool.
    StdoutCapture out(m_cwd->filePath("stdout.txt"));
    const LoadResult result = loadDeviceData(*m_record, h);
    setThreshold(*m_record, 9);
    const ApplyResult applied = applyParameters(*m_record, h);
    const QString printed = out.stop();

    QCOMPARE(printed, QString("CreateProcess failed (2).\n"));
    QVERIFY(result.found);
    QCOMPARE(result.failedChip, QStringLiteral("M"));
    QCOMPARE(result.failedImage, QStringLiteral("fw_M.bin"));
    QCOMPARE(int(m_record->present), 0);
    // The type stays, because the controller was found; present is 0 because its images were not
    // read. Later steps must go by present, not by the type.
    QCOMPARE(m_record->type.load(), 3);
    QCOMPARE(applied.outcome, ApplyResult::Outcome::NotRun);
    QVERIFY(!QFile::exists("fw_M.bin"));   // the old file went before the dump
    // Read after the apply as well: with no controller present the refusal adds no line of its
    // own.
    QCOMPARE(logLines(), QStringList{"dump error : fw_M.bin (romgrab could not be started)"});
}

// The first two rows fail by exit status. In the last two the tool exits with 0, so the load has
// to notice the missing or short file by itself.
void TestSequences::failedDumpLeavesNothingToWrite_data()
{
    QTest::addColumn<QString>("fault");   // what goes wrong
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("log");
    QTest::newRow("master dump fails") << "fail" << "M" << "dump error : fw_M.bin (romgrab ended with status 255)";
    QTest::newRow("slave S2 dump fails") << "fail" << "S2" << "dump error : fw_S2.bin (romgrab ended with status 255)";
    QTest::newRow("dump writes nothing") << "none" << "S0" << "dump error : fw_S0.bin (romgrab wrote no file written)";
    QTest::newRow("dump cut short") << "short" << "S3" << "dump error : fw_S3.bin (romgrab wrote 4096 bytes instead of 65536)";
}

void TestSequences::failedDumpLeavesNothingToWrite()
{
    // Images of another panel lie in the current directory; one chip's dump
    // fails. The load says which, the record is not present, and nothing
    // can be written until a load succeeds.
    QFETCH(QString, fault);
    QFETCH(QString, chip);
    QFETCH(QString, log);
    // Turns the chip's name into its index in kImages: "M" gives 0, "S2" gives 1 + 2 = 3, which is
    // fw_S2.bin.
    const int index = chip == "M" ? 0 : 1 + chip.mid(1).toInt();
    placeChips(5);
    FixtureImage other(99);
    // A threshold found in none of the placed chips. If 48 showed up in the record, the load would
    // have read a leftover image instead of a dump.
    other.u8(kThresholdOffsets[0], 48);
    for (const QString &name : kImages)
        QVERIFY(other.save(name));
    QDir().mkpath("fail");
    // The script only tests whether the file under fail/ exists, so its content does not matter.
    // For "none" the leftover image must be removed before the dump, or it would pass for the
    // tool's output.
    if (fault == "fail")
        QVERIFY(FixtureImage().save("fail/" + kImages[index]));
    else if (fault == "none")
        QVERIFY(QFile::remove("chips/" + kImages[index]));
    else
        QVERIFY(FixtureImage(3, 4096).save("chips/" + kImages[index]));
    g_search.type = 3;
    m_record->busy = 1;

    const LoadResult result = loadDeviceData(*m_record, hooks());
    QCOMPARE(result.failedChip, chip);
    QCOMPARE(result.failedImage, kImages[index]);
    QVERIFY(!result.dumped);
    QCOMPARE(int(m_record->present), 0);
    QCOMPARE(int(m_record->busy), 0);
    QCOMPARE(logLines(), QStringList{log});
    // The dumps stop at the failing chip.
    QCOMPARE(calls().size(), index + 1);
    QVERIFY(m_record->thresholdBytes[0] != 48);

    QFile::remove("calls.txt");
    setThreshold(*m_record, 20);
    QCOMPARE(applyParameters(*m_record, hooks()).outcome, ApplyResult::Outcome::NotRun);
    QCOMPARE(calls(), QStringList());

    // The next load dumps every chip again; once it succeeds, writing works.
    QDir("fail").removeRecursively();
    // Restores the chip image that the "none" and "short" rows removed or replaced.
    placeChips(5);
    const LoadResult again = loadDeviceData(*m_record, hooks());
    QVERIFY(!again.failed());
    QVERIFY(again.dumped);
    QCOMPARE(calls().size(), 5);
    QCOMPARE(int(m_record->present), 1);
    QCOMPARE(int(m_record->thresholdBytes[0]), 15);
}

// The number of runs tells the cases apart. A folder at the image's name is noticed before S0 is
// dumped, leaving the master's run alone; a tool that cannot create its file has to run first,
// which makes two.
void TestSequences::dumpThatCannotBeWrittenIsNamed_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("log");
    QTest::addColumn<int>("dumps"); // romgrab runs
    QTest::newRow("a folder in the way") << "folder" << "dump not written : fw_S0.bin (a folder is in the way)" << 1;
    QTest::newRow("romgrab cannot create it")
        << "create" << "dump not written : fw_S0.bin (Cannot create fw_S0.bin: Permission denied.)" << 2;
}

void TestSequences::dumpThatCannotBeWrittenIsNamed()
{
    // The chip was (or would be) read; its image has nowhere to go. That is
    // not a chip that could not be read.
    QFETCH(QString, fault);
    QFETCH(QString, log);
    QFETCH(int, dumps);
    placeChips(2);
    g_search.type = 2;
    if (fault == "folder") {
        // The inner folder makes the obstacle non-empty and lets the last check show that its
        // content survived.
        QVERIFY(QDir().mkpath("fw_S0.bin/inside"));
    } else {
        // Rewriting the existing file keeps the execute permission that writeScript gave it, and
        // the QFile closes at the end of this block, before the load starts the script. The exit
        // status 255 is the same as for an unreadable chip, so the printed "Cannot create" line is
        // what sets notWritten and ends up in the log.
        QFile script(m_toolFolder + "/romgrab");
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/bin/sh\nprintf '%s\\n' \"dump $*\" >> calls.txt\n"
                     "for a in \"$@\"; do out=\"$a\"; done\n"
                     "[ \"$out\" = fw_M.bin ] && cp chips/fw_M.bin fw_M.bin && exit 0\n"
                     "echo 'Getting Rom Data Successfully!'\necho 'DEBUG: open fail'\n"
                     "echo \"Cannot create $out: Permission denied.\"\nexit 255\n");
    }
    const LoadResult result = loadDeviceData(*m_record, hooks());
    QVERIFY(result.failed());
    QVERIFY(result.notWritten);
    QCOMPARE(result.failedChip, QStringLiteral("S0"));
    QCOMPARE(result.failedImage, QStringLiteral("fw_S0.bin"));
    QCOMPARE(int(m_record->present), 0);
    QCOMPARE(logLines(), QStringList{log});
    QCOMPARE(calls().size(), dumps);
    // The folder is left as it was.
    if (fault == "folder")
        QVERIFY(QFileInfo::exists("fw_S0.bin/inside"));
}

void TestSequences::applyStopsBeforePatchingWhenAnImageCannotBe_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("log");
    QTest::newRow("cannot be opened") << "folder" << "fopen_s rb+ error : fw_S0.bin";
    QTest::newRow("too short to patch") << "short" << "size error : fw_S0.bin";
}

void TestSequences::applyStopsBeforePatchingWhenAnImageCannotBe()
{
    QFETCH(QString, fault);
    QFETCH(QString, log);
    placeChips(2);
    g_search.type = 2;
    QVERIFY(loadDeviceData(*m_record, hooks()).dumped);
    QFile::remove("calls.txt");
    // Taken after a good load, so the comparison at the end is against an unpatched dump. The
    // fault is placed in the second image on purpose: patching image by image would have changed
    // the master before reaching it.
    const QByteArray master = readAll("fw_M.bin");
    QVERIFY(QFile::remove("fw_S0.bin"));
    if (fault == "folder")
        QVERIFY(QDir().mkdir("fw_S0.bin"));
    else
        QVERIFY(FixtureImage(3, 4096).save("fw_S0.bin"));

    setThreshold(*m_record, 22);
    const ApplyResult result = applyParameters(*m_record, hooks());
    QCOMPARE(result.outcome, ApplyResult::Outcome::PatchFailed);
    QCOMPARE(logLines(), QStringList{log});
    // Not even the master, which could be, is patched; nothing is written.
    QCOMPARE(readAll("fw_M.bin"), master);
    QCOMPARE(calls(), QStringList());
}

void TestSequences::failedUpdateIsReported()
{
    placeChips(2);
    g_search.type = 2;
    loadDeviceData(*m_record, hooks());
    QFile::remove("calls.txt");
    QFile status("exit.update");
    QVERIFY(status.open(QIODevice::WriteOnly));
    status.write("1");
    // Flushes the status to disk, where the update script reads it when it runs.
    status.close();

    setThreshold(*m_record, 18);
    const ApplyResult result = applyParameters(*m_record, hooks());
    QCOMPARE(result.outcome, ApplyResult::Outcome::WriteFailed);
    QVERIFY(!result.reachedController());
    // After a failed write the images no longer stand for what the chips hold, so the caller has
    // to load again before another change.
    QVERIFY(result.needsReload());
    QCOMPARE(calls(), QStringList{"update fw_M.bin fw_S0.bin /r /j"});
    // The log says so, with what the tool printed.
    QCOMPARE(logLines(), (QStringList{"update error : romwrite ended with status 1", "  update output"}));

    // The chips still hold 15: the next load, although the controller stays
    // present, dumps again and shows that.
    QFile::remove("calls.txt");
    const LoadResult reload = loadDeviceData(*m_record, hooks());
    QVERIFY(reload.dumped);
    QCOMPARE(calls().size(), 2);
    QCOMPARE(int(m_record->thresholdBytes[0]), 15);
}

void TestSequences::unchangedValuesAreNotWritten()
{
    placeChips(1);
    g_search.type = 1;
    loadDeviceData(*m_record, hooks());
    QFile::remove("calls.txt");
    const QByteArray before = readAll("fw_M.bin");
    // The option the chip already holds, with the threshold it holds.
    m_record->optionSets[0] = m_record->activeSet;
    selectOption(*m_record, 0);
    const ApplyResult result = applyParameters(*m_record, hooks());
    QCOMPARE(result.outcome, ApplyResult::Outcome::Unchanged);
    // Unchanged counts as reaching the controller even though no tool ran, because the chips
    // already hold these values. The images stay fresh, unlike after a write.
    QVERIFY(result.reachedController());
    QVERIFY(!result.needsReload());
    QCOMPARE(calls(), QStringList());
    QCOMPARE(readAll("fw_M.bin"), before);
    QVERIFY(m_record->imagesFresh);
}

void TestSequences::eachChangeIsWrittenOnce()
{
    // After a write the images wait for the next load: the same record
    // applied again writes nothing.
    placeChips(1);
    g_search.type = 1;
    loadDeviceData(*m_record, hooks());
    QFile::remove("calls.txt");
    setThreshold(*m_record, 25);
    QCOMPARE(applyParameters(*m_record, hooks()).outcome, ApplyResult::Outcome::Written);
    // The record is the same as in the call before; what changed is that the first write used up
    // the images. A further change needs a load in between.
    QCOMPARE(applyParameters(*m_record, hooks()).outcome, ApplyResult::Outcome::NotRun);
    QCOMPARE(calls(), QStringList{"update fw_M.bin /r /j"});
    QVERIFY(logLines().contains("apply refused : the images are not this load's dumps"));
}

// Dump commands come in the same order as the image names, with the output name last. A type
// outside the table gives an empty list, in line with the type 4 load that runs no dump.
void TestSequences::namesAndSwitchesFollowTheChipTable()
{
    QCOMPARE(imageNames(1), QStringList{"fw_M.bin"});
    QCOMPARE(imageNames(2), (QStringList{"fw_M.bin", "fw_S0.bin"}));
    QCOMPARE(imageNames(3), kImages);
    QCOMPARE(imageNames(4), QStringList());
    const QList<QStringList> type3 = dumpCommands(3);
    QCOMPARE(type3.size(), 5);
    QCOMPARE(type3.first(), QStringList{"fw_M.bin"});
    QCOMPARE(type3.last(), (QStringList{"/s8", "fw_S3.bin"}));
}

void TestSequences::installedCopiesComeFirst()
{
    // Checked before AUXEXE exists, to show the fallback to the tool folder. The same calls give
    // the AUXEXE paths once its files are there, so the choice follows what is on disk at the time
    // of the call.
    QCOMPARE(dumpToolPath(m_toolFolder), QDir(m_toolFolder).filePath("romgrab"));
    QCOMPARE(updateToolPath(m_toolFolder), QDir(m_toolFolder).filePath("romwrite"));
    QVERIFY(writeScript(m_cwd->filePath("AUXEXE/Taskdock.dll"), "aux-dump", true));
    QVERIFY(writeScript(m_cwd->filePath("AUXEXE/RomWrite.exe"), "aux-update", false));
    QCOMPARE(dumpToolPath(m_toolFolder), m_cwd->filePath("AUXEXE/Taskdock.dll"));
    QCOMPARE(updateToolPath(m_toolFolder), m_cwd->filePath("AUXEXE/RomWrite.exe"));

    placeChips(1);
    g_search.type = 1;
    loadDeviceData(*m_record, hooks());
    setThreshold(*m_record, 21);
    applyParameters(*m_record, hooks());
    // The tags in the recorded lines prove that the AUXEXE copies were really run, not just named
    // by the path functions.
    QCOMPARE(calls(), (QStringList{"aux-dump fw_M.bin", "aux-update fw_M.bin /r /j"}));
}

void TestSequences::argumentsReachToolUnchanged()
{
    // No shell between: the arguments arrive as given, nothing is run.
    const QString tool = m_cwd->filePath("echo-args");
    QFile f(tool);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Prints one bracketed line per argument, so "a b" split in two or a dropped empty argument
    // would show. A shell in between would run the touch commands and leave pwned or pwned2 in the
    // current directory.
    f.write("#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\" >> args.txt; done\n");
    f.close();
    QVERIFY(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(runTool(tool, {"a b", "; touch pwned", "$(touch pwned2)", ""}).ok());
    QCOMPARE(logLines("args.txt"), (QStringList{"[a b]", "[; touch pwned]", "[$(touch pwned2)]", "[]"}));
    QVERIFY(!QFile::exists("pwned"));
    QVERIFY(!QFile::exists("pwned2"));
}

void TestSequences::logNeverWritesThroughPlantedNames_data()
{
    QTest::addColumn<QString>("planted");
    QTest::newRow("symbolic link") << "symlink";
    QTest::newRow("hard link") << "hardlink";
    QTest::newRow("an earlier log") << "file";
}

void TestSequences::logNeverWritesThroughPlantedNames()
{
    // test.log is started anew; a link planted at its name leaves its target alone.
    QFETCH(QString, planted);
    // Ends the record made by init() before its log name is replaced; the record under test is
    // created only after the name has been planted.
    m_record.reset();
    QFile victim("victim.txt");
    QVERIFY(victim.open(QIODevice::WriteOnly));
    victim.write("precious\n");
    victim.close();
    QFile::remove("test.log");
    // A symbolic link would lead a plain open to the victim, and a hard link shares its content,
    // so emptying the file in place would destroy it too. The log has to be a new file under that
    // name. In the last row the old content must be gone from the log.
    if (planted == "symlink")
        QVERIFY(QFile::link(m_cwd->filePath("victim.txt"), "test.log"));
    else if (planted == "hardlink")
        QCOMPARE(::link("victim.txt", "test.log"), 0);
    else
        QVERIFY(QFile::copy("victim.txt", "test.log"));

    DeviceRecord record;
    record.writeLog(QStringLiteral("fopen_s rb error"));
    QCOMPARE(readAll("victim.txt"), QByteArray("precious\n"));
    QVERIFY(!QFileInfo("test.log").isSymLink());
    QCOMPARE(logLines(), QStringList{"fopen_s rb error"});
    // No temporary file is left beside it.
    QCOMPARE(QDir().entryList({".test.log*"}, QDir::Hidden | QDir::Files), QStringList());
}

// Runs the tests under a core application without a GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestSequences)
#include "tst_sequences.moc"
