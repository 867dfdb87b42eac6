// Reading the point lists and screen definition, formatting the result file
// and console lines, and replacing the result file safely.
#include "coordfit/ResultText.h"
#include "calib/ExchangeFiles.h"
#include "coordfit/FileReplace.h"

#include <QtTest>

#include <sstream>

#include <cmath>
#include <limits>

using Values = QVector<double>;

// A slot ending in _data fills the table for the slot of the same name, which Qt Test then runs
// once per row, so a new case there needs just a new row. Slots that touch the disk make their own
// QTemporaryDir, removed on return, so no run sees what another left behind.
class TestExchangeFiles : public QObject {
    Q_OBJECT
private slots:
    void parseNumbers_data();
    void parseNumbers();
    void readNumberFileMissingVersusEmpty();
    void readResultNumbers_data();
    void readResultNumbers();
    void formatResult_data();
    void formatResult();
    void consoleLines();
    void replaceOverwritesLongerFile();
    void replaceFailureLeavesNoTrace_data();
    void replaceFailureLeavesNoTrace();
};

void TestExchangeFiles::parseNumbers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("maxCount");
    QTest::addColumn<Values>("expected");
    QTest::addColumn<QByteArray>("badToken"); // what stopped the list, when not its end

    const int many = 1000;
    QTest::newRow("writer's form, trailing space") << QByteArray("100 200 ") << many << Values{100, 200} << QByteArray();
    QTest::newRow("non-number token ends the list") << QByteArray("10 20 x 30") << many << Values{10, 20} << QByteArray("x");
    QTest::newRow("tabs and line breaks") << QByteArray("1\t2\n3\r\n\n4") << many << Values{1, 2, 3, 4} << QByteArray();
    QTest::newRow("decimals, exponents, signs") << QByteArray("12.5 1e3 -7 +3 -0.25e-2") << many
                                                << Values{12.5, 1000, -7, 3, -0.0025} << QByteArray();
    // Running out of text is an ordinary end, so this row and the next expect no bad token.
    QTest::newRow("empty") << QByteArray("") << many << Values{} << QByteArray();
    QTest::newRow("only white space") << QByteArray("  \n\t ") << many << Values{} << QByteArray();
    QTest::newRow("starts with a word") << QByteArray("abc 1 2") << many << Values{} << QByteArray("abc");
    // The longest leading part that reads as a number still counts: 12 is kept, and abc, the rest
    // of the same token, is what stopped the list. The 5 is never reached.
    QTest::newRow("number glued to a word") << QByteArray("12abc 5") << many << Values{12} << QByteArray("abc");
    // A value too large for a double stops the list as a word does. The token is reported whole,
    // and the 3 read before it stays.
    QTest::newRow("out of range ends the list") << QByteArray("3 1e999 5") << many << Values{3} << QByteArray("1e999");
    // The length is passed because a QByteArray built from the bare literal would end at the
    // leading zero byte, and the row would test empty text.
    QTest::newRow("binary junk") << QByteArray("\x00\x01\xff\xfe 12", 8) << many << Values{} << QByteArray("\x00\x01\xff\xfe", 4);
    // The zero byte directly follows the digit: it ends the number without spoiling it, and is
    // itself the one-byte bad token.
    QTest::newRow("NUL after a value") << QByteArray("5\x00 6", 4) << many << Values{5} << QByteArray("\x00", 1);
    // Reaching maxCount is not a bad token either: with room for 8, the 9 and 10 are left alone
    // and badToken stays empty.
    QTest::newRow("more than the table holds") << QByteArray("1 2 3 4 5 6 7 8 9 10") << 8
                                               << Values{1, 2, 3, 4, 5, 6, 7, 8} << QByteArray();
    QTest::newRow("negative and huge in range") << QByteArray("-1920 1e300") << many << Values{-1920, 1e300} << QByteArray();
}

void TestExchangeFiles::parseNumbers()
{
    QFETCH(QByteArray, text);
    QFETCH(int, maxCount);
    QFETCH(Values, expected);
    QFETCH(QByteArray, badToken);
    // The same text goes through both the string and the stream form, which must agree on the
    // values; the stream form also tells what stopped it.
    const std::vector<double> got = calib::exchange::parseNumbers(text.toStdString(), static_cast<std::size_t>(maxCount));
    QCOMPARE(Values(got.begin(), got.end()), expected);
    std::istringstream in(text.toStdString());
    const calib::exchange::NumberList list = calib::exchange::parseNumberList(in, static_cast<std::size_t>(maxCount));
    QCOMPARE(Values(list.values.begin(), list.values.end()), expected);
    // fromStdString takes the length from the string, so tokens with zero bytes are compared in
    // full.
    QCOMPARE(QByteArray::fromStdString(list.badToken), badToken);
}

void TestExchangeFiles::readNumberFileMissingVersusEmpty()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A file that isn't there and one with nothing in it both give no values, so `opened` alone
    // tells them apart.
    const calib::exchange::NumberFile missing = calib::exchange::readNumberFile(dir.filePath("nope.txt").toStdString(), 8);
    QVERIFY(!missing.opened);
    QVERIFY(missing.values.empty());

    QFile f(dir.filePath("empty.txt"));
    // Opening for writing creates the file, and closing it at once leaves it at zero bytes.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const calib::exchange::NumberFile empty = calib::exchange::readNumberFile(f.fileName().toStdString(), 8);
    QVERIFY(empty.opened);
    QVERIFY(empty.values.empty());
}

// What a reader of the result file takes: all of the first `count` values,
// each finite, or nothing (the caller keeps what it had).
void TestExchangeFiles::readResultNumbers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<Values>("expected");

    const Values eight{1.5, -2, 300, 4, 5, 6, 0.0001, -0.0002};
    QTest::newRow("the solver's form") << QByteArray("1.5 -2 300 4 5 6 0.0001 -0.0002") << 8 << eight;
    // The same eight values in other spellings: 3e2 is 300 and 1e-4 is 0.0001. The closing line
    // break is no error.
    QTest::newRow("line end and exponents") << QByteArray("1.5 -2 3e2 4 5 6 1e-4 -2e-4\n") << 8 << eight;
    QTest::newRow("nine: the first eight") << QByteArray("1 2 3 4 5 6 7 8 9") << 8 << Values{1, 2, 3, 4, 5, 6, 7, 8};
    // One value short gives an empty list, not the seven found, so a caller can't mix part of a
    // new result with an old one.
    QTest::newRow("seven of eight") << QByteArray("1 2 3 4 5 6 7\n") << 8 << Values{};
    QTest::newRow("six of eight, the export's six") << QByteArray("1 2 3 4 5 6") << 6 << Values{1, 2, 3, 4, 5, 6};
    // The word stops the list at seven, so the 8 behind it can't complete the set. In the next row
    // six were asked for and six were read before the word, which then does no harm.
    QTest::newRow("a word before the eighth") << QByteArray("1 2 3 4 5 6 7 x 8") << 8 << Values{};
    QTest::newRow("a word after the sixth") << QByteArray("1 2 3 4 5 6 fail!") << 6 << Values{1, 2, 3, 4, 5, 6};
    QTest::newRow("starts with a word") << QByteArray("fail! 1 2 3 4 5 6 7 8") << 8 << Values{};
    // In this row and the next two a single value that isn't finite, or doesn't fit a double,
    // rejects all eight, wherever it stands.
    QTest::newRow("nan") << QByteArray("1 2 3 nan 5 6 7 8") << 8 << Values{};
    QTest::newRow("inf") << QByteArray("1 2 3 4 5 6 7 inf") << 8 << Values{};
    QTest::newRow("out of range") << QByteArray("1 2 3 4 5 6 7 1e999") << 8 << Values{};
    QTest::newRow("empty") << QByteArray() << 8 << Values{};
}

void TestExchangeFiles::readResultNumbers()
{
    QFETCH(QByteArray, text);
    QFETCH(int, count);
    QFETCH(Values, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile f(dir.filePath("result.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A short write would leave the row testing another text than the one it names.
    QCOMPARE(f.write(text), qint64(text.size()));
    // Bytes can wait in QFile's buffer until the close, and the function under test opens the file
    // by name on its own.
    f.close();
    const std::vector<double> got = calib::exchange::readResultNumbers(f.fileName().toStdString(), std::size_t(count));
    QCOMPARE(Values(got.begin(), got.end()), expected);
    // No file, no values.
    QVERIFY(calib::exchange::readResultNumbers(dir.filePath("missing.txt").toStdString(), std::size_t(count)).empty());
}

void TestExchangeFiles::formatResult_data()
{
    QTest::addColumn<Values>("coeffs");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("identity") << Values{1, 0, 0, 0, 1, 0, 0, 0} << QByteArray("1 0 0 0 1 0 0 0");
    // %.15g keeps 15 significant digits, so the 16 digits of 1234.567890123456 are rounded to end
    // in 346. It turns to the exponent form from 1e15 up and below 0.0001: 123456789012345 has
    // just 15 digits and stays plain, as does -0.0001, while 0.00001234 becomes 1.234e-05.
    QTest::newRow("%.15g cases") << Values{0.5, 1234.567890123456, 0.00001234, -39.990234375, 1e15, 123456789012345, -0.0001, 2.5e-7}
                                 << QByteArray("0.5 1234.56789012346 1.234e-05 -39.990234375 1e+15 123456789012345 -0.0001 2.5e-07");
}

void TestExchangeFiles::formatResult()
{
    QFETCH(Values, coeffs);
    QFETCH(QByteArray, expected);
    // The members are filled by position, so a row lists its coefficients in the struct's order
    // and must hold eight of them.
    const s_OutputData o{coeffs[0], coeffs[1], coeffs[2], coeffs[3], coeffs[4], coeffs[5], coeffs[6], coeffs[7]};
    const std::string got = solver::formatResult(o);
    QCOMPARE(QByteArray::fromStdString(got), expected);
    // Readers that read numbers to the end of the stream get exactly eight.
    QCOMPARE(calib::exchange::parseNumbers(got, 100).size(), std::size_t(8));
}

void TestExchangeFiles::consoleLines()
{
    // -39.990234375 has exactly nine decimals and prints unchanged, while 1.6e-9 has to be rounded
    // at the ninth and prints as 0.000000002.
    const s_OutputData o{1, 0, -39.990234375, 0, 1, 0, 1.6e-9, -2};
    QCOMPARE(QByteArray::fromStdString(solver::formatCoefficientLines(o)),
             QByteArray("Ax =\t1.000000000\nBx =\t0.000000000\nDx =\t-39.990234375\nAy =\t0.000000000\n"
                        "By =\t1.000000000\nDy =\t0.000000000\nR1 =\t0.000000002\nR2 =\t-2.000000000\n"));
    // A huge value is printed whole, not cut at a buffer's end.
    const s_OutputData big{1e300, 0, 0, 0, 0, 0, 0, 0};
    const std::string lines = solver::formatCoefficientLines(big);
    const std::string first = lines.substr(0, lines.find('\n'));
    // 1e300 has 301 digits before the point, and the 10 is the point with nine decimals. With the
    // 5 characters of label and tab the line is 316 long.
    QCOMPARE(first.size(), std::string("Ax =\t").size() + 301 + 10);
}

void TestExchangeFiles::replaceOverwritesLongerFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("result.txt");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // 500 bytes against the 15 of the new text: writing over the old bytes without cutting the
    // file would leave a tail of sevens.
    old.write(QByteArray(500, '7'));
    old.close();

    std::string error;
    QVERIFY(replaceFileContents(path.toStdString(), "1 0 0 0 1 0 0 0", &error));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("1 0 0 0 1 0 0 0"));
    // The folder must hold the result alone. Hidden files are listed too, so a temporary file left
    // beside it fails the case.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"result.txt"});
}

void TestExchangeFiles::replaceFailureLeavesNoTrace_data()
{
    QTest::addColumn<QString>("target");
    // Nothing creates this folder, so there is no place to put even a temporary file.
    QTest::newRow("folder missing") << QString("missing/result.txt");
    QTest::newRow("target is a folder") << QString("output/result.txt");
}

void TestExchangeFiles::replaceFailureLeavesNoTrace()
{
    QFETCH(QString, target);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Makes output and, inside it, a folder that bears the result file's name. Both rows get it,
    // so the checks below hold for either target.
    QVERIFY(QDir(dir.path()).mkpath("output/result.txt"));
    std::string error;
    QVERIFY(!replaceFileContents(dir.filePath(target).toStdString(), "1 2 3", &error));
    QVERIFY(!error.empty());
    QVERIFY(QFileInfo(dir.filePath("output/result.txt")).isDir());
    // The folder must still be the only entry: a temporary file written before the replace failed
    // has to be gone again. NoDotAndDotDot keeps "." and ".." out of the list.
    QCOMPARE(QDir(dir.filePath("output")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"result.txt"});
    // A failed replace must not create the parent folder on its way.
    QVERIFY(!QFileInfo::exists(dir.filePath("missing")));
}

// The cases need no event loop, so no application object is made. The .moc include has to follow
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_APPLESS_MAIN(TestExchangeFiles)
#include "tst_exchangefiles.moc"
