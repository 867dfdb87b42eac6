// The program's pure parts: the command line, when a frame is needed, the
// write-back's point count and result reading, the shipped settings file.
#include "calib/ExchangeFiles.h"
#include "tapfit_app/CalibrationWriteBack.h"
#include "tapfit_app/RepaintPolicy.h"
#include "tapfit_app/TapfitOptions.h"
#include "tapfit_base/parameter.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Checks parsing, repaint decisions, file reading and settings without opening a window. Qt Test
// runs the private slots in declaration order; a slot ending in _data fills a table, and its
// partner runs once per row, fetching columns by name, so names and types must agree on both
// sides. The file-reading tests write each row's bytes into a temporary folder of their own and
// pass the path to CalibrationWriteBack. The settings test instead loads the process-wide
// parameter instance, and needs PAD_SOURCE_DIR and PAD_BIN_DIR in the environment.
class TestLogic : public QObject
{
    Q_OBJECT

private slots:
    void options_data();
    void options();
    void helpNamesMouseTouch();

    void repaint_data();
    void repaint();

    void countPoints_data();
    void countPoints();
    void readResult_data();
    void readResult();

    void shippedSettings();
};

void TestLogic::options_data()
{
    // Each list is a whole command line, program name first. The error column only says whether a
    // message is expected, so its wording can change without touching these rows.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("mouseTouch");
    QTest::addColumn<bool>("help");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<bool>("desktopMapping");
    QTest::addColumn<bool>("error");
    QTest::newRow("none") << QStringList{"tapfit"} << false << false << "" << false << false;
    QTest::newRow("mouse") << QStringList{"tapfit", "--mouse-touch"} << true << false << "" << false << false;
    QTest::newRow("help") << QStringList{"tapfit", "--help"} << false << true << "" << false << false;
    QTest::newRow("-h and qt's own") << QStringList{"tapfit", "-platform", "xcb", "-h"} << false << true << "" << false
                                     << false;
    // The first entry is taken as the program name even when it looks like an option, so
    // mouseTouch stays false here.
    QTest::newRow("program name only") << QStringList{"--mouse-touch"} << false << false << "" << false << false;
    // Options match whole: neither the shortened --mouse nor --mouse-touch=1 turns the mode on,
    // and neither counts as an error, which leaves room for options meant for Qt.
    QTest::newRow("unknown ignored") << QStringList{"tapfit", "--mouse", "x", "--mouse-touch=1"} << false << false << ""
                                     << false << false;
    QTest::newRow("screen") << QStringList{"tapfit", "--screen", "TOUCH", "--mouse-touch"} << true << false << "TOUCH"
                            << false << false;
    QTest::newRow("screen=") << QStringList{"tapfit", "--screen=1280x800+1920+0"} << false << false << "1280x800+1920+0"
                             << false << false;
    // Unlike an unknown option, a known one with its value missing is an error, and screen stays
    // empty.
    QTest::newRow("screen without value") << QStringList{"tapfit", "--screen"} << false << false << "" << false << true;
    QTest::newRow("mapping desktop") << QStringList{"tapfit", "--mapping", "desktop"} << false << false << "" << true
                                     << false;
    QTest::newRow("mapping monitor") << QStringList{"tapfit", "--mapping=monitor"} << false << false << "" << false
                                     << false;
    // A value other than the accepted ones is reported and desktopMapping keeps false, the same
    // value that monitor gives.
    QTest::newRow("mapping unknown") << QStringList{"tapfit", "--mapping", "screen"} << false << false << "" << false
                                     << true;
}

void TestLogic::options()
{
    QFETCH(QStringList, args);
    QFETCH(bool, mouseTouch);
    QFETCH(bool, help);
    QFETCH(QString, screen);
    QFETCH(bool, desktopMapping);
    QFETCH(bool, error);
    const TapfitOptions o = TapfitOptions::parse(args);
    QCOMPARE(o.mouseTouch, mouseTouch);
    QCOMPARE(o.help, help);
    QCOMPARE(o.screen, screen);
    QCOMPARE(o.desktopMapping, desktopMapping);
    QCOMPARE(!o.error.isEmpty(), error);
}

// Pins two fragments of the help text: the option's name and the statement that it is off unless
// asked for.
void TestLogic::helpNamesMouseTouch()
{
    const QString h = TapfitOptions::helpText();
    QVERIFY(h.contains("--mouse-touch"));
    QVERIFY(h.contains("Off by default"));
}

using Snap = RepaintPolicy::Snapshot;
// QVector<Snap> travels through the test table as a QVariant, which needs this declaration at
// global scope and ahead of the addColumn and QFETCH that use the type.
Q_DECLARE_METATYPE(QVector<Snap>)

// Frames as a list of states: frame k goes from states[k] to states[k+1].
void TestLogic::repaint_data()
{
    QTest::addColumn<QVector<Snap>>("states");
    QTest::addColumn<bool>("perFrame");
    QTest::addColumn<int>("framesPainted");

    // Builds a state from one hidden number, one visible number and the effect flag, so a row can
    // change what is shown apart from what is only remembered.
    auto s = [](double hidden, double visible, bool effect = false) {
        return Snap{{hidden}, {visible}, effect};
    };
    // Even when nothing changes, one frame is painted: the policy learns that the state is fixed
    // only from a frame that leaves it as it was.
    QTest::newRow("fixed at once") << QVector<Snap>{s(0, 0), s(0, 0), s(0, 0)} << false << 1;
    // 0 to 1 and 1 to 2 are changes; the third frame goes from (2, 1) to the same state and ends
    // the painting, so the fourth step is never used.
    QTest::newRow("settles after changes") << QVector<Snap>{s(0, 0), s(1, 0), s(2, 1), s(2, 1), s(2, 1)} << false << 3;
    // Select, Target, Waiting, Select ...: the same picture all the way round.
    QTest::newRow("quiet cycle") << QVector<Snap>{s(0, 5), s(1, 5), s(2, 5), s(0, 5), s(1, 5), s(2, 5)} << false << 3;
    // A cycle that shows something different on the way goes on.
    QTest::newRow("flickering cycle")
        << QVector<Snap>{s(0, 5), s(1, 6), s(0, 5), s(1, 6), s(0, 5), s(1, 6), s(0, 5)} << false << 6;
    // One that opens files on the way goes on too.
    QTest::newRow("cycle through opening")
        << QVector<Snap>{s(0, 5), s(1, 5, true), s(0, 5), s(1, 5, true), s(0, 5)} << false << 4;
    // The states are equal throughout, but perFrame says that each frame has work of its own, so
    // all three steps are painted.
    QTest::newRow("log line every frame") << QVector<Snap>{s(0, 0), s(0, 0), s(0, 0), s(0, 0)} << true << 3;
}

void TestLogic::repaint()
{
    QFETCH(QVector<Snap>, states);
    QFETCH(bool, perFrame);
    QFETCH(int, framesPainted);

    RepaintPolicy policy;
    // A new policy must ask for a frame before any input, or the first picture would never be
    // drawn.
    QVERIFY(policy.wantsFrame());
    int painted = 0;
    // Stops at whichever comes first: the policy going quiet, or the last pair of states. Seven
    // states therefore allow at most six frames, the count expected of the flickering row.
    for (int k = 0; k + 1 < states.size() && policy.wantsFrame(); ++k) {
        policy.framePainted(states[k], states[k + 1], perFrame);
        ++painted;
    }
    QCOMPARE(painted, framesPainted);
    // An input always asks for a frame.
    policy.markDirty();
    QVERIFY(policy.wantsFrame());
}

void TestLogic::countPoints_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("enough");
    // The count is not simply how many numbers there are: nine followed by a space give 10, while
    // nine ending right at the end of the file give 9. Ten is enough and nine is not, so a
    // complete run depends on its trailing space.
    QTest::newRow("9 and a trailing space") << QByteArray("1 2 3 4 5 6 7 8 9 ") << 10 << true;
    QTest::newRow("8 and a trailing space") << QByteArray("1 2 3 4 5 6 7 8 ") << 9 << false;
    QTest::newRow("9 without trailing space") << QByteArray("1 2 3 4 5 6 7 8 9") << 9 << false;
    QTest::newRow("empty") << QByteArray() << 0 << false;
    // Two numbers are read and the word itself adds one, giving 3; the numbers after it are not
    // reached.
    QTest::newRow("a word ends the count") << QByteArray("1 2 x 4 5 6 7 8 9 10 11") << 3 << false;
}

void TestLogic::countPoints()
{
    QFETCH(QByteArray, text);
    QFETCH(int, count);
    QFETCH(bool, enough);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("pattern"));
    const QString path = dir.filePath(QString::fromLatin1(calib::exchange::kTargetX));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
    // Closing flushes the buffered bytes, so the reader below sees the whole text.
    f.close();
    QCOMPARE(CalibrationWriteBack::countPoints(path), count);
    // A file that is not there counts as zero points, the same as an empty one.
    QCOMPARE(CalibrationWriteBack::countPoints(dir.filePath("missing.txt")), 0);

    // The write-back in that folder: too few points end it before the
    // solver; enough go on to it (here one that cannot start).
    const QString previous = QDir::currentPath();
    // run() is given no folder, so the current directory has to be the one holding the point file
    // just written.
    QVERIFY(QDir::setCurrent(dir.path()));
    CalibrationWriteBack writeBack;
    writeBack.setSolverPath(dir.filePath("no-such-solver"));
    const CalibrationWriteBack::Result result = writeBack.run(nullptr);
    // Put back before the comparisons, because a failing QCOMPARE returns at once and would leave
    // later tests inside a folder that is being deleted.
    QDir::setCurrent(previous);
    QCOMPARE(result.points, count);
    // Compared as a pair of truths: NoData must appear when the points are too few and must not
    // appear when they suffice.
    QCOMPARE(result.outcome == CalibrationWriteBack::Outcome::NoData, !enough);
    QVERIFY(!result.solverRan);
    QVERIFY(!result.sent);
    QCOMPARE(result.detail.contains("could not be started"), enough);
}

void TestLogic::readResult_data()
{
    // An empty list: the read fails.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QVector<double>>("expected");
    QTest::newRow("eight") << QByteArray("1.5 -2 3e2 4 5 6 0.0001 -0.0002\n")
                           << QVector<double>{1.5, -2, 300, 4, 5, 6, 0.0001, -0.0002};
    // Extra values are no error: the ninth is left out and the read succeeds.
    QTest::newRow("nine, first eight used") << QByteArray("1 2 3 4 5 6 7 8 9")
                                            << QVector<double>{1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("one per line") << QByteArray("8\n7\n6\n5\n4\n3\n2\n1\n")
                                  << QVector<double>{8, 7, 6, 5, 4, 3, 2, 1};
    QTest::newRow("seven") << QByteArray("1 2 3 4 5 6 7\n") << QVector<double>();
    // A value that is not finite fails the whole read, even with eight tokens present.
    QTest::newRow("nan") << QByteArray("1 2 3 nan 5 6 7 8") << QVector<double>();
    QTest::newRow("inf") << QByteArray("1 2 3 4 5 6 7 inf") << QVector<double>();
    // Reading does not skip ahead to the first number, so a leading word fails although eight good
    // values follow.
    QTest::newRow("word") << QByteArray("fail! 1 2 3 4 5 6 7 8") << QVector<double>();
    QTest::newRow("empty") << QByteArray() << QVector<double>();
}

void TestLogic::readResult()
{
    QFETCH(QByteArray, text);
    QFETCH(QVector<double>, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath("result.txt");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    CalibrationWriteBack::Coefficients c;
    // 42 appears in none of the rows, so a failed read that had stored even one coefficient would
    // show up in the last comparison.
    c.fill(42);
    QCOMPARE(CalibrationWriteBack::readResult(path, c), !expected.isEmpty());
    // Every coefficient in file order; untouched on failure.
    const QVector<double> got(c.begin(), c.end());
    QCOMPARE(got, expected.isEmpty() ? QVector<double>(8, 42.0) : expected);
}

// The file shipped beside the program gives targets at a tenth of the screen
// and leaves the axes as they are.
void TestLogic::shippedSettings()
{
    const QString shipped = qEnvironmentVariable("PAD_SOURCE_DIR") + "/tapfit/app/PJT_Setting.ini";
    QVERIFY(QFile::exists(shipped));
    // This replaces the values of the shared instance for the rest of the process; a test added
    // after this one would start from them.
    parameter::instance()->reload(shipped);
    QCOMPARE(parameter::instance()->targetXDivision(), 10);
    QCOMPARE(parameter::instance()->targetYDivision(), 10);
    QVERIFY(!parameter::instance()->swap());
    QVERIFY(!parameter::instance()->invx());
    QVERIFY(!parameter::instance()->invy());
    QVERIFY(parameter::instance()->targetSet());
    // No monitor named: chosen by the device's mapping, or asked.
    QCOMPARE(parameter::instance()->screenSetting(), QString());
    // And the build put it beside tapfit.
    const QString built = qEnvironmentVariable("PAD_BIN_DIR") + "/PJT_Setting.ini";
    QFile a(shipped), b(built);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // Byte for byte, so an outdated copy beside the program fails even if it would load to the
    // same values.
    QCOMPARE(b.readAll(), a.readAll());
}

QTEST_MAIN(TestLogic)
#include "tst_logic.moc"
