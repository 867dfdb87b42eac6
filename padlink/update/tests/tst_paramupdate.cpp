// The shared parameter-block update against the scripted fake library: the
// backup before the first byte, each policy's answer to a chip that does
// not take its block, the reset and the wait until the controller answers,
// and the write record left behind when the chips disagree.
#include "ConsoleCapture.h"
#include "FakePadlink.h"
#include "padlink_update/ParamUpdate.h"
#include "padlink.h"
#include "padstore/BackupStore.h"
#include "padstore/ParamBackup.h"
#include "padstore/WriteRecord.h"

#include <QtTest>

#include <memory>

namespace {

using Block = fwimage::ParamBlockBytes;
constexpr std::size_t kThresholdAt = 0x44D; // in the parameter block
constexpr std::uint16_t kSlave = 5;

Block blockOf(std::uint16_t chip)
{
    const std::vector<std::uint8_t> &mem = fakepad::fake().memory(chip);
    Block b{};
    std::copy(mem.begin() + 0xC000, mem.begin() + 0xD000, b.begin());
    return b;
}

ParamUpdatePolicy policyNamed(const QString &name)
{
    ParamUpdatePolicy p;
    p.program = name.toStdString();
    p.what = p.program + " test";
    p.maker = p.program;
    p.note = "before " + p.what;
    if (name == "padctl") {
        p.recheckUnreadable = true;
        p.rollBackHalfWritten = true;
        p.verifyAfterReset = true;
    }
    return p;
}

QString holdsText(const std::vector<ChipUpdate> &chips)
{
    QStringList out;
    for (const ChipUpdate &u : chips) {
        if (!u.holdsKnown) {
            out << "unknown";
            continue;
        }
        switch (u.holds) {
        case ChipHolds::New:
            out << (u.rolledBack ? "new (rolled back?)" : "new");
            break;
        case ChipHolds::Old:
            out << (u.rolledBack ? "old (rolled back)" : "old");
            break;
        case ChipHolds::Neither:
            out << "neither";
            break;
        case ChipHolds::Unknown:
            out << "unknown";
            break;
        }
    }
    return out.join(',');
}

} // namespace

class TestParamUpdate : public QObject
{
    Q_OBJECT

    std::string printed;
    std::vector<std::string> debugLines;
    std::unique_ptr<QTemporaryDir> state;
    std::vector<Block> current;
    std::vector<std::optional<Block>> wanted;

    ParamUpdateResult run(const ParamUpdatePolicy &policy, const ParamUpdateEvents &events = {})
    {
        const int handle = IO_OpenDevice(0);
        DeliveryPause pause(handle);
        return updateParamBlocks(pause, controllerIdentity(handle, current[0]), current, wanted, policy, events);
    }

    bool recordLeft() const
    {
        padstore::WriteRecord r;
        return padstore::WriteRecordFile::userDefault(nullptr).read(r, nullptr);
    }

private slots:
    void init()
    {
        state = std::make_unique<QTemporaryDir>();
        QVERIFY(state->isValid());
        qputenv("XDG_STATE_HOME", QFile::encodeName(state->path()));
        qunsetenv("PADLINK_EMULATOR");
        fakepad::reset();
        fakepad::fake().logReads = false;
        // A master and one slave, each with a block of its own.
        for (std::uint16_t chip : {std::uint16_t(PADLINK_CHIP_MASTER), kSlave}) {
            std::vector<std::uint8_t> &mem = fakepad::fake().memory(chip);
            for (std::size_t i = 0; i < mem.size(); ++i)
                mem[i] = std::uint8_t(i * 7 + chip);
        }
        current = {blockOf(PADLINK_CHIP_MASTER), blockOf(kSlave)};
        wanted.clear();
        for (Block b : current) {
            b[kThresholdAt] = 19;
            wanted.emplace_back(b);
        }
        captureConsole(printed, debugLines);
    }
    void cleanup()
    {
        releaseConsole();
        qunsetenv("XDG_STATE_HOME");
        state.reset();
    }

    // What each policy makes of a chip that does not take its block. The
    // slave is the one that fails; the master before it takes its block.
    void slaveFault_data()
    {
        QTest::addColumn<QString>("policy");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("holds");
        QTest::addColumn<bool>("mixed");
        QTest::addColumn<bool>("recordLeft");
        QTest::addColumn<int>("units"); // ROM-write announcements sent

        using S = ParamUpdateResult::Status;
        for (const QString policy : {"padctl", "romwrite"}) {
            const bool padctl = policy == "padctl";
            auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(policy + ", " + name)) << policy << QString(name);
            };
            row("none") << int(S::Done) << "new,new" << false << false << 2;
            // Every block of the unit refused: nine attempts, the old block stays.
            row("refused") << int(S::WriteFailed) << "new,old" << true << true << 10;
            // The write reports a failure, yet the new block is there whole.
            row("not ready") << (padctl ? int(S::Done) : int(S::WriteFailed)) << "new,new" << false << false << 10;
            // Left half-written: padctl writes the old block back.
            row("torn") << int(S::WriteFailed) << (padctl ? "new,old (rolled back)" : "new,neither") << true << true
                        << (padctl ? 11 : 10);
            // The read-back fails once: padctl looks again and finds the new block.
            row("unreadable") << (padctl ? int(S::Done) : int(S::WriteFailed)) << (padctl ? "new,new" : "new,unknown")
                              << !padctl << !padctl << 2;
        }
    }
    void slaveFault()
    {
        QFETCH(QString, policy);
        QFETCH(QString, fault);
        QFETCH(int, status);
        QFETCH(QString, holds);
        QFETCH(bool, mixed);
        QFETCH(bool, recordLeft);
        QFETCH(int, units);

        fakepad::Fake &f = fakepad::fake();
        auto onSlave = [&f] { return f.chip == kSlave; };
        auto once = std::make_shared<bool>(false);
        if (fault == "refused") {
            f.dataHook = [onSlave](std::uint16_t, std::uint8_t) { return onSlave() ? 3 : 0; };
        } else if (fault == "not ready") {
            f.waitReadyHook = [onSlave] { return onSlave() ? PADLINK_E_NO_ANSWER : 0; };
        } else if (fault == "torn") {
            // Every unit of the new block lands torn and fails; the old
            // block goes back whole.
            f.finishHook = [&f, onSlave] {
                if (!onSlave() || f.staged.size() <= kThresholdAt || f.staged[kThresholdAt] != 19)
                    return 0;
                std::vector<std::uint8_t> &mem = f.memory(kSlave);
                std::copy(f.staged.begin(), f.staged.begin() + 100, mem.begin() + 0xC000);
                mem[0xC000 + kThresholdAt] = 0xEE;
                return -20;
            };
        } else if (fault == "unreadable") {
            f.finishHook = [&f, onSlave, once] {
                if (onSlave() && !*once) {
                    *once = true;
                    f.failReads = 3; // the read-back's three tries
                }
                return 0;
            };
        }

        const ParamUpdateResult r = run(policyNamed(policy));
        QCOMPARE(int(r.status), status);
        QCOMPARE(holdsText(r.chips), holds);
        QCOMPARE(r.mixed, mixed);
        QCOMPARE(this->recordLeft(), recordLeft);
        QCOMPARE(f.count("Info"), units);
        QCOMPARE(r.reset, ParamUpdateResult::Reset::Done);
        QCOMPARE(f.count("Reset"), 1);
        QCOMPARE(f.count("ReportToOS 7 1 0"), policy == "padctl" ? 2 : 1);
        QCOMPARE(f.openHandles, 0);
        QVERIFY(r.resumeOk);
        if (r.status != ParamUpdateResult::Status::Done)
            QVERIFY(!r.backupPath.empty());
    }

    // No backup, no write: the copy is in the store, reads back as the
    // chips' blocks, and the write record names it, before the first
    // announcement of a ROM write.
    void backupBeforeTheFirstByte()
    {
        fakepad::Fake &f = fakepad::fake();
        auto checked = std::make_shared<int>(0);
        std::string announced;
        f.infoHook = [&, checked](std::uint32_t, std::uint16_t, std::uint8_t) {
            if ((*checked)++ > 0)
                return 0;
            QStringList backups;
            for (const std::string &p : padstore::BackupStore::userDefault(nullptr).list())
                backups << QString::fromStdString(p);
            [&] {
                QCOMPARE(backups.size(), 1);
                QCOMPARE(backups[0].toStdString(), announced);
                padstore::ParamBackup b;
                QVERIFY(padstore::readBackupFile(announced, b, nullptr));
                QCOMPARE(b.blocks.size(), std::size_t(2));
                QCOMPARE(b.blocks[0].chip, std::string("M"));
                QVERIFY(std::equal(current[0].begin(), current[0].end(), b.blocks[0].bytes.begin()));
                QVERIFY(std::equal(current[1].begin(), current[1].end(), b.blocks[1].bytes.begin()));
                QCOMPARE(b.maker, std::string("romwrite"));
                QCOMPARE(b.id, (padstore::ControllerIdentity{2, 2, b.id.firmware}));
                padstore::WriteRecord rec;
                QVERIFY(padstore::WriteRecordFile::userDefault(nullptr).read(rec, nullptr));
                QCOMPARE(rec.backup, announced);
                QCOMPARE(rec.what, std::string("romwrite test"));
            }();
            return 0;
        };
        ParamUpdateEvents events;
        events.backupSaved = [&announced](const std::string &path) { announced = path; };
        const ParamUpdateResult r = run(policyNamed("romwrite"), events);
        QCOMPARE(*checked, 2);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(r.status, ParamUpdateResult::Status::Done);
        QVERIFY(r.backupAnnounced);
        QCOMPARE(r.backupPath, announced);
        QVERIFY(!recordLeft());
    }

    // A backup that cannot be kept stops the update before the controller
    // is written; without a backup asked for (a recovery), it goes on.
    void noBackupNoWrite_data()
    {
        QTest::addColumn<bool>("keepBackup");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("units");
        QTest::newRow("backup asked for") << true << int(ParamUpdateResult::Status::BackupFailed) << 0;
        QTest::newRow("recovery without one") << false << int(ParamUpdateResult::Status::Done) << 2;
    }
    void noBackupNoWrite()
    {
        QFETCH(bool, keepBackup);
        QFETCH(int, status);
        QFETCH(int, units);
        // A file where the state folder should be.
        QFile blocker(state->filePath("padsuite"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ParamUpdatePolicy p = policyNamed("padctl");
        p.keepBackup = keepBackup;
        const ParamUpdateResult r = run(p);
        QCOMPARE(int(r.status), status);
        QCOMPARE(fakepad::fake().count("Info"), units);
        QCOMPARE(fakepad::fake().count("Reset"), units ? 1 : 0);
        QCOMPARE(r.backupPath.empty(), true);
        QCOMPARE(fakepad::fake().count("ReportToOS 7 1 0") >= 1, true);
        QCOMPARE(fakepad::fake().openHandles, 0);
        if (!keepBackup)
            QCOMPARE(blockOf(kSlave)[kThresholdAt], std::uint8_t(19));
        else
            QCOMPARE(blockOf(kSlave), current[1]);
    }

    // After the reset: the old handle must stop answering and a new one
    // answer a read, each within its bound, or the result says why.
    void afterTheReset_data()
    {
        QTest::addColumn<QString>("policy");
        QTest::addColumn<int>("resetAnswer");
        QTest::addColumn<bool>("drops");
        QTest::addColumn<int>("absentOpens"); // opens that find no controller
        QTest::addColumn<int>("reset");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("failure");
        using R = ParamUpdateResult::Reset;
        using S = ParamUpdateResult::Status;
        for (const QString policy : {"padctl", "romwrite"}) {
            const QString p = policy + ", ";
            QTest::newRow(qPrintable(p + "back at once")) << policy << 0 << true << 0 << int(R::Done) << int(S::Done)
                                                         << QString();
            QTest::newRow(qPrintable(p + "back after 1 s"))
                << policy << 0 << true << 50 << int(R::Done) << int(S::Done) << QString();
            QTest::newRow(qPrintable(p + "answer lost, dropped off"))
                << policy << int(PADLINK_E_NO_ANSWER) << true << 3 << int(R::AnswerLost) << int(S::Done) << QString();
            // It never left: nothing to wait for.
            QTest::newRow(qPrintable(p + "reset not taken"))
                << policy << int(PADLINK_E_NO_ANSWER) << false << 0 << int(R::NotTaken) << int(S::Done) << QString();
            QTest::newRow(qPrintable(p + "never back"))
                << policy << 0 << true << 100000 << int(R::Done) << int(S::NotBack)
                << "the controller did not come back after its reset";
        }
    }
    void afterTheReset()
    {
        QFETCH(QString, policy);
        QFETCH(int, resetAnswer);
        QFETCH(bool, drops);
        QFETCH(int, absentOpens);
        QFETCH(int, reset);
        QFETCH(int, status);
        QFETCH(QString, failure);
        fakepad::Fake &f = fakepad::fake();
        f.resetResult = resetAnswer;
        f.resetDrops = drops;
        auto opens = std::make_shared<int>(0);
        f.openHook = [opens, absentOpens, &f] {
            if (f.count("Reset") == 0)
                return 7;
            return (*opens)++ < absentOpens ? -1 : 7;
        };
        const ParamUpdateResult r = run(policyNamed(policy));
        QCOMPARE(int(r.reset), reset);
        QCOMPARE(int(r.status), status);
        QCOMPARE(QString::fromStdString(r.failure), failure);
        QCOMPARE(r.back, status != int(ParamUpdateResult::Status::NotBack));
        QCOMPARE(f.count("Sleep 3000"), 0);
        // The waits are bounded: 2 s for the old handle to die, 30 s for a
        // new one to answer, in polls of 20 ms.
        int polls = 0;
        for (const std::string &l : f.log)
            polls += l == "Sleep 20";
        QVERIFY2(polls <= 100 + 1500, qPrintable(QString::number(polls)));
        if (!drops)
            QCOMPARE(polls, 100);
        else
            QCOMPARE(polls, std::min(absentOpens, 1500));
        QCOMPARE(f.openHandles, 0);
        QCOMPARE(recordLeft(), policy == "padctl" && status == int(ParamUpdateResult::Status::NotBack));
    }

    // The writes the controller receives are the same for either policy:
    // each changed chip's block in one unit, nothing more.
    void bytesSent_data()
    {
        QTest::addColumn<QString>("policy");
        QTest::newRow("padctl") << "padctl";
        QTest::newRow("romwrite") << "romwrite";
    }
    void bytesSent()
    {
        QFETCH(QString, policy);
        fakepad::Fake &f = fakepad::fake();
        wanted[0] = current[0]; // the master keeps its block
        f.logReads = false;
        const ParamUpdateResult r = run(policyNamed(policy));
        QCOMPARE(r.status, ParamUpdateResult::Status::Done);
        QStringList writes;
        for (const std::string &l : f.log)
            if (l.rfind("Info", 0) == 0 || l.rfind("Finish", 0) == 0 || l.rfind("SetChip", 0) == 0)
                writes << QString::fromStdString(l);
        // Selected, written in one unit of 79 blocks, read back, master again.
        QCOMPARE(writes.mid(0, 4), (QStringList{"SetChip 5", "Info 7 C000 79 1", "Finish 7", "SetChip 65535"}));
        QCOMPARE(f.count("Data"), 79);
        QCOMPARE(blockOf(kSlave), *wanted[1]);
        QCOMPARE(blockOf(PADLINK_CHIP_MASTER), current[0]);
        QCOMPARE(r.chips[0].skipped, ChipUpdate::Skipped::Unchanged);
        QCOMPARE(r.chips[1].skipped, ChipUpdate::Skipped::No);
    }

    // A stop asked for lets the chip in hand finish and skips the reset.
    void stopFinishesTheChipInHand()
    {
        auto stop = std::make_shared<bool>(false);
        fakepad::fake().finishHook = [stop] {
            *stop = true;
            return 0;
        };
        ParamUpdatePolicy p = policyNamed("romwrite");
        p.stopRequested = [stop] { return *stop; };
        std::vector<ChipUpdate::Skipped> seen;
        ParamUpdateEvents events;
        events.chipDone = [&seen](const ChipUpdate &u) { seen.push_back(u.skipped); };
        const ParamUpdateResult r = run(p, events);
        QVERIFY(r.stopped);
        QVERIFY(r.mixed);
        QCOMPARE(r.status, ParamUpdateResult::Status::WriteFailed);
        QCOMPARE(r.reset, ParamUpdateResult::Reset::Stopped);
        QCOMPARE(seen, (std::vector<ChipUpdate::Skipped>{ChipUpdate::Skipped::No, ChipUpdate::Skipped::Stopped}));
        QCOMPARE(fakepad::fake().count("Reset"), 0);
        QCOMPARE(holdsText(r.chips), QString("new,old"));
        QVERIFY(recordLeft());
    }

    // Nothing differs: nothing is saved, written or reset.
    void nothingToDo()
    {
        wanted = {current[0], std::nullopt};
        const ParamUpdateResult r = run(policyNamed("padctl"));
        QCOMPARE(r.status, ParamUpdateResult::Status::NothingToDo);
        QVERIFY(r.backupPath.empty());
        QCOMPARE(fakepad::fake().count("Info"), 0);
        QCOMPARE(fakepad::fake().count("Reset"), 0);
        QCOMPARE(fakepad::fake().openHandles, 0);
        QVERIFY(padstore::BackupStore::userDefault(nullptr).list().empty());
    }
};

QTEST_GUILESS_MAIN(TestParamUpdate)
#include "tst_paramupdate.moc"
