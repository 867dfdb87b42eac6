// Runs the real calsolve program in a scratch working directory, with
// standard input not a terminal (as when the calibration tool starts it),
// and checks its console lines, its result file and what it leaves alone.
#include "PadVersion.h"
#include "ProcessRunnerQt.h"

#include <QtTest>

#include <cmath>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

using Values = QVector<double>;

namespace {

// Stands for a file that does not exist, in both directions: put() creates nothing when given it,
// and result() returns it when the result file cannot be opened. A data row can therefore ask for
// a missing input the same way it asks for any other content.
const QByteArray kMissing("<missing>");
// The length matters: if a new result were written over this text without cutting the file, the
// tail of nines would remain and the format check in runs() would fail. Failing rows compare
// against it byte for byte to show that the earlier result survived.
const QByteArray kOldResult("old result from an earlier run, longer than any new one: 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9");

QString calsolvePath() { return qEnvironmentVariable("PAD_BIN_DIR") + "/calsolve"; }

// Puts a space after each number, the last one included, so {192, 960} becomes "192 960 ". This is
// the form bundledSample() demands of the sample point files. The cast drops any fraction, so
// callers pass whole values.
QByteArray ints(const Values &v)
{
    QByteArray s;
    for (double d : v)
        s += QByteArray::number(static_cast<long long>(d)) + ' ';
    return s;
}

// The column index i runs fastest: 192 to 1728 gives 192, 960, 1728, and that row three times
// over. gridY() walks the same order, so entry k of both lists describes one point; changing the
// loops in one of them would break the pairing.
Values gridX(double lo, double hi)
{
    Values v;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            v << std::round(lo + (hi - lo) * i / 2);
    return v;
}

// Here the row index j sets the value, so 108 to 972 gives 108 three times, then 540 three times,
// then 972 three times.
Values gridY(double lo, double hi)
{
    Values v;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            v << std::round(lo + (hi - lo) * j / 2);
    return v;
}

// Takes the list by value, so the caller's targets stay as they are while the shifted copy serves
// as touches.
Values plus(Values v, double d)
{
    for (double &x : v)
        x += d;
    return v;
}

// A scratch working directory for one test, deleted with its content when the object goes out of
// scope. It starts empty: the test has to create the "pattern" and "output" folders before calling
// put(), because opening a file for writing does not create its folder.
struct Workspace {
    QTemporaryDir dir;

    // Returns false if the file cannot be opened or takes fewer bytes than given, so callers wrap
    // it in QVERIFY. The QFile is closed, and its buffer flushed, when the function returns; the
    // content is therefore on disk before the solver starts.
    bool put(const QString &name, const QByteArray &bytes)
    {
        if (bytes == kMissing)
            return true;
        QFile f(dir.filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    // A file that exists but cannot be opened looks the same as an absent one; both come back as
    // kMissing.
    QByteArray result() const
    {
        QFile f(dir.filePath("output/result.txt"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : kMissing;
    }
};

// An exit code of -1 means the program did not finish and -2 that it crashed. Neither equals 0, so
// the usual comparison of exitCode with 0 catches both cases as well as an ordinary error code.
struct Run {
    int exitCode = -1;
    QByteArray out, err;
};

Run runCalsolve(const QString &workDir, const QStringList &args = {})
{
    // Standard input is empty: it must not wait for Enter.
    const padtest::RunResult p =
        padtest::runProcess(padtest::qtCommand(calsolvePath(), args, QProcessEnvironment(), workDir), 120000);
    Run r;
    // Leaves early with the defaults: exit code -1 and both outputs empty, so whatever an
    // unfinished run had printed is not passed on.
    if (!p.finished)
        return r;
    r.exitCode = p.crashed ? -2 : p.exitCode;
    r.out = padtest::bytes(p.output);
    r.err = padtest::bytes(p.errors);
    return r;
}

// Collects the values of lines such as "Ax =\t1.000000000". A label counts when exactly the labels
// before it have been found, so a missing, misplaced or malformed line stops the list there: with
// a bad Bx line the size stays 1 and Dx, which needs size 2, is not taken. Callers check for a
// size of 8, which covers presence, order and number format at once.
Values coefficientsFromConsole(const QByteArray &out)
{
    static const char *labels[] = {"Ax", "Bx", "Dx", "Ay", "By", "Dy", "R1", "R2"};
    // Demands exactly nine decimals and allows no exponent, so "nan", "inf" and "1e-05" do not
    // pass as coefficients. Nine decimals also set the tolerance used in runs() when console and
    // file are compared.
    const QRegularExpression lineRe("^-?\\d+\\.\\d{9}$");
    Values v;
    for (const QByteArray &line : out.split('\n')) {
        for (int i = 0; i < 8; ++i) {
            const QByteArray head = QByteArray(labels[i]) + " =\t";
            if (line.startsWith(head) && v.size() == i) {
                const QString num = QString::fromLatin1(line.mid(head.size()));
                if (lineRe.match(num).hasMatch())
                    v << num.toDouble();
            }
        }
    }
    return v;
}

} // namespace

// Qt Test calls each private slot by itself and runs a slot once per row of the matching _data
// slot, if there is one. Every test that starts the solver builds its own Workspace, so no test
// depends on files left by another.
class TestCalsolveProcess : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void runs_data();
    void runs();
    void outputFolderMissing();
    void pointFileThatIsNoFile_data();
    void pointFileThatIsNoFile();
    void helpAndVersionTouchNoFile_data();
    void helpAndVersionTouchNoFile();
    void bundledSample();
    void pauseWaitsForEnterOnlyOnTerminal();
};

// Qt Test runs this before the other slots and skips them if it fails. A wrong PAD_BIN_DIR is thus
// reported once, with the path, instead of as a failure in every row.
void TestCalsolveProcess::initTestCase()
{
    QVERIFY2(QFileInfo(calsolvePath()).isExecutable(), qPrintable(calsolvePath()));
}

// Each row streams its values in the order of the columns declared here: four point files, the
// screen file, the expected console text, whether a fit is expected, and the coefficients. Qt Test
// checks the type of each value against its column, which is why literals are wrapped in
// QByteArray and an empty Values{} is spelled out on failing rows.
void TestCalsolveProcess::runs_data()
{
    QTest::addColumn<QByteArray>("targetX");
    QTest::addColumn<QByteArray>("targetY");
    QTest::addColumn<QByteArray>("touchX");
    QTest::addColumn<QByteArray>("touchY");
    QTest::addColumn<QByteArray>("screen");
    QTest::addColumn<QByteArray>("expectedLead");   // stdout before the coefficient lines; the whole stdout on failure
    QTest::addColumn<bool>("fits");
    QTest::addColumn<Values>("expected");           // coefficients, when known

    // The grid spans 10 % to 90 % of a 1920 x 1080 screen. The midpoints 960 and 540 are whole, so
    // rounding moves no point and the expected coefficients are exact.
    const Values tx = gridX(192, 1728), ty = gridY(108, 972);
    // The order is Ax, Bx, Dx, Ay, By, Dy, R1, R2, as printed on the console. With Ax and By at 1
    // and the rest at 0 each touch maps to itself.
    const Values ident{1, 0, 0, 0, 1, 0, 0, 0};
    const QByteArray X = ints(tx), Y = ints(ty);

    // The lead is empty because nothing may come before the coefficients. An empty prefix matches
    // any output, so it is the line count in runs() that catches extra lines.
    QTest::newRow("touches on targets") << X << Y << X << Y << QByteArray("1920 1080\n") << QByteArray() << true << ident;
    const Values sx = gridX(100, 900), sy = gridY(80, 700);
    // Touches 10 px too far right must be moved 10 px left. The coefficients work on a scale where
    // the screen width is 4095, so the offset Dx is -10 * 4095 / 1024 = -39.990234375, while the
    // other coefficients stay those of the identity.
    QTest::newRow("10 px right on 1024x768") << ints(sx) << ints(sy) << ints(plus(sx, 10)) << ints(sy)
                                             << QByteArray("1024 768\n") << QByteArray() << true
                                             << Values{1, 0, -10 * 4095.0 / 1024, 0, 1, 0, 0, 0};
    // Expects the same coefficients as the row before: twelve numbers in the screen file must
    // neither be refused nor change the fit, which depends on the first two.
    QTest::newRow("screen definition with more than eight numbers")
        << ints(sx) << ints(sy) << ints(plus(sx, 10)) << ints(sy) << QByteArray("1024 768 1 2 3 4 5 6 7 8 9 10\n")
        << QByteArray() << true << Values{1, 0, -10 * 4095.0 / 1024, 0, 1, 0, 0, 0};
    // The same nine points as in the first row, written with mixed separators, exponents and a
    // decimal point, and without a trailing space. The result must again be the identity, so the
    // spelling of a number may not matter.
    QTest::newRow("tabs, line breaks, decimals, exponents")
        << QByteArray("192\t960\n1.728e3\r\n192 960 1728 192 960 1728") << QByteArray("108 108 108 540 540 540 972 972 972.0")
        << X << Y << QByteArray("1.92e3\t1080") << QByteArray() << true << ident;
    // The left column of touches lands at 192 - 200 = -8, so a minus sign in a touch file has to
    // be read as part of a valid number. The offset that undoes the shift is 200 * 4095 / 1920 =
    // 426.5625.
    QTest::newRow("negative touch values") << X << Y << ints(plus(tx, -200)) << Y << QByteArray("1920 1080\n")
                                           << QByteArray() << true << Values{1, 0, 200 * 4095.0 / 1920, 0, 1, 0, 0, 0};

    // Closes the console text of the failures below, except where the first target file yields no
    // value at all: those rows expect "no data!!" at the start and no "fail!" at the end.
    const QByteArray fail("\nfail!\n");
    QTest::newRow("no target file") << kMissing << Y << X << Y << QByteArray("1920 1080\n")
                                    << QByteArray("no data!!\npattern/trainTargetX.txt cannot be read: No such file or directory\n")
                                    << false << Values{};
    // An empty file can be read and holds no bad word, so "no data!!" stands alone, without the
    // line that gives a reason.
    QTest::newRow("empty target file") << QByteArray() << Y << X << Y << QByteArray("1920 1080\n")
                                       << QByteArray("no data!!\n") << false << Values{};
    QTest::newRow("target file starts with a word") << QByteArray("x 1 2 3") << Y << X << Y << QByteArray("1920 1080\n")
                                                    << QByteArray("no data!!\npattern/trainTargetX.txt holds \"x\" after 0 values, which is not a number\n")
                                                    << false << Values{};
    // The explicit lengths keep the zero bytes, where a plain C string would end at the first one.
    // All the files are bad here, but the expected text names the first alone, with its
    // unprintable bytes shown as question marks.
    QTest::newRow("binary junk") << QByteArray("\x00\xff\x13\x37junk", 8) << QByteArray("\x01\x02", 2)
                                 << QByteArray("\xfe", 1) << QByteArray() << QByteArray("\x00\x00", 2)
                                 << QByteArray("no data!!\npattern/trainTargetX.txt holds \"???7junk\" after 0 values, which is not a number\n") << false << Values{};
    // One value over the limit of 100000. The other files hold nine values, so the row also shows
    // that the limit is reported ahead of the differing lengths.
    QTest::newRow("more point pairs than any calibration")
        << QByteArray("1 ").repeated(100001) << Y << X << Y << QByteArray("1920 1080\n")
        << QByteArray("too many point pairs: pattern/trainTargetX.txt holds more than 100000 values" + fail) << false << Values{};
    // All four lists have the same length, so the count itself is what gets refused. Each pair
    // gives two equations, and three pairs give six for eight unknowns.
    QTest::newRow("three point pairs") << QByteArray("1 2 3 ") << QByteArray("1 2 3 ") << QByteArray("1 2 3 ")
                                       << QByteArray("1 2 3 ") << QByteArray("1920 1080\n")
                                       << QByteArray("too few point pairs: 3, the fit needs at least 4" + fail) << false << Values{};
    // A word among the numbers would cut the data set short: named, nothing fitted.
    QTest::newRow("word among the targets") << QByteArray("192 960 1728 192 960 x 1728") << Y << X << Y
                                            << QByteArray("1920 1080\n")
                                            << QByteArray("pattern/trainTargetX.txt holds \"x\" after 5 values, which "
                                                          "is not a number" + fail)
                                            << false << Values{};
    // Reading "17x28" yields 17 as the ninth value and leaves "x28". The count then matches the
    // other files, so the leftover text is the one sign that the value is wrong; hence the "after
    // 9 values" in the message.
    QTest::newRow("number glued to a word in a touch file")
        << X << Y << QByteArray("192 960 1728 192 960 1728 192 960 17x28") << Y << QByteArray("1920 1080\n")
        << QByteArray("pattern/trainTouchX.txt holds \"x28\" after 9 values, which is not a number" + fail) << false
        << Values{};
    // Parallel lists of other lengths: the pairs no longer line up.
    QTest::newRow("short companion file")
        << X << Y << X << QByteArray("108 108 108 540 540 540 972 ") << QByteArray("1920 1080\n")
        << QByteArray("the point files hold different numbers of values: pattern/trainTargetX.txt 9, "
                      "pattern/trainTargetY.txt 9, pattern/trainTouchX.txt 9, pattern/trainTouchY.txt 7" + fail)
        << false << Values{};
    // Two lists are also shorter than the minimum of four, yet the message must be about the
    // differing lengths, which tells the user more.
    QTest::newRow("companions too short to fit")
        << X << Y << QByteArray("192 960 ") << QByteArray("108 ") << QByteArray("1920 1080\n")
        << QByteArray("the point files hold different numbers of values: pattern/trainTargetX.txt 9, "
                      "pattern/trainTargetY.txt 9, pattern/trainTouchX.txt 2, pattern/trainTouchY.txt 1" + fail)
        << false << Values{};
    QTest::newRow("longer companion file")
        << ints(tx.mid(0, 8)) << ints(ty.mid(0, 8)) << X << ints(ty.mid(0, 8)) << QByteArray("1920 1080\n")
        << QByteArray("the point files hold different numbers of values: pattern/trainTargetX.txt 8, "
                      "pattern/trainTargetY.txt 8, pattern/trainTouchX.txt 9, pattern/trainTouchY.txt 8" + fail)
        << false << Values{};
    // Unlike a missing trainTargetX.txt, a missing companion gives no "no data!!" line; the reason
    // comes first and "fail!" ends the output.
    QTest::newRow("companion missing")
        << X << Y << kMissing << Y << QByteArray("1920 1080\n")
        << QByteArray("pattern/trainTouchX.txt cannot be read: No such file or directory" + fail) << false << Values{};
    QTest::newRow("screen definition missing") << X << Y << X << Y << kMissing
                                               << QByteArray("no screen definition: pattern/OSscreen_DEF.txt is missing" + fail)
                                               << false << Values{};
    QTest::newRow("screen definition with one number")
        << X << Y << X << Y << QByteArray("1920\n")
        << QByteArray("bad screen definition: pattern/OSscreen_DEF.txt holds fewer than two numbers" + fail) << false << Values{};
    QTest::newRow("screen width zero")
        << X << Y << X << Y << QByteArray("0 1080\n")
        << QByteArray("bad screen definition: width and height must be positive, got 0 x 1080" + fail) << false << Values{};
    QTest::newRow("screen height negative")
        << X << Y << X << Y << QByteArray("1920 -1080\n")
        << QByteArray("bad screen definition: width and height must be positive, got 1920 x -1080" + fail) << false << Values{};
    // The points rise by 150 for each 300 to the right, so they share a line that is neither a row
    // nor a column. Targets and touches are both collinear, and the message names the targets.
    QTest::newRow("collinear points") << QByteArray("100 400 700 1000 1300 ") << QByteArray("100 250 400 550 700 ")
                                      << QByteArray("100 400 700 1000 1300 ") << QByteArray("100 250 400 550 700 ") << QByteArray("1920 1080\n")
                                      << QByteArray("fit refused: the targets all lie on one line; the mapping needs points spread over the screen" + fail)
                                      << false << Values{};
    // Three columns of targets on one line, touches spread: the linear system
    // solves, but maps the screen onto a line.
    QTest::newRow("collinear targets, spread touches")
        << QByteArray("192 192 192 960 960 960 1728 1728 1728 ") << QByteArray("540 540 540 540 540 540 540 540 540 ")
        << X << Y << QByteArray("1920 1080\n")
        << QByteArray("fit refused: the targets all lie on one line; the mapping needs points spread over the screen" + fail)
        << false << Values{};
    // The touches rise 50 for every 100 while the targets form a proper grid, so this reaches the
    // check on the touches.
    QTest::newRow("collinear touches, spread targets")
        << X << Y << QByteArray("100 200 300 400 500 600 700 800 900 ") << QByteArray("50 100 150 200 250 300 350 400 450 ")
        << QByteArray("1920 1080\n")
        << QByteArray("fit refused: the touches all lie on one line; the mapping needs points spread over the screen" + fail)
        << false << Values{};
    QTest::newRow("repeated points") << QByteArray("5 5 5 5 5 ") << QByteArray("5 5 5 5 5 ") << QByteArray("5 5 5 5 5 ")
                                     << QByteArray("5 5 5 5 5 ") << QByteArray("1920 1080\n")
                                     << QByteArray("fit refused: the targets all lie on one point; the mapping needs points spread over the screen" + fail)
                                     << false << Values{};
    // The points are the corners of a square, so the one-line check does not apply. Products of
    // two such values exceed the range of a double (1e300 * 1e300 overflows to infinity), and the
    // fit itself must notice: "fit failed", not "fit refused".
    QTest::newRow("values too large to fit") << QByteArray("1e300 -1e300 1e300 -1e300 ") << QByteArray("1e300 1e300 -1e300 -1e300 ")
                                             << QByteArray("1e300 -1e300 1e300 -1e300 ") << QByteArray("1e300 1e300 -1e300 -1e300 ")
                                             << QByteArray("1920 1080\n")
                                             << QByteArray("fit failed: the point pairs do not determine the mapping (repeated or collinear points, or values out of range)" + fail)
                                             << false << Values{};
}

// Writes the row's files beside an old result, runs the solver there and takes one of two paths. A
// failing row must print exactly the expected text and leave the old result alone; a fitting row
// must replace it with eight numbers that agree with the console and with the expected
// coefficients.
void TestCalsolveProcess::runs()
{
    QFETCH(QByteArray, targetX);
    QFETCH(QByteArray, targetY);
    QFETCH(QByteArray, touchX);
    QFETCH(QByteArray, touchY);
    QFETCH(QByteArray, screen);
    QFETCH(QByteArray, expectedLead);
    QFETCH(bool, fits);
    QFETCH(Values, expected);

    Workspace ws;
    QVERIFY(ws.dir.isValid());
    QVERIFY(QDir(ws.dir.path()).mkpath("pattern") && QDir(ws.dir.path()).mkpath("output"));
    QVERIFY(ws.put("pattern/trainTargetX.txt", targetX) && ws.put("pattern/trainTargetY.txt", targetY)
            && ws.put("pattern/trainTouchX.txt", touchX) && ws.put("pattern/trainTouchY.txt", touchY)
            && ws.put("pattern/OSscreen_DEF.txt", screen) && ws.put("output/result.txt", kOldResult));

    const Run r = runCalsolve(ws.dir.path());
    // The exit code is 0 for refused input too, so success and failure have to be told apart by
    // the console text and the result file.
    QCOMPARE(r.exitCode, 0);

    if (!fits) {
        QCOMPARE(r.out, expectedLead);
        QCOMPARE(ws.result(), kOldResult);
        // Hidden files are listed as well, so a temporary file left behind in the output folder
        // fails the test even if its name starts with a dot.
        QCOMPARE(QDir(ws.dir.filePath("output")).entryList(QDir::Files | QDir::Hidden), QStringList{"result.txt"});
        return;
    }

    QVERIFY2(r.out.startsWith(expectedLead), r.out.constData());
    QVERIFY2(r.out.endsWith("\n\nsucces!\n"), r.out.constData());
    // Eight coefficient lines, one blank line and the "succes!" line make ten line ends, on top of
    // those in the lead. A stray message between them would show up here.
    QCOMPARE(r.out.count('\n'), expectedLead.count('\n') + 10);
    const Values shown = coefficientsFromConsole(r.out);
    QCOMPARE(shown.size(), 8);

    // result.txt: eight %.15g numbers, single spaces, nothing after the last.
    const QByteArray res = ws.result();
    // Must come before the split: a match guarantees eight fields, so fields[i] below stays in
    // range.
    QVERIFY2(QRegularExpression("^(-?[0-9.]+(e[-+][0-9]{2,3})?)( -?[0-9.]+(e[-+][0-9]{2,3})?){7}$")
                 .match(QString::fromLatin1(res)).hasMatch(), res.constData());
    const QList<QByteArray> fields = res.split(' ');
    for (int i = 0; i < 8; ++i) {
        const double v = fields[i].toDouble();
        // Parsing a field and printing it again with 15 significant digits must give the same
        // text, so a field such as "1.50" or one with 17 digits fails.
        QCOMPARE(QByteArray(qPrintable(QString::asprintf("%.15g", v))), fields[i]);
        // Rounding to nine decimals moves the console value by up to 5e-10; the limit leaves a
        // little room above that for the 15 digits of the file.
        QVERIFY2(std::fabs(v - shown[i]) <= 6e-10, qPrintable(QString("field %1").arg(i)));
        if (!expected.isEmpty()) {
            // The offsets at 2 and 5 are added once to values up to 4095, so 1e-6 is tight enough.
            // R1 and R2 are multiplied by coordinates up to 4095 and act on the denominator, so
            // they get the narrowest limit.
            const double tol = (i == 2 || i == 5) ? 1e-6 : (i >= 6 ? 1e-12 : 1e-9);
            QVERIFY2(std::fabs(v - expected[i]) < tol,
                     qPrintable(QString("coefficient %1: %2 vs %3").arg(i).arg(v, 0, 'g', 17).arg(expected[i])));
        }
    }
    QCOMPARE(QDir(ws.dir.filePath("output")).entryList(QDir::Files | QDir::Hidden), QStringList{"result.txt"});
}

// Leaves out the "output" folder on purpose. The fit succeeds and the write fails, and the solver
// must report that without creating the folder itself.
void TestCalsolveProcess::outputFolderMissing()
{
    Workspace ws;
    QVERIFY(QDir(ws.dir.path()).mkpath("pattern"));
    const QByteArray X = ints(gridX(192, 1728)), Y = ints(gridY(108, 972));
    QVERIFY(ws.put("pattern/trainTargetX.txt", X) && ws.put("pattern/trainTargetY.txt", Y)
            && ws.put("pattern/trainTouchX.txt", X) && ws.put("pattern/trainTouchY.txt", Y)
            && ws.put("pattern/OSscreen_DEF.txt", "1920 1080\n"));
    const Run r = runCalsolve(ws.dir.path());
    QCOMPARE(r.exitCode, 0);
    // The console still shows the fit, then why the result is not there
    // and "fail!": a success without its file would be a lie.
    QVERIFY2(!r.out.contains("succes!"), r.out.constData());
    QVERIFY2(r.out.endsWith("\n\noutput/result.txt could not be written (cannot create a temporary file beside "
                            "output/result.txt: No such file or directory)\nfail!\n"),
             r.out.constData());
    QCOMPARE(coefficientsFromConsole(r.out).size(), 8);
    QVERIFY(!QFileInfo::exists(ws.dir.filePath("output")));
}

void TestCalsolveProcess::pointFileThatIsNoFile_data()
{
    // The kind decides which object the test puts in place of trainTouchY.txt, and the message is
    // the complete expected output, so no coefficient line may precede it.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("folder") << "folder" << QByteArray("pattern/trainTouchY.txt cannot be read: it is a folder, not a file\nfail!\n");
    // A FIFO nobody writes would block the solver for ever.
    QTest::newRow("fifo") << "fifo" << QByteArray("pattern/trainTouchY.txt cannot be read: it is not a regular file\nfail!\n");
}

void TestCalsolveProcess::pointFileThatIsNoFile()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, message);
    Workspace ws;
    QVERIFY(QDir(ws.dir.path()).mkpath("pattern") && QDir(ws.dir.path()).mkpath("output"));
    const QByteArray X = ints(gridX(192, 1728)), Y = ints(gridY(108, 972));
    // trainTouchY.txt is left out here because its name is taken below by a folder or a FIFO. The
    // old result is there to show that a refused run does not touch it.
    QVERIFY(ws.put("pattern/trainTargetX.txt", X) && ws.put("pattern/trainTargetY.txt", Y)
            && ws.put("pattern/trainTouchX.txt", X) && ws.put("pattern/OSscreen_DEF.txt", "1920 1080\n")
            && ws.put("output/result.txt", kOldResult));
    const QByteArray path = QFile::encodeName(ws.dir.filePath("pattern/trainTouchY.txt"));
    if (kind == "folder")
        QVERIFY(QDir().mkpath(ws.dir.filePath("pattern/trainTouchY.txt")));
    else
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    const Run r = runCalsolve(ws.dir.path());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, message);
    QCOMPARE(ws.result(), kOldResult);
}

// The third column tells whether the run should go on to solve. The last two rows show that a
// misspelt option, or --help after another argument, counts as no option.
void TestCalsolveProcess::helpAndVersionTouchNoFile_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("solves");
    QTest::newRow("--version") << QStringList{"--version"} << QByteArray("calsolve " PAD_VERSION_STRING "\n") << false;
    QTest::newRow("--help") << QStringList{"--help"} << QByteArray("Usage: calsolve\n") << false;
    // Anything else is ignored, as the calibration tool's callers expect.
    QTest::newRow("other argument") << QStringList{"--versions"} << QByteArray("Ax =\t") << true;
    QTest::newRow("--help among others") << QStringList{"x", "--help"} << QByteArray("Ax =\t") << true;
}

void TestCalsolveProcess::helpAndVersionTouchNoFile()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, output);
    QFETCH(bool, solves);
    Workspace ws;
    QVERIFY(QDir(ws.dir.path()).mkpath("pattern") && QDir(ws.dir.path()).mkpath("output"));
    const QByteArray X = ints(gridX(192, 1728)), Y = ints(gridY(108, 972));
    QVERIFY(ws.put("pattern/trainTargetX.txt", X) && ws.put("pattern/trainTargetY.txt", Y)
            && ws.put("pattern/trainTouchX.txt", X) && ws.put("pattern/trainTouchY.txt", Y)
            && ws.put("pattern/OSscreen_DEF.txt", "1920 1080\n"));
    const Run r = runCalsolve(ws.dir.path(), args);
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.startsWith(output), r.out.constData());
    // No result.txt is put in place beforehand, so its absence afterwards proves that an
    // informational option wrote nothing, and its presence that the solver really ran.
    QCOMPARE(ws.result() == kMissing, !solves);
}

void TestCalsolveProcess::bundledSample()
{
    Workspace ws;
    const QString sample = qEnvironmentVariable("PAD_SOURCE_DIR") + "/calsolve/sample/pattern";
    QVERIFY(QDir(ws.dir.path()).mkpath("pattern") && QDir(ws.dir.path()).mkpath("output"));
    // The order fixes the indexes used below: cols[0] and cols[1] hold the targets, cols[2] and
    // cols[3] the touches.
    const QStringList names{"trainTargetX.txt", "trainTargetY.txt", "trainTouchX.txt", "trainTouchY.txt", "OSscreen_DEF.txt"};
    QList<QList<double>> cols;
    for (const QString &n : names) {
        QFile f(sample + "/" + n);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
        const QByteArray bytes = f.readAll();
        // The writer's form: integers, each followed by one space.
        if (n != "OSscreen_DEF.txt")
            QVERIFY(QRegularExpression("^(-?[0-9]+ ){9}$").match(QString::fromLatin1(bytes)).hasMatch());
        else
            QCOMPARE(bytes, QByteArray("1920 1080\n"));
        QList<double> vals;
        // simplified() removes the space after the last number; without that the split would add
        // an empty tenth entry that converts to 0.
        for (const QByteArray &t : bytes.simplified().split(' '))
            vals << t.toDouble();
        cols << vals;
        QVERIFY(ws.put("pattern/" + n, bytes));
    }
    const Run r = runCalsolve(ws.dir.path());
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.endsWith("\n\nsucces!\n"), r.out.constData());
    const QList<QByteArray> f = ws.result().split(' ');
    QCOMPARE(f.size(), 8);
    Values c;
    for (const QByteArray &v : f)
        c << v.toDouble();
    // Each recorded touch maps back to within a few pixels of its target.
    for (int k = 0; k < 9; ++k) {
        // Scales the touch from pixels to the range the coefficients expect, so pixel 960 of 1920
        // becomes 2047.5. The results X and Y are scaled back to pixels below before they are
        // compared with the targets.
        const double x = cols[2][k] * 4095 / 1920, y = cols[3][k] * 4095 / 1080;
        const double den = c[6] * x + c[7] * y + 1;
        const double X = (c[0] * x + c[1] * y + c[2]) / den * 1920 / 4095;
        const double Y = (c[3] * x + c[4] * y + c[5]) / den * 1080 / 4095;
        // Nine points give 18 equations for eight unknowns, so the fit cannot be expected to hit
        // each target exactly; a distance under 3 px is accepted.
        QVERIFY2(std::hypot(X - cols[0][k], Y - cols[1][k]) < 3.0, qPrintable(QString("point %1").arg(k)));
    }
}

// Gives the solver one end of a pseudo-terminal as standard input and keeps the other end to play
// the keyboard. The "pattern" folder stays empty, which leads to "no data!!" and the prompt.
void TestCalsolveProcess::pauseWaitsForEnterOnlyOnTerminal()
{
    // With a terminal on standard input "no data!!" waits for Enter; every
    // other run above already showed that without one it does not.
    Workspace ws;
    QVERIFY(QDir(ws.dir.path()).mkpath("pattern"));
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process. The grantpt() and unlockpt() calls that follow are required before the other end
    // can be opened.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
    const QString slave = QString::fromLatin1(ptsname(master));

    QProcess p;
    p.setWorkingDirectory(ws.dir.path());
    p.setStandardInputFile(slave);
    p.start(calsolvePath(), QStringList{});
    QVERIFY(p.waitForStarted(60000));
    QByteArray out;
    QDeadlineTimer deadline(60000);
    // Output can arrive in pieces, so it is gathered until the prompt is complete. The loop also
    // ends if the solver exits or the time runs out, and the checks after it then fail with the
    // text received so far.
    while (!out.contains("Press Enter") && !deadline.hasExpired() && p.state() == QProcess::Running) {
        p.waitForReadyRead(1000);
        out += p.readAllStandardOutput();
    }
    QVERIFY2(out.startsWith("no data!!\n") && out.contains("Press Enter"), out.constData());
    // Still running after the prompt means that it waits; the line end written next acts as the
    // Enter key and must let it finish.
    QCOMPARE(p.state(), QProcess::Running);
    QCOMPARE(::write(master, "\n", 1), ssize_t(1));
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    ::close(master);
}

// Supplies a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestCalsolveProcess)
#include "tst_calsolve_process.moc"
