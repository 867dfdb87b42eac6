// The controller's side of a calibration run without any window, against an
// emulator per test: the write-back and its history entry, the check after
// it, RESTORE, RETRY and a write the controller refuses. Each row looks at
// what the controller then holds, the history and what was printed.
#include "padlink_ops/CalibrationRestore.h"
#include "PadsimFixture.h"
#include "padstore/CalibrationHistory.h"
#include "padstore/CalibrationJournal.h"
#include "tapfit_app/CalibrationFlow.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

namespace {

// What this process prints to its standard output meanwhile, in order.
class StdoutCapture
{
public:
    explicit StdoutCapture(const QString &file)
        : m_file(file)
    {
        std::fflush(stdout);
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        m_saved = ::dup(STDOUT_FILENO);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    ~StdoutCapture() { stop(); }

    QString stop()
    {
        if (m_saved >= 0) {
            std::fflush(stdout);
            ::dup2(m_saved, STDOUT_FILENO);
            ::close(m_saved);
            m_saved = -1;
            QFile f(m_file);
            if (f.open(QIODevice::ReadOnly))
                m_text = QString::fromUtf8(f.readAll());
        }
        return m_text;
    }

private:
    QString m_file;
    QString m_text;
    int m_saved = -1;
};

const double kEarlier[8] = {1.02, 0.01, 5, -0.02, 0.98, 7.25, 1e-06, -2e-06};
const QString kNeutral = QStringLiteral("1 0 0 0 1 0 0 0\n2");

// Five checks, each touch `offset` px right of its cross.
calreport::Verification checks(double offset)
{
    calreport::Verification v;
    v.limitPx = 4;
    for (const QPoint c : {QPoint(576, 270), QPoint(1344, 270), QPoint(960, 540), QPoint(576, 810), QPoint(1344, 810)})
        v.checks.push_back({double(c.x()), double(c.y()), c.x() + offset, double(c.y()), 0});
    calreport::summarize(v);
    return v;
}

} // namespace

class TestCalibrationFlow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void writeBackThenCheck_data();
    void writeBackThenCheck();
    void refusedWriteKeepsNothing_data();
    void refusedWriteKeepsNothing();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    void write(const QString &name, const QByteArray &bytes) const;
    QByteArray read(const QString &name) const;
    std::string historyDir() const { return path("history").toStdString(); }
    std::string journalDir() const { return path("journal").toStdString(); }
    QString calibration() const { return m_sim.ctl({"calibration"}); }
    // The controller's calibration is c, within its encoding's resolution.
    bool holds(const double c[8]) const;
    // A history entry of the attached controller, verified PASS.
    bool addEarlier(std::string *time);
    CalibrationFlow::Inputs inputs() const;

    PadsimFixture m_sim;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldCwd;
    std::unique_ptr<CalibrationFlow> m_flow;
    // Pictures asked for, with and without the check's crosses.
    int m_pictures = 0;
    int m_checkPictures = 0;
};

void TestCalibrationFlow::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    for (const char *folder : {"pattern", "output", "history", "journal"})
        QVERIFY(QDir(m_dir->path()).mkpath(QString::fromLatin1(folder)));
    m_oldCwd = QDir::currentPath();
    QDir::setCurrent(m_dir->path());
    // Backups and records of the writes go here, not to the user's folder.
    qputenv("XDG_STATE_HOME", path("state").toLocal8Bit());
    // A run's nine pairs on a 1920 x 1080 screen, slightly off.
    write("pattern/trainTargetX.txt", "192 192 192 960 960 960 1728 1728 1728 ");
    write("pattern/trainTargetY.txt", "108 540 972 108 540 972 108 540 972 ");
    write("pattern/trainTouchX.txt", "200 195 190 965 960 955 1720 1725 1730 ");
    write("pattern/trainTouchY.txt", "100 545 980 110 535 975 105 540 970 ");
    write("pattern/OSscreen_DEF.txt", "1920 1080\n");

    PadsimFixture::Options o;
    o.extraArgs << "--reset-delay-ms" << "50";
    QVERIFY2(m_sim.start(o), "padsim did not start");
    m_sim.exportToThisProcess();

    m_pictures = m_checkPictures = 0;
    m_flow.reset(new CalibrationFlow(historyDir(), journalDir()));
    m_flow->writeBackStep().setSolverPath(qEnvironmentVariable("PAD_BIN_DIR") + "/calsolve");
    m_flow->setPictureWriter([this](const QString &dir, const calreport::Verification *v, double, QString *) {
        ++(v ? m_checkPictures : m_pictures);
        QFile f(dir + "/output/report.png");
        return f.open(QIODevice::WriteOnly) && f.write(v ? "picture with checks" : "picture") > 0;
    });
}

void TestCalibrationFlow::cleanup()
{
    m_flow.reset();
    m_sim.stop();
    QDir::setCurrent(m_oldCwd);
    m_dir.reset();
}

void TestCalibrationFlow::write(const QString &name, const QByteArray &bytes) const
{
    QFile f(path(name));
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

QByteArray TestCalibrationFlow::read(const QString &name) const
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool TestCalibrationFlow::holds(const double c[8]) const
{
    QVector<double> stored;
    for (const QString &t : calibration().section('\n', 0, 0).split(' ', Qt::SkipEmptyParts))
        stored << t.toDouble();
    if (stored.size() != 8)
        return false;
    for (int i = 0; i < 8; ++i)
        if (qAbs(stored[i] - c[i]) > (i < 6 ? 2.0 / 65535 : 2.0 / 134217728))
            return false;
    return true;
}

bool TestCalibrationFlow::addEarlier(std::string *time)
{
    padstore::CalibrationRecord r;
    if (!identifyAttachedController(r.id))
        return false;
    r.screenW = 1920;
    r.screenH = 1080;
    std::copy(kEarlier, kEarlier + 8, r.coef);
    r.rms = 0.3;
    r.worst = 0.8;
    r.verdict = padstore::Verdict::Pass;
    std::string why;
    padstore::CalibrationHistory h(historyDir());
    if (!h.add(r, &why))
        return false;
    *time = r.time;
    // History times are by the second: this run's entry a second later.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QTest::qWait(int(1001 - now % 1000));
    return true;
}

CalibrationFlow::Inputs TestCalibrationFlow::inputs() const
{
    CalibrationFlow::Inputs in;
    in.screenW = 1920;
    in.screenH = 1080;
    in.displayLines = QStringList{"Monitor:     test", "Mapping:     none", "Orientation: swap 0 invx 0 invy 0"};
    in.monitor = "test";
    in.mapping = "none";
    in.orientation = "swap 0 invx 0 invy 0";
    in.verifyMaxPx = 4;
    // 0.25 mm a pixel: plausible.
    in.widthMm = 480;
    in.heightMm = 270;
    return in;
}

void TestCalibrationFlow::writeBackThenCheck_data()
{
    QTest::addColumn<bool>("earlier"); // a PASS calibration of the controller kept before the run
    QTest::addColumn<int>("offset");   // px between each check's touch and its cross
    QTest::addColumn<QString>("then"); // after the check: done, restore or retry
    QTest::newRow("PASS, done") << false << 0 << "done";
    QTest::newRow("PASS over an earlier one, done") << true << 0 << "done";
    QTest::newRow("FAIL, RESTORE puts the earlier one back") << true << 20 << "restore";
    QTest::newRow("FAIL, RESTORE with nothing earlier") << false << 20 << "restore";
    QTest::newRow("FAIL, RETRY from the neutral calibration") << true << 20 << "retry";
}

// A write-back the controller takes: kept in the history with its reports,
// then the check's verdict; after a FAIL, RESTORE or RETRY.
void TestCalibrationFlow::writeBackThenCheck()
{
    QFETCH(bool, earlier);
    QFETCH(int, offset);
    QFETCH(QString, then);

    std::string earlierTime;
    if (earlier)
        QVERIFY(addEarlier(&earlierTime));
    m_flow->start(InitialFlags(), nullptr);
    QCOMPARE(calibration(), kNeutral);
    QVERIFY(m_flow->guard().controllerNeutral());
    QCOMPARE(m_flow->guard().hasEarlierCalibration(), earlier);

    StdoutCapture written(path("written.out"));
    const QString box = m_flow->writeBack(inputs(), nullptr);
    const QString writtenOut = written.stop();
    // Nothing more than the outcome, shown and printed last: the new
    // calibration is in.
    QCOMPARE(box, QString("Update FW OK !!!"));
    QVERIFY2(writtenOut.endsWith("\nupdate sucess!\n"), qPrintable(writtenOut));
    QVERIFY(m_flow->lastWriteBack().sent);
    QVERIFY2(holds(m_flow->lastWriteBack().coefficients.data()), qPrintable(calibration()));
    QVERIFY(!m_flow->guard().controllerNeutral());
    padstore::CalibrationHistory h(historyDir());
    std::vector<padstore::CalibrationRecord> kept = h.list();
    QCOMPARE(int(kept.size()), earlier ? 2 : 1);
    const padstore::CalibrationRecord sent = kept.front();
    QCOMPARE(sent.verdict, padstore::Verdict::Unknown);
    QCOMPARE(sent.screenW, 1920);
    QCOMPARE(sent.monitor, std::string("test"));
    QCOMPARE(QString::fromStdString(m_flow->guard().holdsText()),
             QString::fromStdString("the controller holds the new calibration of " + sent.time));
    // The report says what it replaced; its picture is kept beside the entry.
    const QString report = QString::fromUtf8(read("output/report.txt"));
    QVERIFY2(report.contains(earlier ? "Replaces:    the calibration of " + QString::fromStdString(earlierTime)
                                     : QString("Replaces:    unknown: ")),
             qPrintable(report));
    QCOMPARE(m_pictures, 1);
    QCOMPARE(read(QString::fromStdString(padstore::CalibrationHistory::reportPath(sent.path, "report.png"))),
             QByteArray("picture"));

    // The check: 0.25 mm a pixel, the limit handed in.
    const CalibrationFlow::VerificationStart start = m_flow->verificationStart();
    QVERIFY(start.start);
    QCOMPARE(start.limitPx, 4.0);
    QCOMPARE(start.mmPerPx, 0.25);
    QVERIFY(start.mmNote.empty());

    const calreport::Verification v = checks(offset);
    StdoutCapture measured(path("measured.out"));
    const std::string offer = m_flow->verificationMeasured(v);
    const QString measuredOut = measured.stop();
    const bool pass = offset == 0;
    QCOMPARE(v.pass, pass);
    QString expectOut = QString("verification: %1, RMS %2.00 px, worst %2.00 px\n").arg(pass ? "PASS" : "FAIL").arg(offset);
    QString expectOffer;
    if (!pass) {
        expectOut += QString::fromStdString(calreport::failureLine(v)) + '\n';
        if (earlier) {
            expectOffer = "the calibration of " + QString::fromStdString(earlierTime) + " (RMS 0.30 px, worst 0.80 px, PASS)";
            expectOut += "RESTORE puts back " + expectOffer + '\n';
        }
    }
    QCOMPARE(measuredOut, expectOut);
    QCOMPARE(QString::fromStdString(offer), expectOffer);
    // The verdict in the history, the reports as they stand with the check
    // beside the entry.
    kept = h.list();
    QCOMPARE(kept.front().path, sent.path);
    QCOMPARE(kept.front().verdict, pass ? padstore::Verdict::Pass : padstore::Verdict::Fail);
    QCOMPARE(kept.front().worst, double(offset));
    QCOMPARE(m_checkPictures, 1);
    QVERIFY(read("output/report.txt").contains(pass ? ": PASS" : ": FAIL"));
    for (const char *name : {"report.txt", "report.png"})
        QCOMPARE(read(QString::fromStdString(padstore::CalibrationHistory::reportPath(sent.path, name))),
                 read(QStringLiteral("output/") + name));

    if (then == "done") {
        QVERIFY2(holds(m_flow->lastWriteBack().coefficients.data()), qPrintable(calibration()));
    } else if (then == "restore") {
        StdoutCapture restored(path("restored.out"));
        const QString text = m_flow->restorePrevious();
        const QString restoredOut = restored.stop();
        if (earlier) {
            QCOMPARE(text, "Restored " + expectOffer + ": the controller now holds it");
            QVERIFY2(holds(kEarlier), qPrintable(calibration()));
            QCOMPARE(m_flow->guard().holdsText(), restoredLine(earlierTime));
        } else {
            QCOMPARE(text, QString("No earlier calibration of this controller can go back: the controller keeps the "
                                   "new calibration"));
            QVERIFY2(holds(m_flow->lastWriteBack().coefficients.data()), qPrintable(calibration()));
        }
        // Printed as it stands, before the box capitalises it.
        QCOMPARE(restoredOut, text.left(1).toLower() + text.mid(1) + '\n');
    } else {
        m_flow->newRun();
        QCOMPARE(calibration(), kNeutral);
        QVERIFY(m_flow->guard().controllerNeutral());
        // Until a calibration goes in again the journal says what to put back.
        padstore::JournalStore store(journalDir());
        padstore::CalibrationJournal j;
        std::string why;
        QVERIFY2(store.read(m_flow->guard().identity(), j, &why), why.c_str());
        QVERIFY(j.hasCalibration);
        QCOMPARE(j.calibration.time, sent.time);
        QCOMPARE(m_flow->guard().holdsText(),
                 neutralLine() + "; leaving puts back the calibration of " + sent.time);
    }
    // Nothing but this run's entry was added.
    QCOMPARE(int(h.list().size()), earlier ? 2 : 1);
}

void TestCalibrationFlow::refusedWriteKeepsNothing_data()
{
    QTest::addColumn<bool>("earlier");
    QTest::addColumn<QString>("fault"); // reject: the controller refuses; solver: no result
    QTest::addColumn<QString>("box");
    QTest::newRow("controller refuses, first use")
        << false << "reject"
        << "Update FW FAIL !!!\n" + QString::fromStdString(neutralLine())
               + "; no earlier calibration of this controller is known";
    QTest::newRow("controller refuses, earlier known") << true << "reject" << QString();
    QTest::newRow("solver fails") << false << "solver"
                                  << "Update FW FAIL !!!\n" + QString::fromStdString(neutralLine())
                                         + "; no earlier calibration of this controller is known";
}

// Nothing new went in: the box says what the controller holds, nothing is
// kept and no check follows.
void TestCalibrationFlow::refusedWriteKeepsNothing()
{
    QFETCH(bool, earlier);
    QFETCH(QString, fault);
    QFETCH(QString, box);

    std::string earlierTime;
    if (earlier)
        QVERIFY(addEarlier(&earlierTime));
    if (box.isEmpty())
        box = "Update FW FAIL !!!\n" + QString::fromStdString(neutralLine())
            + "; leaving puts back the calibration of " + QString::fromStdString(earlierTime);
    m_flow->start(InitialFlags(), nullptr);
    const int commandsBefore = int(m_sim.counter("commands"));
    if (fault == "reject")
        m_sim.ctl({"fault", "cali-reject", "on"});
    else
        m_flow->writeBackStep().setSolverPath(path("no-such-solver"));

    StdoutCapture written(path("written.out"));
    const QString text = m_flow->writeBack(inputs(), nullptr);
    const QString out = written.stop();
    QCOMPARE(text, box);
    // The line under the outcome's is printed too.
    QVERIFY2(out.endsWith(box.section('\n', 1) + '\n'), qPrintable(out));
    QCOMPARE(calibration(), kNeutral);
    QCOMPARE(int(m_sim.counter("commands")) - commandsBefore, fault == "reject" ? 1 : 0);
    QVERIFY(!m_flow->lastWriteBack().sent);
    QVERIFY(m_flow->guard().controllerNeutral());
    QVERIFY(!m_flow->verificationStart().start);
    QCOMPARE(m_pictures, 0);
    QCOMPARE(int(padstore::CalibrationHistory(historyDir()).list().size()), earlier ? 1 : 0);
    // The journal stays: leaving still has to put the controller back.
    padstore::CalibrationJournal j;
    QVERIFY(padstore::JournalStore(journalDir()).read(m_flow->guard().identity(), j, nullptr));
}

QTEST_GUILESS_MAIN(TestCalibrationFlow)
#include "tst_calibrationflow.moc"
