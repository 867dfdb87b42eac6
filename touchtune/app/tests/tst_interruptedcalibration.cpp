// touchtune's start puts back what a killed calibration run left, through
// padctl, and the settings window shows the line it said.
#include "PadsimFixture.h"
#include "padstore/CalibrationJournal.h"
#include "touchtune_app/InterruptedCalibration.h"
#include "touchtune_app/MainDialog.h"
#include "touchtune_core/DeviceRecord.h"

#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Plants the journal of a calibration run whose process has ended, lets the start-up repair act on
// it through padctl, and checks the emulator's calibration, the returned sentence and the emptied
// store. The second test passes such a sentence to the settings window as its notice and checks
// that the window grows to show it. The state folder and the emulator are chosen through
// environment variables, so both must be set before the store is opened or a tool is run.
class TestInterruptedCalibration : public QObject
{
    Q_OBJECT

private slots:
    void journalOfAnEndedRunIsPutBack();
    void noticeShownUnderTheTabs();
};

void TestInterruptedCalibration::journalOfAnEndedRunIsPutBack()
{
    QTemporaryDir state;
    // Gives the journal store a folder of its own; a journal of the user's would otherwise be
    // found, and repaired, by this test.
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    PadsimFixture sim;
    QVERIFY2(sim.start(), "padsim did not start");
    sim.exportToThisProcess();
    // Nothing left: nothing run, nothing said.
    QVERIFY(!touchtune::interruptedCalibrationLeft());
    // An empty text means that there was nothing to repair.
    QCOMPARE(touchtune::repairInterruptedCalibration(PadsimFixture::binDir()), QString());

    // The controller's identity as padctl reads it.
    QProcess info;
    info.setProcessEnvironment(sim.environment());
    info.start(PadsimFixture::binDir() + "/padctl", {"--json", "info"});
    QVERIFY(info.waitForFinished(30000));
    const QByteArray json = info.readAllStandardOutput();
    // The journal must carry this controller's own firmware text, so it is taken from padctl's
    // answer rather than written down here.
    const QRegularExpressionMatch fw = QRegularExpression("\"firmware\":\"(\\w+)\"").match(QString::fromLatin1(json));
    QVERIFY2(fw.hasMatch(), json.constData());

    // A run that ended (its process is gone) with the neutral calibration in.
    QVERIFY(sim.ctl({"calibration"}) != "1 0 0 0 1 0 0 0\n2");
    // A real child that has been waited for gives a process id that was valid and is no longer
    // running.
    QProcess gone;
    gone.start("true", QStringList());
    QVERIFY(gone.waitForStarted());
    const qint64 gonePid = gone.processId();
    QVERIFY(gone.waitForFinished());
    std::string why;
    padstore::JournalStore store = padstore::JournalStore::userDefault(&why);
    padstore::CalibrationJournal j;
    j.started = "2026-12-16T12:00:00Z";
    j.id.type = 1;
    j.id.chips = 1;
    j.id.firmware = fw.captured(1).toStdString();
    j.program = "tapfit";
    // Starts from this process's own mark and then replaces the pid, so the journal names an owner
    // that has ended.
    j.owner = padstore::ProcessMark::self();
    j.owner.pid = long(gonePid);
    j.hasCalibration = true;
    j.calibration.time = "2026-12-15T09:30:00Z";
    j.calibration.screenW = 1920;
    j.calibration.screenH = 1080;
    // The first coefficient, 1.02, reads back from the emulator as a text beginning with 1.0199,
    // hence the prefix compared below.
    const double c[8] = {1.02, 0.01, 5, -0.02, 0.98, 7.25, 0, 0};
    std::copy(c, c + 8, j.calibration.coef);
    QVERIFY2(store.write(j, &why), why.c_str());
    QVERIFY(touchtune::interruptedCalibrationLeft());

    const QString said = touchtune::repairInterruptedCalibration(PadsimFixture::binDir());
    QVERIFY2(said.contains("left neutral by an interrupted calibration at 2026-12-16T12:00:00Z")
                 && said.contains("the controller holds the restored calibration of 2026-12-15T09:30:00Z"),
             qPrintable(said));
    // The flags' reset may still be under way.
    QVERIFY(PadsimFixture::waitFor([&] { return sim.ctl({"calibration"}).startsWith("1.0199"); }));
    QVERIFY(store.list().empty());
    QVERIFY(!touchtune::interruptedCalibrationLeft());
}

void TestInterruptedCalibration::noticeShownUnderTheTabs()
{
    DeviceRecord &record = DeviceRecord::instance();
    touchtune::DialogContext plain;
    int plainHeight = 0;
    {
        // Built without a notice to get the height to compare with; the block destroys it before
        // the second window is made.
        touchtune::MainDialog d(record, plain);
        plainHeight = d.height();
        QVERIFY(!d.findChild<QLabel *>("labelNotice"));
    }
    touchtune::DialogContext context;
    context.notice = "the controller was left neutral by an interrupted calibration at 2026-12-16T12:00:00Z; "
                     "the controller holds the restored calibration of 2026-12-15T09:30:00Z";
    touchtune::MainDialog d(record, context);
    const QLabel *line = d.findChild<QLabel *>("labelNotice");
    QVERIFY(line);
    QCOMPARE(line->text(), context.notice);
    // The line must add height rather than cover the tabs, and its lower edge must lie inside the
    // window.
    QVERIFY(d.height() > plainHeight);
    QVERIFY(line->geometry().bottom() < d.height());
}

QTEST_MAIN(TestInterruptedCalibration)
#include "tst_interruptedcalibration.moc"
