// The load and apply sequences end to end: the real search, romgrab and
// romwrite against an emulated controller of each product type. After an
// apply every chip is dumped anew and compared byte for byte, and padctl's
// change of the same setting writes the same blocks.
#include "touchtune_discovery/ControllerFinder.h"
#include "touchtune_core/DeviceRecord.h"
#include "touchtune_discovery/DiscoveryBackend.h"
#include "touchtune_core/DeviceSequences.h"
#include "fwimage/ImageLayout.h"
#include "touchtune_core/ImageOperations.h"
#include "PadsimFixture.h"
#include "ProcessRunnerQt.h"
#include "fwimage/ParamBlock.h"
#include "TestSupport.h"
#include "padstore/ParamBackup.h"
#include "padstore/WriteRecord.h"

#include <QtTest>


#include <map>
#include <memory>

using namespace fwimage;
using namespace touchtune;

namespace {

const QStringList kImages{"fw_M.bin", "fw_S0.bin", "fw_S1.bin", "fw_S2.bin", "fw_S3.bin"};
const QStringList kChips{"M", "S0", "S1", "S2", "S3"};

void noSleep(int) {}

QString binDir()
{
    return qEnvironmentVariable("PAD_BIN_DIR");
}

// Dumps one chip with romgrab into `out`, once the controller is back from
// the reset the update tool ended with.
bool dumpChip(const PadsimFixture &sim, int chip, const QString &out)
{
    const bool back = PadsimFixture::waitFor([&] {
        const QMap<QString, QString> s = sim.status();
        return s.value("resets").toLongLong() >= 1 && s.value("resetting") == "no" && s.value("plugged") == "yes";
    }, 60000);
    if (!back)
        return false;
    QStringList args;
    if (chip > 0)
        args << QStringLiteral("/s%1").arg(chip + 4);
    args << out;
    const padtest::RunResult r = padtest::runProcess(padtest::qtCommand(binDir() + "/romgrab", args), 60000);
    return r.ok() && QFileInfo(out).size() == qint64(kImageSize);
}

// Runs padctl on the exported emulator; its exit status, -100 when it did
// not end.
int runPadctl(const QStringList &args, std::string *output)
{
    padtest::Command command = padtest::qtCommand(binDir() + "/padctl", args);
    command.mergeErrors = true;
    const padtest::RunResult r = padtest::runProcess(command, 120000);
    *output = r.output;
    return r.finished && !r.crashed ? r.exitCode : -100;
}

} // namespace

class TestPadsimSequences : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadReadsEveryChip_data();
    void loadReadsEveryChip();
    void applyChangesOnlyTheParameters_data();
    void applyChangesOnlyTheParameters();
    void failingReadsLeaveNothingToWrite();
    void refusedWriteIsReportedAndDumpedAgain();
    void loadReportsChipsLeftApart();
    void padctlWritesWhatTheApplyWrites_data();
    void padctlWritesWhatTheApplyWrites();

private:
    bool startController(int type);
    QList<QByteArray> blocks() const;
    QString writeBackup(const QString &name, const QList<QByteArray> &blocks) const;
    SequenceHooks hooks() const;

    std::unique_ptr<TempCurrentDir> m_cwd;
    std::unique_ptr<PadsimFixture> m_padsim;
    std::unique_ptr<DeviceRecord> m_record;
};

void TestPadsimSequences::initTestCase()
{
    QVERIFY2(QFileInfo(binDir() + "/romgrab").isExecutable(), "romgrab is not built");
    QVERIFY2(QFileInfo(binDir() + "/romwrite").isExecutable(), "romwrite is not built");
    QVERIFY2(QFileInfo(PadsimFixture::padsimBinary()).isExecutable(), "padsim is not built");
}

void TestPadsimSequences::init()
{
    m_cwd = std::make_unique<TempCurrentDir>();
    QVERIFY(m_cwd->isValid());
    m_record = std::make_unique<DeviceRecord>();
}

void TestPadsimSequences::cleanup()
{
    m_record.reset();
    if (m_padsim)
        m_padsim->stop();
    m_padsim.reset();
    m_cwd.reset();
}

bool TestPadsimSequences::startController(int type)
{
    m_padsim = std::make_unique<PadsimFixture>();
    PadsimFixture::Options options;
    options.type = type;
    if (!m_padsim->start(options))
        return false;
    m_padsim->exportToThisProcess();   // the search and the tools find it here
    return true;
}

SequenceHooks TestPadsimSequences::hooks() const
{
    SequenceHooks h;
    h.sleepMs = noSleep;
    // The emulator the test exported when the search runs.
    h.findController = [](std::uint16_t usagePage, std::uint16_t usage, std::atomic<int> &type) {
        return findController(DiscoveryBackend::fromEnvironment(), usagePage, usage, type);
    };
    h.toolFolder = binDir();
    return h;
}

void TestPadsimSequences::loadReadsEveryChip_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("chips");
    QTest::newRow("type 1") << 1 << 1;
    QTest::newRow("type 2") << 2 << 2;
    QTest::newRow("type 3") << 3 << 5;
}

void TestPadsimSequences::loadReadsEveryChip()
{
    QFETCH(int, type);
    QFETCH(int, chips);
    QVERIFY2(startController(type), qPrintable(m_padsim->log()));
    loadDeviceData(*m_record, hooks());

    QCOMPARE(m_record->type.load(), type);
    QCOMPARE(int(m_record->present), 1);
    for (int chip = 0; chip < 5; ++chip)
        QCOMPARE(QFileInfo(kImages[chip]).size(), chip < chips ? qint64(kImageSize) : 0);
    QCOMPARE(logLines(), QStringList());

    // The record describes the master image as dumped.
    const QByteArray master = readAll("fw_M.bin");
    ImageFields f;
    QVERIFY(parseImageFields(reinterpret_cast<const std::uint8_t *>(master.constData()),
                             std::size_t(master.size()), f));
    QCOMPARE(m_record->thresholdBytes, f.thresholdBytes);
    QCOMPARE(int(m_record->txCount), int(f.txCount));
    QCOMPARE(int(m_record->firmwareVersion), int(f.firmwareVersion));
    QVERIFY(m_record->thresholdBytes[0] != 0);
    QCOMPARE(m_record->optionValid, (std::array<std::uint8_t, 3>{1, 1, 1}));
    QCOMPARE(int(m_record->activeSet.value8Master), int(quint8(master[int(kValue8)])));
    if (type >= 2) {
        const QByteArray slave = readAll("fw_S0.bin");
        QCOMPARE(int(m_record->activeSet.value8Slave), int(quint8(slave[int(kValue8)])));
        QCOMPARE(int(m_record->activeSet.value9Slave), int(quint8(slave[int(kValue9)])));
    }
}

void TestPadsimSequences::applyChangesOnlyTheParameters_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("chips");
    QTest::addColumn<int>("threshold");   // 0: keep
    QTest::addColumn<int>("option");      // -1: keep
    const int chipsOf[] = {0, 1, 2, 5};
    for (int type = 1; type <= 3; ++type) {
        QTest::addRow("type %d, threshold", type) << type << chipsOf[type] << 22 << -1;
        QTest::addRow("type %d, option 3", type) << type << chipsOf[type] << 0 << 2;
    }
    QTest::newRow("type 3, threshold and option 2") << 3 << 5 << 12 << 1;
}

void TestPadsimSequences::applyChangesOnlyTheParameters()
{
    QFETCH(int, type);
    QFETCH(int, chips);
    QFETCH(int, threshold);
    QFETCH(int, option);
    QVERIFY2(startController(type), qPrintable(m_padsim->log()));
    loadDeviceData(*m_record, hooks());
    QCOMPARE(int(m_record->present), 1);

    std::vector<QByteArray> before;
    for (int chip = 0; chip < chips; ++chip)
        before.push_back(readAll(kImages[chip]));

    if (threshold) {
        QVERIFY(m_record->thresholdBytes[0] != threshold);
        setThreshold(*m_record, std::uint8_t(threshold));
    }
    if (option >= 0) {
        QVERIFY(m_record->optionValid[option]);
        QVERIFY(m_record->optionSets[option] != m_record->activeSet);
        selectOption(*m_record, option);
    }
    const ThresholdBytes wantThreshold = m_record->thresholdBytes;
    const OptionSet wantSet = m_record->activeSet;
    applyParameters(*m_record, hooks());
    // The one log line: where romwrite kept the chips' blocks before writing.
    const QStringList log = logLines();
    QCOMPARE(log.size(), 1);
    QVERIFY2(log[0].startsWith("backup : "), qPrintable(log[0]));
    const QString backup = log[0].mid(9);
    QVERIFY(QFileInfo(backup).isFile());
    // Taken by romwrite, for touchtune.
    QVERIFY(readAll(backup).contains("\nmaker touchtune\n"));
    QCOMPARE(m_record->thresholdBytes, wantThreshold);   // read back from the patched master

    QDir().mkpath("check");
    for (int chip = 0; chip < chips; ++chip) {
        const QString out = "check/" + kImages[chip];
        QVERIFY2(dumpChip(*m_padsim, chip, out), qPrintable(m_padsim->log()));
        const QByteArray now = readAll(out);
        const bool master = chip == 0;

        std::map<quint32, int> expected;
        for (int i = 0; i < 5; ++i)
            expected[kThresholdOffsets[i]] = wantThreshold[i];
        expected[kValue12] = wantSet.value12 >> 8;
        expected[kValue12 + 1] = wantSet.value12 & 0xFF;
        expected[kValue3] = wantSet.value3;
        expected[kValue4] = wantSet.value4;
        expected[kValue5] = wantSet.value5;
        expected[kValue6] = wantSet.value6 >> 8;
        expected[kValue6 + 1] = wantSet.value6 & 0xFF;
        expected[kValue7] = wantSet.value7;
        expected[kValue10] = wantSet.value10;
        expected[kValue8] = master ? wantSet.value8Master : wantSet.value8Slave;
        expected[kValue9] = master ? wantSet.value9Master : wantSet.value9Slave;

        QCOMPARE(now.size(), before[chip].size());
        for (int i = 0; i < now.size(); ++i) {
            const auto it = expected.find(quint32(i));
            const int want = it == expected.end() ? quint8(before[chip][i]) : it->second;
            if (quint8(now[i]) != want)
                QFAIL(qPrintable(QString("chip %1 byte 0x%2 is 0x%3, expected 0x%4")
                                     .arg(chip).arg(i, 0, 16).arg(quint8(now[i]), 0, 16).arg(want, 0, 16)));
        }
        if (option >= 0 && !master) {
            // The slaves get the slave bytes of the chosen option, not the master's.
            QCOMPARE(int(quint8(now[int(kValue8)])), int(m_record->optionSets[option].value8Slave));
        }
    }

    // That backup undoes the apply: padctl restore puts every chip back.
    padtest::Command restore = padtest::qtCommand(binDir() + "/padctl", {"restore", backup});
    restore.mergeErrors = true;
    const padtest::RunResult restored = padtest::runProcess(restore, 120000);
    QVERIFY(restored.finished);
    QVERIFY2(restored.exitCode == 0, restored.output.c_str());
    const QStringList names{"M", "S0", "S1", "S2", "S3"};
    for (int chip = 0; chip < chips; ++chip)
        QCOMPARE(m_padsim->peek(names[chip], 0xC000, 4096), before[chip].mid(0xC000, 4096));
}

void TestPadsimSequences::failingReadsLeaveNothingToWrite()
{
    // Another panel's images in the working folder and every read failing:
    // the load reports the master, and those images are never written.
    QVERIFY2(startController(3), qPrintable(m_padsim->log()));
    FixtureImage other(77);
    for (quint32 at : kThresholdOffsets)
        other.u8(at, 48);
    for (const QString &name : kImages)
        QVERIFY(other.save(name));
    const QByteArray held = m_padsim->peek("S1", 0xC000, 4096);
    QCOMPARE(m_padsim->ctl({"fault", "read-fail", "15"}), QString());

    const LoadResult result = loadDeviceData(*m_record, hooks());
    QVERIFY(result.found);
    QCOMPARE(result.failedChip, QStringLiteral("M"));
    QCOMPARE(int(m_record->present), 0);
    QVERIFY(!QFile::exists("fw_M.bin"));
    // Nor do the other panel's slave images stay to pass for this one's.
    for (const QString &name : kImages)
        QVERIFY2(!QFile::exists(name), qPrintable(name));
    QVERIFY(m_record->thresholdBytes[0] != 48);
    QVERIFY(logLines().contains("dump error : fw_M.bin (romgrab ended with status 255)"));

    setThreshold(*m_record, 30);
    QCOMPARE(applyParameters(*m_record, hooks()).outcome, ApplyResult::Outcome::NotRun);
    QCOMPARE(m_padsim->counter("commits"), 0);
    QCOMPARE(m_padsim->peek("S1", 0xC000, 4096), held);
}

void TestPadsimSequences::refusedWriteIsReportedAndDumpedAgain()
{
    QVERIFY2(startController(2), qPrintable(m_padsim->log()));
    QVERIFY(!loadDeviceData(*m_record, hooks()).failed());
    const int start = m_record->thresholdBytes[0];
    QCOMPARE(m_padsim->ctl({"fault", "info-refuse", "10"}), QString());
    setThreshold(*m_record, std::uint8_t(start + 1));
    const ApplyResult result = applyParameters(*m_record, hooks());
    QCOMPARE(result.outcome, ApplyResult::Outcome::WriteFailed);
    QVERIFY(logLines().filter("update error : romwrite ended with status").size() == 1);
    QCOMPARE(int(quint8(m_padsim->peek("M", int(kThresholdOffsets[0]), 1).at(0))), start);

    // Still present, but the next load dumps again and shows the chips' value.
    QCOMPARE(m_padsim->ctl({"fault", "clear"}), QString());
    const LoadResult reload = loadDeviceData(*m_record, hooks());
    QVERIFY(reload.dumped);
    QCOMPARE(int(m_record->thresholdBytes[0]), start);
}

// Chips left holding different values by a write that did not finish: the
// load says so, with the backup and the command that undoes it.
void TestPadsimSequences::loadReportsChipsLeftApart()
{
    QVERIFY2(startController(3), qPrintable(m_padsim->log()));
    QTemporaryDir state;
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    const LoadResult clean = loadDeviceData(*m_record, hooks());
    QVERIFY(!clean.failed());
    QVERIFY2(clean.chipsWarning.isEmpty(), qPrintable(clean.chipsWarning));

    // The master alone takes threshold 20, as a run stopped after its
    // first chip leaves it, and that run's record stays behind.
    QFile master("fw_M.bin");
    QVERIFY(master.open(QIODevice::ReadWrite));
    QVERIFY(master.seek(kThresholdOffsets[0]));
    master.write(QByteArray(1, char(20)));
    master.close();
    const padtest::RunResult w =
        padtest::runProcess(padtest::qtCommand(binDir() + "/romwrite", {"fw_M.bin", "/r", "/j"}), 120000);
    QVERIFY2(w.ok(), w.output.c_str());
    padstore::WriteRecord rec;
    rec.program = "padctl";
    rec.what = "padctl threshold 20";
    rec.backup = "/backups/before.padbak";
    std::string why;
    QVERIFY2(padstore::WriteRecordFile::userDefault(&why).begin(rec, &why), why.c_str());

    m_record->imagesFresh = false;
    const LoadResult apart = loadDeviceData(*m_record, hooks());
    qputenv("XDG_STATE_HOME", savedState);
    QVERIFY(apart.dumped);
    for (const char *text : {"disagree (threshold M=20 S0=", "did not finish (padctl threshold 20)",
                             "padctl restore /backups/before.padbak"})
        QVERIFY2(apart.chipsWarning.contains(QLatin1String(text)), qPrintable(apart.chipsWarning));
}

QList<QByteArray> TestPadsimSequences::blocks() const
{
    QList<QByteArray> out;
    for (const QString &chip : kChips)
        out << m_padsim->peek(chip, 0xC000, 4096);
    return out;
}

// A type 3 controller's backup holding `blocks`, as padctl backup writes one.
QString TestPadsimSequences::writeBackup(const QString &name, const QList<QByteArray> &blocks) const
{
    padstore::ParamBackup b;
    b.time = "2026-12-16T12:00:00Z";
    b.id = padstore::ControllerIdentity{3, blocks.size(), "291"};
    for (int i = 0; i < blocks.size(); ++i)
        b.blocks.push_back(padstore::ChipBlock{kChips[i].toStdString(), {blocks[i].begin(), blocks[i].end()}});
    const QString path = QDir::current().absoluteFilePath(name);
    std::string error;
    if (!padstore::writeBackupFile(path.toStdString(), b, true, &error))
        qWarning("%s", error.c_str());
    return path;
}

void TestPadsimSequences::padctlWritesWhatTheApplyWrites_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("value");
    QTest::newRow("threshold 22") << "threshold" << 22;
    QTest::newRow("threshold 6") << "threshold" << 6;
    QTest::newRow("threshold 30") << "threshold" << 30;
    QTest::newRow("option 2") << "option" << 2;
    QTest::newRow("option 3") << "option" << 3;
}

void TestPadsimSequences::padctlWritesWhatTheApplyWrites()
{
    QFETCH(QString, setting);
    QFETCH(int, value);
    QVERIFY2(startController(3), qPrintable(m_padsim->log()));
    // The chips differ from one another where the apply's rules show: the
    // slaves' active sets, chip bytes, thresholds and records. S2's option
    // record is not a field the suite writes: forced.
    QList<QByteArray> seeded = blocks();
    seeded[1][0x407] = char(0x44);          // S0 active value3
    seeded[2][0x400] = char(0x77);          // S1 chip byte value8
    seeded[2][0x44D] = char(9);             // S1 threshold
    seeded[3][0xF80 + 3] = char(0x99);      // S2 option record 2
    seeded[4][0x208] = char(0x12);          // S3 value12
    seeded[0][0x24F] = char(0x5A);          // master calibration block
    const QString seed = writeBackup("seed.padbak", seeded);
    std::string output;
    QVERIFY2(runPadctl({"restore", seed, "--force"}, &output) == 0, output.c_str());
    QCOMPARE(blocks(), seeded);

    // touchtune's load and apply.
    loadDeviceData(*m_record, hooks());
    QCOMPARE(int(m_record->present), 1);
    if (setting == "threshold")
        setThreshold(*m_record, std::uint8_t(value));
    else
        selectOption(*m_record, value - 1);
    applyParameters(*m_record, hooks());
    const QList<QByteArray> expected = blocks();
    QVERIFY(expected != seeded);

    // The seeded chips again, then padctl's change of the same setting.
    QVERIFY2(runPadctl({"restore", seed, "--force"}, &output) == 0, output.c_str());
    QCOMPARE(blocks(), seeded);
    QVERIFY2(runPadctl({setting, QString::number(value)}, &output) == 0, output.c_str());
    const QList<QByteArray> after = blocks();
    for (int i = 0; i < kChips.size(); ++i)
        QVERIFY2(after[i] == expected[i], qPrintable(kChips[i] + " differs from touchtune's apply"));
}

QTEST_GUILESS_MAIN(TestPadsimSequences)
#include "tst_padsim_sequences.moc"
