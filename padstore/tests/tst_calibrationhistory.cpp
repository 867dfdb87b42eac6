// The calibration history: the text format, reading damaged files, the
// newest-first listing per controller, pruning, the verification update and
// the run's reports kept beside an entry.
#include "padstore/CalibrationHistory.h"

#include "SeededStore.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <set>

using padstore::CalibrationHistory;
using padstore::CalibrationRecord;
using padstore::ControllerIdentity;

namespace {

// The rms, worst and verdict are left at their defaults, so tests that need figures set them on
// their own copy. The time is fixed, which makes the formatted text predictable.
CalibrationRecord sampleRecord()
{
    CalibrationRecord r;
    r.time = "2026-12-16T12:00:00Z";
    r.id = ControllerIdentity{3, 5, "291"};
    r.screenW = 1920;
    r.screenH = 1080;
    // Mixes values that are exact in binary (12.5, -7.25) with ones that are not (-0.0012) and
    // ones small enough to print with an exponent (1.5e-5), so that a loss of digits shows in the
    // comparisons.
    const double c[8] = {0.46875123456789012, -0.0012, 12.5, 0.00031, 0.263671875, -7.25, 1.5e-5, -2.25e-6};
    std::copy(c, c + 8, r.coef);
    return r;
}

// A failed open marks the test as failed but returns only from this helper, so the caller still
// runs on. The file is flushed and closed when f goes out of scope, before the caller reads it.
void writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// Sorted by name. The stamps have a fixed width, so among files of the store's name form the first
// is the one with the earliest stamp.
QStringList calFiles(const QString &dir)
{
    return QDir(dir).entryList({"*.cal"}, QDir::Files, QDir::Name);
}

// The damaged-file rows edit this text by search and replace, so strings such as "0.25", " -4" and
// "1920 1080" must stay in it and stay unique. It has no verdict line, which also makes it the
// sample for a file without one.
const QByteArray kDocumented = "padsuite-calibration 1\n"
                               "time 2026-12-16T12:00:00Z\n"
                               "type 3\n"
                               "chips 5\n"
                               "firmware 1.3.19\n"
                               "screen 1920 1080\n"
                               "coefficients 0.5 0 10 0 0.25 -4 0 0\n"
                               "rms 0.30\n"
                               "worst 0.76\n";

} // namespace

class TestCalibrationHistory : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() before and cleanup() after each test function, and for each data row
    // too, so no row sees the files of another.
    void init();
    void cleanup();
    void writesTheDocumentedFormat();
    void addedRecordReadsBackExactly();
    void readsTheDocumentedExample();
    void refusesDamagedFile_data();
    void refusesDamagedFile();
    void listsNewestFirstForOneController();
    void keepsTheNewest50();
    // The rows come from SeededStore.h; only the body that uses them is written here.
    void keepsTheEntryJustAdded_data() { padtest::addPruneRows(); }
    void keepsTheEntryJustAdded();
    void sameMillisecondGetsItsOwnFile();
    void updatesVerificationOnly();
    void verdictMarksEachEntry_data();
    void verdictMarksEachEntry();
    void keepsWhereItWasCalibrated();
    void refusesNonFiniteCoefficient();
    void userDefaultUnderStateHome();
    void reportsKeptBesideTheirEntry_data();
    void reportsKeptBesideTheirEntry();
    void reportsGoWithTheirPrunedEntry();

private:
    // Made in init() and deleted in cleanup(); a test uses it but never owns it.
    QTemporaryDir *m_tmp = nullptr;
};

void TestCalibrationHistory::init()
{
    m_tmp = new QTemporaryDir;
    // A failure here makes Qt Test skip the test function, so nothing runs against a folder that
    // does not exist.
    QVERIFY(m_tmp->isValid());
}

void TestCalibrationHistory::cleanup()
{
    // The destructor also removes the folder with all the files in it.
    delete m_tmp;
}

// Compares the whole text, so the order of the lines, the spacing and the number form are all
// fixed by this test. With 17 significant digits -0.0012 is written as -0.0011999999999999999,
// while 12.5 stays short because it is exact in binary.
void TestCalibrationHistory::writesTheDocumentedFormat()
{
    CalibrationRecord r = sampleRecord();
    r.rms = 0.3;
    r.worst = 0.76;
    QCOMPARE(QString::fromStdString(padstore::formatCalibration(r)),
             QString("padsuite-calibration 1\n"
                     "time 2026-12-16T12:00:00Z\n"
                     "type 3\n"
                     "chips 5\n"
                     "firmware 291\n"
                     "screen 1920 1080\n"
                     "coefficients 0.46875123456789014 -0.0011999999999999999 12.5 0.00031 0.263671875 -7.25 "
                     "1.5e-05 -2.2500000000000001e-06\n"
                     "rms 0.3\n"
                     "worst 0.76\n"));
    // Unknown figures are left out.
    QVERIFY(!QString::fromStdString(padstore::formatCalibration(sampleRecord())).contains("rms"));
}

// Follows one record from add() to the file and back. add() also sets r.path, which the later
// checks use to find the file.
void TestCalibrationHistory::addedRecordReadsBackExactly()
{
    CalibrationHistory history(m_tmp->path().toStdString());
    CalibrationRecord r = sampleRecord();
    std::string error;
    QVERIFY2(history.add(r, &error), error.c_str());
    QVERIFY(!r.path.empty());
    const QString name = QFileInfo(QString::fromStdString(r.path)).fileName();
    // Eight digits of date, six of time and three of milliseconds, as in 20261216T120000.123Z.cal.
    // The anchors rule out any text before or after the stamp.
    QVERIFY2(QRegularExpression("^\\d{8}T\\d{6}\\.\\d{3}Z\\.cal$").match(name).hasMatch(), qPrintable(name));
    // Masks out all but the read and write bits for others; an empty set means neither is granted.
    QCOMPARE(QFileInfo(QString::fromStdString(r.path)).permissions() & (QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());

    CalibrationRecord back;
    QVERIFY2(padstore::readCalibrationFile(r.path, back, &error), error.c_str());
    QCOMPARE(QString::fromStdString(back.time), QString::fromStdString(r.time));
    QVERIFY(back.id == r.id);
    QCOMPARE(back.screenW, 1920);
    QCOMPARE(back.screenH, 1080);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(back.coef[i], r.coef[i]); // %.17g: every bit survives
    // sampleRecord() has no figures, so the file has no rms or worst line, and a missing line must
    // read back as -1 and not as 0, which would look like a perfect fit.
    QCOMPARE(back.rms, -1.0);
    QCOMPARE(back.worst, -1.0);
    QCOMPARE(back.path, r.path);
    // No temporary file is left beside it.
    QCOMPARE(QDir(m_tmp->path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestCalibrationHistory::readsTheDocumentedExample()
{
    // readCalibrationFile() takes a path as given, so the name need not have the store's stamp
    // form; only the listing cares about that.
    const QString path = m_tmp->path() + "/x.cal";
    writeText(path, kDocumented);
    CalibrationRecord r;
    std::string error;
    QVERIFY2(padstore::readCalibrationFile(path.toStdString(), r, &error), error.c_str());
    QCOMPARE(r.id.firmware, std::string("1.3.19"));
    QCOMPARE(r.coef[2], 10.0);
    QCOMPARE(r.coef[5], -4.0);
    QCOMPARE(r.rms, 0.30);
    QCOMPARE(r.worst, 0.76);
}

// Each row but the first two changes one thing in the documented text and gives a piece of the
// message that must come back. The piece names the key at fault, so a file refused for some other
// reason fails the row.
void TestCalibrationHistory::refusesDamagedFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reason");
    QByteArray t = kDocumented;
    QTest::newRow("empty") << QByteArray() << "not a calibration file";
    QTest::newRow("random bytes") << QByteArray("\x01\xff\x7fzz\n\n", 7) << "not a calibration file";
    // QByteArray(t) makes a copy because replace() works in place; without it each row would
    // inherit the damage of the rows before.
    QTest::newRow("other version") << QByteArray(t).replace("calibration 1", "calibration 2") << "not a calibration file";
    // This cuts off rms and worst too, but only the coefficients are reported, since the two
    // figures may be absent.
    QTest::newRow("cut before coefficients") << t.left(t.indexOf("coefficients")) << "'coefficients' is missing";
    // Leaves "coefficients 0.5 0 10 0 0.25", five numbers of the eight, and no line feed at the
    // end.
    QTest::newRow("cut inside coefficients") << t.left(t.indexOf(" -4")) << "coefficients";
    // Drops one of the two closing zeros, leaving seven. The "\nrms" in the pattern ties the match
    // to the end of the coefficients line.
    QTest::newRow("seven coefficients") << QByteArray(t).replace(" 0 0\nrms", " 0\nrms") << "coefficients";
    QTest::newRow("word among numbers") << QByteArray(t).replace("0.25", "abc") << "coefficients";
    // The usual C number parsers accept "nan" and "inf" as numbers, so a check that the text
    // parses is not enough; the value must be finite as well.
    QTest::newRow("nan") << QByteArray(t).replace("0.25", "nan") << "coefficients";
    QTest::newRow("inf") << QByteArray(t).replace("0.25", "inf") << "coefficients";
    // Well formed, but beyond the range of a double, whose largest value is about 1.8e308.
    QTest::newRow("overflow") << QByteArray(t).replace("0.25", "1e999") << "coefficients";
    QTest::newRow("no screen") << QByteArray(t).replace("screen 1920 1080\n", "") << "'screen' is missing";
    QTest::newRow("screen zero") << QByteArray(t).replace("1920 1080", "0 1080") << "screen";
    QTest::newRow("type words") << QByteArray(t).replace("type 3", "type three") << "type";
    QTest::newRow("bad time") << QByteArray(t).replace("12:00:00Z", "noon") << "time";
    // The second line is valid by itself and differs from "type 3". The reader must refuse the
    // file rather than let the first or the last value win.
    QTest::newRow("twice") << t + "type 1\n" << "twice";
    // -1 is the value that stands for an unknown figure in memory, so in a file it must not pass
    // for a measured one.
    QTest::newRow("negative rms") << QByteArray(t).replace("rms 0.30", "rms -1") << "rms";
    QTest::newRow("verdict in lower case") << t + "verdict pass\n" << "verdict";
    QTest::newRow("verdict of two words") << t + "verdict PASS FAIL\n" << "verdict";
    QTest::newRow("verdict twice") << t + "verdict PASS\nverdict FAIL\n" << "twice";
}

void TestCalibrationHistory::refusesDamagedFile()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);
    // The name has the store's form on purpose: the listing at the end then has to skip the file
    // for its contents, not for its name.
    const QString path = m_tmp->path() + "/20261216T120000.000Z.cal";
    writeText(path, text);
    CalibrationRecord r;
    std::string error;
    // Refusal alone is not enough; the message is checked next, by a part of it, so its wording
    // may grow around that part.
    QVERIFY(!padstore::readCalibrationFile(path.toStdString(), r, &error));
    QVERIFY2(QString::fromStdString(error).contains(reason), error.c_str());
    // The listing skips it rather than failing.
    QVERIFY(CalibrationHistory(m_tmp->path().toStdString()).list().empty());
}

// The order must come from the names. The records all carry the same time, and the files are
// written out of order: the one with 3 before the one with 2, though its stamp is later.
void TestCalibrationHistory::listsNewestFirstForOneController()
{
    const QString dir = m_tmp->path();
    // ax goes into the first coefficient and serves as a label, so the checks can tell which file
    // each listed record came from.
    auto put = [&](const char *stamp, int type, const char *fw, double ax) {
        CalibrationRecord r = sampleRecord();
        r.id = ControllerIdentity{type, type == 3 ? 5 : type, fw};
        r.coef[0] = ax;
        writeText(dir + "/" + stamp + ".cal", QByteArray::fromStdString(padstore::formatCalibration(r)));
    };
    put("20261214T080000.000Z", 3, "291", 1);
    put("20261216T090000.000Z", 3, "291", 3);
    put("20261215T090000.000Z", 1, "291", 9);
    put("20261215T120000.000Z", 3, "291", 2);
    put("20261216T100000.000Z", 3, "292", 8);
    // This stamp and the link's are later than those of the five good files, so if either were
    // taken for an entry it would come first and shift the results.
    writeText(dir + "/20261217T000000.000Z.cal", "damaged");
    // Holds valid calibration text, so only its name keeps it out of the listing.
    writeText(dir + "/notes.txt", kDocumented);
    // The link points to a good entry of this controller. If links were followed, the filtered
    // list would have four records instead of three.
    QVERIFY(QFile::link(dir + "/20261216T090000.000Z.cal", dir + "/20261218T000000.000Z.cal"));

    CalibrationHistory history(dir.toStdString());
    // Type, chips and firmware must all match: the record with 9 has another type and chip count,
    // the one with 8 differs in firmware alone.
    const ControllerIdentity mine{3, 5, "291"};
    const auto only = history.list(&mine);
    QCOMPARE(int(only.size()), 3);
    QCOMPARE(only[0].coef[0], 3.0);
    QCOMPARE(only[1].coef[0], 2.0);
    QCOMPARE(only[2].coef[0], 1.0);
    QCOMPARE(QString::fromStdString(only[0].path), dir + "/20261216T090000.000Z.cal");
    // With no identity given, all five records written by put() are listed, of whichever
    // controller. The damaged file, the text file and the link stay out.
    QCOMPARE(int(history.list().size()), 5);
    QCOMPARE(history.list().front().coef[0], 8.0);
}

void TestCalibrationHistory::keepsTheNewest50()
{
    const QString dir = m_tmp->path();
    const QByteArray text = QByteArray::fromStdString(padstore::formatCalibration(sampleRecord()));
    // The index goes into the milliseconds field, padded to three digits, so the names sort in the
    // order of writing.
    for (int i = 0; i < 52; ++i)
        writeText(dir + QString("/20260101T000000.%1Z.cal").arg(i, 3, 10, QChar('0')), text);
    writeText(dir + "/mine.txt", "not ours");
    QCOMPARE(calFiles(dir).size(), 52);
    const QString oldest = calFiles(dir).first();

    CalibrationHistory history(dir.toStdString());
    CalibrationRecord r = sampleRecord();
    std::string error;
    // Adding makes 53 entries, so three must go to get back to 50: .000, .001 and .002. The checks
    // below pin both sides of that edge, .002 gone and .003 still there.
    QVERIFY2(history.add(r, &error), error.c_str());
    const QStringList left = calFiles(dir);
    QCOMPARE(left.size(), 50);
    QVERIFY(left.contains(QFileInfo(QString::fromStdString(r.path)).fileName()));
    QVERIFY(!left.contains(oldest));
    QVERIFY(!left.contains("20260101T000000.002Z.cal"));
    QVERIFY(left.contains("20260101T000000.003Z.cal"));
    QVERIFY(QFileInfo::exists(dir + "/mine.txt"));
}

// Pruned by the time written, never the entry just added.
void TestCalibrationHistory::keepsTheEntryJustAdded()
{
    // The rows pair names from later or earlier years with write times in the past or the future,
    // so pruning by name alone would remove the wrong file in some of them.
    QFETCH(int, existing);
    QFETCH(int, nameYear);
    QFETCH(qint64, writtenOffsetS);
    const QString dir = m_tmp->path();
    const QByteArray text = QByteArray::fromStdString(padstore::formatCalibration(sampleRecord()));
    const QStringList seeded = padtest::seedStore(dir, ".cal", existing, nameYear, writtenOffsetS, text);
    // seedStore() returns an empty list when a file cannot be made or its time cannot be set, and
    // this check stops the row then.
    QCOMPARE(seeded.size(), existing);
    CalibrationHistory history(dir.toStdString());
    CalibrationRecord r = sampleRecord();
    // add() must also cope with a record that has no time: the entry has to be written and to read
    // back.
    r.time.clear();
    std::string error;
    QVERIFY2(history.add(r, &error), error.c_str());
    CalibrationRecord back;
    QVERIFY2(padstore::readCalibrationFile(r.path, back, &error), error.c_str());
    // With 50 files seeded, 51 are cut to 50; with 49 the new entry makes exactly 50 and nothing
    // may be removed.
    QCOMPARE(calFiles(dir).size(), std::min(existing + 1, int(CalibrationHistory::kKeep)));
    if (existing + 1 > int(CalibrationHistory::kKeep)) {
        // File 0 is the least recently written of the seeded ones and must be the one to go, file
        // 1 the next and must stay. In the row with future times the new entry is older than all
        // of them, yet it is still file 0 that goes.
        QVERIFY(!calFiles(dir).contains(seeded.first()));
        QVERIFY(calFiles(dir).contains(seeded[1]));
    }
}

// Five adds in a tight loop can fall into one millisecond, which is all the stamp resolves. A name
// already taken must lead to another name, not to an overwritten entry.
void TestCalibrationHistory::sameMillisecondGetsItsOwnFile()
{
    CalibrationHistory history(m_tmp->path().toStdString());
    std::set<std::string> paths;
    for (int i = 0; i < 5; ++i) {
        CalibrationRecord r = sampleRecord();
        r.coef[0] = i;
        std::string error;
        QVERIFY2(history.add(r, &error), error.c_str());
        // A set, so two adds that returned the same path would count once and the size check would
        // fail.
        paths.insert(r.path);
    }
    QCOMPARE(int(paths.size()), 5);
    const auto all = history.list();
    QCOMPARE(int(all.size()), 5);
    // The last one added comes first: place 0 holds 4 and place 4 holds 0. The names given in a
    // tie must therefore still sort in the order of adding.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(all[std::size_t(i)].coef[0], double(4 - i));
}

void TestCalibrationHistory::updatesVerificationOnly()
{
    CalibrationHistory history(m_tmp->path().toStdString());
    CalibrationRecord r = sampleRecord();
    std::string error;
    QVERIFY(history.add(r, &error));
    // The record is read back from the file afterwards, since r is not passed in and keeps its old
    // figures.
    QVERIFY2(history.updateVerification(r.path, 0.31, 1.25, &error), error.c_str());
    CalibrationRecord back;
    QVERIFY(padstore::readCalibrationFile(r.path, back, &error));
    QCOMPARE(back.rms, 0.31);
    QCOMPARE(back.worst, 1.25);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(back.coef[i], r.coef[i]);
    // The entry is rewritten under its own name, so there is still one. The next check lists
    // hidden files too, to catch a temporary file left behind.
    QCOMPARE(calFiles(m_tmp->path()).size(), 1);
    QCOMPARE(QDir(m_tmp->path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // A damaged file is not rewritten.
    writeText(QString::fromStdString(r.path), "garbage");
    // An update has to read the entry before it can write it back with new figures. When that
    // fails, the bytes on disk must stay as they are, which is compared below.
    QVERIFY(!history.updateVerification(r.path, 1, 2, &error));
    QFile f(QString::fromStdString(r.path));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("garbage"));
}

void TestCalibrationHistory::verdictMarksEachEntry_data()
{
    // The verdict travels as an int and is cast back in the test, so the enum need not be
    // registered as a Qt meta type.
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("pass") << int(padstore::Verdict::Pass) << QByteArray("verdict PASS\n");
    QTest::newRow("fail") << int(padstore::Verdict::Fail) << QByteArray("verdict FAIL\n");
    QTest::newRow("unknown: no line") << int(padstore::Verdict::Unknown) << QByteArray();
}

// The verification's verdict is kept with its figures; a file of an earlier
// version (no verdict line) reads as unknown, never as a PASS.
void TestCalibrationHistory::verdictMarksEachEntry()
{
    QFETCH(int, verdict);
    QFETCH(QByteArray, line);
    CalibrationHistory history(m_tmp->path().toStdString());
    CalibrationRecord r = sampleRecord();
    std::string error;
    QVERIFY2(history.add(r, &error), error.c_str());
    QVERIFY2(history.updateVerification(r.path, 0.5, 3.0, padstore::Verdict(verdict), &error), error.c_str());
    QFile f(QString::fromStdString(r.path));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The verdict line comes last, right after worst. In the unknown row line is empty, so the
    // text must end with "worst 3", which shows that no verdict line was written.
    QVERIFY(text.endsWith("worst 3\n" + line));
    CalibrationRecord back;
    QVERIFY2(padstore::readCalibrationFile(r.path, back, &error), error.c_str());
    QCOMPARE(int(back.verdict), verdict);
    QCOMPARE(back.rms, 0.5);

    // New figures without a verdict keep the mark.
    QVERIFY2(history.updateVerification(r.path, 0.25, 1.0, &error), error.c_str());
    QVERIFY(padstore::readCalibrationFile(r.path, back, &error));
    QCOMPARE(int(back.verdict), verdict);
    QCOMPARE(back.rms, 0.25);

    // The documented example of the first version: unknown.
    const QString old = m_tmp->path() + "/old.cal";
    writeText(old, kDocumented);
    QVERIFY(padstore::readCalibrationFile(old.toStdString(), back, &error));
    QCOMPARE(int(back.verdict), int(padstore::Verdict::Unknown));
}

// The monitor, the mapping and the orientation flags go in, come back, and
// survive the verification's update; a line break cannot start a key.
void TestCalibrationHistory::keepsWhereItWasCalibrated()
{
    CalibrationHistory history(m_tmp->path().toStdString());
    CalibrationRecord r = sampleRecord();
    r.monitor = "TOUCH 1280x800+1920+0, 338 x 211 mm";
    // The line break is deliberate. Written as it is, "rms 99" would become a line of its own and
    // be read as a figure; it must end up as a space inside the value, as compared below.
    r.mapping = "CTM 0.4 0 0.6 0 0.740741 0 0 0 1 (mapped to this monitor)\nrms 99";
    r.orientation = "swap 1 invx 0 invy 1";
    std::string error;
    QVERIFY2(history.add(r, &error), error.c_str());
    // Without this update the test would only cover writing the fields; the rewrite must carry
    // over the three texts it was not given.
    QVERIFY2(history.updateVerification(r.path, 0.5, 1.5, &error), error.c_str());
    CalibrationRecord back;
    QVERIFY2(padstore::readCalibrationFile(r.path, back, &error), error.c_str());
    QCOMPARE(back.monitor, r.monitor);
    QCOMPARE(back.mapping, std::string("CTM 0.4 0 0.6 0 0.740741 0 0 0 1 (mapped to this monitor) rms 99"));
    QCOMPARE(back.orientation, r.orientation);
    // Comes from the update, and shows that the "rms 99" in the mapping was not taken for the
    // figure.
    QCOMPARE(back.rms, 0.5);

    // Without them the file is as before.
    CalibrationRecord plain = sampleRecord();
    QVERIFY(history.add(plain, &error));
    QFile f(QString::fromStdString(plain.path));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // A record with none of the three texts gets no empty lines for them.
    QVERIFY(!text.contains("monitor") && !text.contains("mapping") && !text.contains("orientation"));
}

void TestCalibrationHistory::refusesNonFiniteCoefficient()
{
    CalibrationHistory history(m_tmp->path().toStdString());
    CalibrationRecord r = sampleRecord();
    // The reader refuses "nan", so such an entry could be written but never read back; add() has
    // to refuse it first.
    r.coef[6] = std::numeric_limits<double>::quiet_NaN();
    std::string error;
    QVERIFY(!history.add(r, &error));
    QVERIFY(!error.empty());
    // The refusal must come before an entry file is created.
    QVERIFY(calFiles(m_tmp->path()).isEmpty());
}

void TestCalibrationHistory::userDefaultUnderStateHome()
{
    // The variable belongs to the whole process, so it is put back before the first check: a
    // failing QCOMPARE returns at once and would leave it changed for the later tests.
    const QByteArray old = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_tmp->path()));
    std::string error;
    CalibrationHistory history = CalibrationHistory::userDefault(&error);
    qputenv("XDG_STATE_HOME", old);
    QCOMPARE(QString::fromStdString(history.dir()), m_tmp->path() + "/padsuite/calibrations");
    CalibrationRecord r = sampleRecord();
    // The variable has been put back by now, so add() has to use the folder found when the history
    // was made.
    QVERIFY(history.add(r, &error));

    // Without a usable folder nothing is written anywhere.
    CalibrationHistory none("");
    QVERIFY(!none.add(r, &error));
}

void TestCalibrationHistory::reportsKeptBesideTheirEntry_data()
{
    QTest::addColumn<QString>("name");
    // "own" passes the path add() returned; the other two make a path that keepReport() must
    // refuse.
    QTest::addColumn<QString>("entry"); // "own", "other folder", "not an entry"
    QTest::addColumn<bool>("kept");
    QTest::newRow("report.txt") << "report.txt" << "own" << true;
    QTest::newRow("report.png") << "report.png" << "own" << true;
    QTest::newRow("another name") << "notes.txt" << "own" << false;
    // Joined to the stem, such a name could lead out of the store's folder, so only the plain
    // report names are accepted.
    QTest::newRow("a path with a slash") << "../report.txt" << "own" << false;
    QTest::newRow("an entry of another folder") << "report.txt" << "other folder" << false;
    QTest::newRow("not an entry") << "report.txt" << "not an entry" << false;
}

void TestCalibrationHistory::reportsKeptBesideTheirEntry()
{
    QFETCH(QString, name);
    QFETCH(QString, entry);
    QFETCH(bool, kept);
    // A folder below the temporary one, so that its parent can play the other folder.
    const QString dir = m_tmp->path() + "/calibrations";
    QVERIFY(QDir().mkpath(dir));
    CalibrationHistory history(dir.toStdString());
    CalibrationRecord r = sampleRecord();
    std::string error;
    QVERIFY2(history.add(r, &error), error.c_str());
    std::string path = r.path;
    // Same file name as the real entry, but one folder up, so only the folder part is wrong.
    if (entry == "other folder")
        path = m_tmp->path().toStdString() + "/" + QFileInfo(QString::fromStdString(r.path)).fileName().toStdString();
    else if (entry == "not an entry")
        path = dir.toStdString() + "/20261216T120000.000Z.txt";
    // Taken after the entry was added, so in the refused rows any file that keepReport() left
    // behind shows up as a difference.
    const QStringList before = QDir(dir).entryList(QDir::Files);

    QCOMPARE(history.keepReport(path, name.toStdString(), "first", &error), kept);
    if (!kept) {
        QVERIFY(!error.empty());
        QCOMPARE(QDir(dir).entryList(QDir::Files), before);
        return;
    }
    // Cuts off ".cal": an entry 20261216T120000.123Z.cal has its report at
    // 20261216T120000.123Z.report.txt. The shared stem is what ties the two together.
    const QString stem = QString::fromStdString(r.path).chopped(4);
    const QString report = stem + "." + name;
    QCOMPARE(QString::fromStdString(CalibrationHistory::reportPath(r.path, name.toStdString())), report);
    QFile f(report);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("first"));
    // f is opened again further down to read the file that has taken this name by then.
    f.close();
    // A later write of the same run replaces it, never through a link
    // planted there.
    const QString elsewhere = m_tmp->path() + "/elsewhere";
    writeText(elsewhere, "keep");
    QVERIFY(QFile::remove(report));
    // The report's name now leads to a file outside the store. Writing through the link would
    // change "keep" to "second"; replacing the link itself leaves that file alone, and both are
    // checked.
    QVERIFY(QFile::link(elsewhere, report));
    QVERIFY2(history.keepReport(r.path, name.toStdString(), "second", &error), error.c_str());
    QVERIFY(!QFileInfo(report).isSymLink());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("second"));
    QFile other(elsewhere);
    QVERIFY(other.open(QIODevice::ReadOnly));
    QCOMPARE(other.readAll(), QByteArray("keep"));
    // The entry is still listed, the report not taken for one.
    QCOMPARE(int(history.list().size()), 1);
}

// 52 entries with two reports each, and one more added: three entries have to go, and their
// reports with them.
void TestCalibrationHistory::reportsGoWithTheirPrunedEntry()
{
    const QString dir = m_tmp->path();
    const QByteArray text = QByteArray::fromStdString(padstore::formatCalibration(sampleRecord()));
    for (int i = 0; i < 52; ++i) {
        const QString stem = dir + QString("/20260101T000000.%1Z").arg(i, 3, 10, QChar('0'));
        writeText(stem + ".cal", text);
        writeText(stem + ".report.txt", "report");
        writeText(stem + ".report.png", "picture");
    }
    // Not named by the store's pattern: left alone.
    writeText(dir + "/mine.report.txt", "not ours");
    CalibrationHistory history(dir.toStdString());
    CalibrationRecord r = sampleRecord();
    std::string error;
    QVERIFY2(history.add(r, &error), error.c_str());
    const QStringList left = calFiles(dir);
    QCOMPARE(left.size(), 50);
    int gone = 0;
    for (int i = 0; i < 52; ++i) {
        const QString stem = QString("20260101T000000.%1Z").arg(i, 3, 10, QChar('0'));
        const bool entry = left.contains(stem + ".cal");
        gone += entry ? 0 : 1;
        // Checked both ways for each stem: no report may outlive its entry, and no entry that
        // stays may lose its report.
        QCOMPARE(QFileInfo::exists(dir + "/" + stem + ".report.txt"), entry);
        QCOMPARE(QFileInfo::exists(dir + "/" + stem + ".report.png"), entry);
    }
    // 53 less the 50 kept. Without this count the loop would also pass if nothing had been pruned.
    QCOMPARE(gone, 3);
    QVERIFY(QFileInfo::exists(dir + "/mine.report.txt"));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestCalibrationHistory)
#include "tst_calibrationhistory.moc"
