// The calibration run's journal: its text, its file per controller, and
// telling a run that still goes from one that was killed.
#include "padstore/CalibrationJournal.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace padstore;

namespace {

// A complete journal owned by this very process, so its pid, start ticks and boot are real values.
// Tests change their own copy.
CalibrationJournal sample()
{
    CalibrationJournal j;
    j.started = "2026-12-16T12:00:00Z";
    j.id.type = 3;
    j.id.chips = 5;
    j.id.firmware = "291";
    j.program = "tapfit";
    j.owner = ProcessMark::self();
    // flags[1] is not set and is expected to be 0, which gives the line "flags 1 0 1" that the
    // damaged-text rows search for.
    j.flags[0] = 1;
    j.flags[2] = 1;
    j.hasCalibration = true;
    j.calibration.time = "2026-12-15T09:30:00Z";
    j.calibration.screenW = 1920;
    j.calibration.screenH = 1080;
    const double c[8] = {0.46875, 0.001, -12.5, -0.002, 0.263671875, 3.25, 1e-6, -2e-7};
    for (int i = 0; i < 8; ++i)
        j.calibration.coef[i] = c[i];
    return j;
}

} // namespace

class TestCalibrationJournal : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void refusesDamagedText_data();
    void refusesDamagedText();
    void storeKeepsOneFilePerController();
    void ownerRunningOnlyWhileTheProcessLives();
};

// Both forms of the calibration part: the full figures, and the single line "calibration none".
void TestCalibrationJournal::roundTrip_data()
{
    QTest::addColumn<bool>("withCalibration");
    QTest::newRow("calibration to return to") << true;
    QTest::newRow("none known") << false;
}

void TestCalibrationJournal::roundTrip()
{
    QFETCH(bool, withCalibration);
    CalibrationJournal j = sample();
    j.hasCalibration = withCalibration;
    std::string why;
    // format() reports failure by an empty text, with the reason in why.
    const std::string text = j.format(&why);
    QVERIFY2(!text.empty(), why.c_str());
    // rfind() with position 0 can match only at the start, so this tests that the text begins with
    // the magic line.
    QVERIFY(text.rfind("padsuite-journal 1\n", 0) == 0);
    QCOMPARE(text.find("calibration none\n") != std::string::npos, !withCalibration);

    CalibrationJournal back;
    QVERIFY2(back.parse(text, &why), why.c_str());
    QCOMPARE(back.started, j.started);
    QVERIFY(back.id == j.id);
    QCOMPARE(back.program, j.program);
    QCOMPARE(back.owner.pid, j.owner.pid);
    QCOMPARE(back.owner.startTicks, j.owner.startTicks);
    QCOMPARE(back.owner.boot, j.owner.boot);
    QCOMPARE(int(back.flags[0]), 1);
    QCOMPARE(int(back.flags[1]), 0);
    QCOMPARE(int(back.flags[2]), 1);
    QCOMPARE(back.hasCalibration, withCalibration);
    // Without a calibration in the text the fields carry no meaning, so they are compared only in
    // the other row.
    if (withCalibration) {
        QCOMPARE(back.calibration.time, j.calibration.time);
        QCOMPARE(back.calibration.screenW, 1920);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(back.calibration.coef[i], j.calibration.coef[i]); // exactly
    }
}

// The first place where "from" occurs is replaced by "to"; an empty "to" cuts the text off there.
void TestCalibrationJournal::refusesDamagedText_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("other magic") << "padsuite-journal 1" << "padsuite-journal 9";
    QTest::newRow("no pid") << "pid " << "pidx ";
    // One past the largest value a byte can hold, so it must be refused and not wrap round to 0.
    QTest::newRow("flag out of range") << "flags 1 0 1" << "flags 1 0 256";
    QTest::newRow("two flags") << "flags 1 0 1" << "flags 1 0";
    QTest::newRow("coefficient not a number") << "0.46875" << "nan";
    QTest::newRow("cut short") << "calibration " << "";
    // The firmware is part of the file name, as in calibration-3-5-291.journal, so a slash in it
    // would change the folder.
    QTest::newRow("firmware with a slash") << "firmware 291" << "firmware ../291";
}

void TestCalibrationJournal::refusesDamagedText()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    std::string text = sample().format(nullptr);
    const std::size_t at = text.find(from.toStdString());
    // Fails the row if the format has changed so that the damage no longer lands anywhere.
    QVERIFY(at != std::string::npos);
    if (to.isEmpty())
        text.erase(at);
    else
        text.replace(at, std::size_t(from.size()), to.toStdString());
    CalibrationJournal j;
    std::string why;
    QVERIFY(!j.parse(text, &why));
    QVERIFY(!why.empty());
}

void TestCalibrationJournal::storeKeepsOneFilePerController()
{
    QTemporaryDir tmp;
    JournalStore store(QFile::encodeName(tmp.path()).toStdString());
    CalibrationJournal j = sample();
    std::string why;
    QVERIFY2(store.write(j, &why), why.c_str());
    // The name is built from type, chips and firmware, which is what gives each controller one
    // file.
    QCOMPARE(QString::fromStdString(j.path), tmp.path() + "/calibration-3-5-291.journal");
    struct stat st;
    QCOMPARE(::stat(j.path.c_str(), &st), 0);
    // Read and write for the owner, nothing for anyone else.
    QCOMPARE(int(st.st_mode & 0777), 0600);

    // A second write for the same controller replaces the first.
    j.flags[1] = 1;
    QVERIFY(store.write(j, &why));
    QCOMPARE(store.list().size(), std::size_t(1));
    CalibrationJournal back;
    QVERIFY(store.read(j.id, back, &why));
    QCOMPARE(int(back.flags[1]), 1);

    // Another controller has its own file; a controller without one reads none.
    CalibrationJournal other = sample();
    other.id.type = 1;
    other.id.chips = 1;
    QVERIFY(store.write(other, &why));
    QCOMPARE(store.list().size(), std::size_t(2));
    ControllerIdentity absent{2, 2, "291"};
    // Emptied first so that the check below can tell "no journal", which returns false without a
    // message, from a read that failed.
    why.clear();
    QVERIFY(!store.read(absent, back, &why));
    QVERIFY(why.empty());

    // An identity that cannot name a file is refused, not written elsewhere.
    CalibrationJournal bad = sample();
    bad.id.firmware = "../x";
    QVERIFY(!store.write(bad, &why));

    QVERIFY(store.remove(j.id, &why));
    QVERIFY(!store.read(j.id, back, nullptr));
    // Removing what is not there counts as success, so a caller need not check first.
    QVERIFY(store.remove(j.id, &why)); // already gone
    QCOMPARE(store.list().size(), std::size_t(1));
}

void TestCalibrationJournal::ownerRunningOnlyWhileTheProcessLives()
{
    QVERIFY(ProcessMark::self().running());

    QProcess child;
    // Long enough to outlive the checks; it is killed at the end.
    child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(child.waitForStarted());
    ProcessMark m = ProcessMark::self();
    m.pid = long(child.processId());
    // Same pid, other start: a later process that got the pid.
    ProcessMark reused = m;
    // The child is alive, but m still has the start ticks of this process, so a live pid alone
    // must not count.
    QVERIFY(!reused.running());
    // The child's own mark: read its start tick through a journal's owner.
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m.pid));
        QVERIFY(stat.open(QIODevice::ReadOnly));
        const QByteArray text = stat.readAll();
        // The command name stands in parentheses and may itself hold spaces or a ")", so the split
        // starts after the last one. The list then begins with field 3 of the line, the state, and
        // index 19 is field 22, the start time in clock ticks.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        m.startTicks = fields.at(19).toULongLong();
    }
    QVERIFY(m.running());
    ProcessMark otherBoot = m;
    // Pid and start ticks still match the living child, so only the boot can make this mark fail.
    otherBoot.boot = "00000000-0000-0000-0000-000000000000";
    QVERIFY(!otherBoot.running());

    child.kill();
    // Waiting also reaps the child; until then a killed process keeps its entry under /proc.
    QVERIFY(child.waitForFinished());
    QVERIFY(!m.running());
}

QTEST_GUILESS_MAIN(TestCalibrationJournal)
#include "tst_calibrationjournal.moc"
