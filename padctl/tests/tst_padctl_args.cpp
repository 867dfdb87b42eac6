// padctl's command line: every command and option, and the usage errors
// (status 2) kept apart from values out of range (refused later, status 4).
#include "padctl_core/JsonValue.h"
#include "padctl_core/PadctlArgs.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// Lets QTest keep the enum in a data column and QFETCH take it out again. It has to stand at
// global scope, ahead of the first use as a column type.
Q_DECLARE_METATYPE(PadctlCommand)

class TestPadctlArgs : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs the slots by name: X_data fills the table, then X runs once per row. A renamed
    // test needs its _data slot renamed with it.
    void parses_data();
    void parses();
    void usageErrors_data();
    void usageErrors();
    void jsonStringsStayValid_data();
    void jsonStringsStayValid();
};

// Command lines that must parse without an error. A row lists its values in the order of the
// columns below, and the types must match: a value of another type fails at run time, not when
// compiling.
void TestPadctlArgs::parses_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<PadctlCommand>("command");
    QTest::addColumn<bool>("hasValue");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("json");
    QTest::addColumn<bool>("force");
    using C = PadctlCommand;
    QTest::newRow("info") << QStringList{"info"} << C::Info << false << 0 << "" << false << false;
    QTest::newRow("info --json") << QStringList{"info", "--json"} << C::Info << false << 0 << "" << true << false;
    QTest::newRow("--json first") << QStringList{"--json", "info"} << C::Info << false << 0 << "" << true << false;
    QTest::newRow("threshold show") << QStringList{"threshold"} << C::Threshold << false << 0 << "" << false << false;
    QTest::newRow("threshold 20") << QStringList{"threshold", "20"} << C::Threshold << true << 20 << "" << false << false;
    // Out of range for the command but correct as a command line: the parser has to hand 99 on
    // unchanged so that the command can refuse it with its own status.
    QTest::newRow("threshold 99 (refused later)") << QStringList{"threshold", "99"} << C::Threshold << true << 99 << ""
                                                  << false << false;
    QTest::newRow("threshold 9999999 (refused later, not a usage error)")
        << QStringList{"threshold", "9999999"} << C::Threshold << true << 9999999 << "" << false << false;
    // The leading dash must not make this an unknown option; -3 has to arrive as the value.
    QTest::newRow("threshold -3 (refused later)") << QStringList{"threshold", "-3"} << C::Threshold << true << -3 << ""
                                                  << false << false;
    QTest::newRow("option 2") << QStringList{"option", "2"} << C::Option << true << 2 << "" << false << false;
    QTest::newRow("backup") << QStringList{"backup"} << C::Backup << false << 0 << "" << false << false;
    // The '/' makes this a file name although no such file need exist, which a backup target
    // usually does not.
    QTest::newRow("backup file") << QStringList{"backup", "./b.padbak"} << C::Backup << false << 0 << "./b.padbak"
                                 << false << false;
    QTest::newRow("backup into an absolute path") << QStringList{"backup", "/tmp/b.padbak"} << C::Backup << false << 0
                                                  << "/tmp/b.padbak" << false << false;
    // The same position as a file name, but a word without '/' is read as a subcommand.
    QTest::newRow("backup list") << QStringList{"backup", "list"} << C::BackupList << false << 0 << "" << false
                                 << false;
    QTest::newRow("backup list --json") << QStringList{"backup", "list", "--json"} << C::BackupList << false << 0 << ""
                                        << true << false;
    QTest::newRow("backup show 2") << QStringList{"backup", "show", "2"} << C::BackupShow << true << 2 << "" << false
                                   << false;
    QTest::newRow("backup show file") << QStringList{"backup", "show", "dir/b.padbak"} << C::BackupShow << false << 0
                                      << "dir/b.padbak" << false << false;
    QTest::newRow("restore") << QStringList{"restore", "./b.padbak"} << C::Restore << false << 0 << "./b.padbak"
                             << false << false;
    // The parser stores the number and leaves `file` empty; resolveListedBackup turns it into a
    // path later.
    QTest::newRow("restore a listed number") << QStringList{"restore", "3"} << C::Restore << true << 3 << "" << false
                                             << false;
    // The option stands between the command and its file, so the parser may not expect options at
    // the end.
    QTest::newRow("restore --force") << QStringList{"restore", "--force", "./b.padbak"} << C::Restore << false << 0
                                     << "./b.padbak" << false << true;
    // The "--" itself must vanish: it is neither an error nor the file.
    QTest::newRow("restore -- -file") << QStringList{"restore", "--", "./-b.padbak"} << C::Restore << false << 0
                                      << "./-b.padbak" << false << false;
    QTest::newRow("calibration") << QStringList{"calibration"} << C::CalibrationList << false << 0 << "" << false
                                 << false;
    // No number was given, so hasValue is false, yet value is 1: the newest calibration is the
    // default. Code that needs the number can read value without testing hasValue.
    QTest::newRow("calibration restore") << QStringList{"calibration", "restore"} << C::CalibrationRestore << false
                                         << 1 << "" << false << false;
    QTest::newRow("calibration restore 3") << QStringList{"calibration", "restore", "3"} << C::CalibrationRestore
                                           << true << 3 << "" << false << false;
    QTest::newRow("calibration neutral") << QStringList{"calibration", "neutral"} << C::CalibrationNeutral << false
                                         << 0 << "" << false << false;
    QTest::newRow("calibration load") << QStringList{"calibration", "load", "output/result.txt"}
                                      << C::CalibrationLoad << false << 0 << "output/result.txt" << false << false;
}

// Compares all the fields that have a column. The remaining ones, such as withoutBackup and the
// screen size, are not looked at here.
void TestPadctlArgs::parses()
{
    QFETCH(QStringList, args);
    QFETCH(PadctlCommand, command);
    QFETCH(bool, hasValue);
    QFETCH(int, value);
    QFETCH(QString, file);
    QFETCH(bool, json);
    QFETCH(bool, force);
    std::vector<std::string> v;
    for (const QString &a : args)
        v.push_back(a.toStdString());
    const PadctlArgs a = parsePadctlArgs(v);
    // Comes first, so a row that fails to parse shows the parser's own message instead of a
    // puzzling field mismatch.
    QVERIFY2(a.error.empty(), a.error.c_str());
    QVERIFY(a.command == command);
    QCOMPARE(a.hasValue, hasValue);
    // value is a long in PadctlArgs; the rows stay within int, so the cast loses nothing.
    QCOMPARE(int(a.value), value);
    QCOMPARE(QString::fromStdString(a.file), file);
    QCOMPARE(a.json, json);
    QCOMPARE(a.force, force);
}

// The message column holds a fragment of the expected error, so wording around it may change
// without breaking a row. The 'flash' row would therefore also pass if a suggestion were added
// after it.
void TestPadctlArgs::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing") << QStringList{} << "no command";
    QTest::newRow("unknown command") << QStringList{"flash"} << "unknown command 'flash'";
    // One letter is missing, close enough for nearestWord to offer the real command.
    QTest::newRow("unknown command, the nearest named") << QStringList{"thresold", "20"}
                                                        << "unknown command 'thresold' (did you mean 'threshold'?)";
    QTest::newRow("backup into a word") << QStringList{"backup", "list2"}
                                        << "unknown backup command 'list2' (did you mean 'list'?)";
    QTest::newRow("backup show nothing") << QStringList{"backup", "show"} << "needs a listed number or a file";
    QTest::newRow("backup show a word") << QStringList{"backup", "show", "newest"} << "no backup 'newest'";
    // A word without '/' still names a file when one of that name exists, so this row needs a
    // working directory without a b.padbak.
    QTest::newRow("restore a word") << QStringList{"restore", "b.padbak"} << "no backup 'b.padbak'";
    // Unlike a threshold out of range, a list number below 1 is already turned down by the parser.
    QTest::newRow("restore 0") << QStringList{"restore", "0"} << "backup numbers start at 1";
    QTest::newRow("unknown option") << QStringList{"info", "--jsn"} << "unknown option '--jsn'";
    QTest::newRow("threshold word") << QStringList{"threshold", "high"} << "must be a number";
    // The whole word must be a number; reading the leading 1 and dropping the rest would set a
    // threshold nobody asked for.
    QTest::newRow("threshold 1e3") << QStringList{"threshold", "1e3"} << "must be a number";
    QTest::newRow("--without-backup on threshold") << QStringList{"threshold", "9", "--without-backup"}
                                                   << "--without-backup belongs to restore";
    QTest::newRow("threshold two values") << QStringList{"threshold", "6", "7"} << "too many";
    QTest::newRow("option word") << QStringList{"option", "two"} << "must be a number";
    QTest::newRow("info extra") << QStringList{"info", "x"} << "too many";
    QTest::newRow("restore without file") << QStringList{"restore"} << "needs a listed backup number or a file";
    QTest::newRow("restore two files") << QStringList{"restore", "./a", "./b"} << "too many";
    QTest::newRow("--force on info") << QStringList{"info", "--force"} << "--force belongs to restore";
    QTest::newRow("--force on backup") << QStringList{"backup", "--force"} << "--force belongs to restore";
    QTest::newRow("calibration what") << QStringList{"calibration", "erase"} << "unknown calibration command";
    QTest::newRow("calibration restore word") << QStringList{"calibration", "restore", "last"} << "must be a number";
    QTest::newRow("calibration load nothing") << QStringList{"calibration", "load"} << "needs a file";
    // The command and file are complete, which leaves the missing height as the one mistake.
    QTest::newRow("screen malformed") << QStringList{"calibration", "load", "f", "--screen", "1920"} << "WIDTHxHEIGHT";
    QTest::newRow("screen without value") << QStringList{"calibration", "load", "f", "--screen"} << "needs a size";
    // The size is well formed here, so the error must come from the command it was given to.
    QTest::newRow("screen on info") << QStringList{"info", "--screen", "10x10"} << "--screen belongs";
}

// A line that parses cleanly fails too: its error is empty and cannot contain the fragment.
void TestPadctlArgs::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    std::vector<std::string> v;
    for (const QString &a : args)
        v.push_back(a.toStdString());
    const PadctlArgs a = parsePadctlArgs(v);
    QVERIFY2(QString::fromStdString(a.error).contains(message), a.error.c_str());
}

// Texts that are awkward to put into JSON. The column is a QByteArray because a QString would
// already have replaced the invalid bytes before they reached JsonValue.
void TestPadctlArgs::jsonStringsStayValid_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("plain") << QByteArray("RX:72,TX:40,07K");
    QTest::newRow("quotes and backslash") << QByteArray("a\"b\\c");
    QTest::newRow("control bytes") << QByteArray("a\x01\x1f\n\tz");
    // In UTF-8 this byte opens a longer sequence, and nothing follows it.
    QTest::newRow("Latin-1 byte") << QByteArray("tag \xe9");
    QTest::newRow("UTF-8") << QByteArray("tag \xc3\xa9");
    // The first byte announces three bytes, but the text ends after two.
    QTest::newRow("cut UTF-8") << QByteArray("tag \xe2\x82");
    // Shaped like a three-byte sequence, but UTF-8 does not allow surrogate code points.
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80");
}

// Uses Qt's parser as an independent judge of what dump() writes, and checks a fraction and a NaN
// along the way.
void TestPadctlArgs::jsonStringsStayValid()
{
    QFETCH(QByteArray, text);
    const JsonValue v = JsonValue::object().set("k", text.toStdString()).set("n", 1.5).set("nan", 0.0 / 0.0);
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(v.dump()), &err);
    QVERIFY2(err.error == QJsonParseError::NoError, qPrintable(err.errorString() + ": " + QString::fromStdString(v.dump())));
    // A missing key would give Undefined, for which isNull() is false, so this also proves that
    // the NaN's key was written.
    QVERIFY(doc.object().value("nan").isNull());
    QCOMPARE(doc.object().value("n").toDouble(), 1.5);
    // fromUtf8 replaces invalid bytes, so converting back gives the same bytes only for valid
    // input. The Latin-1, cut and surrogate rows skip the comparison and check just that the JSON
    // parses.
    if (QString::fromUtf8(text).toUtf8() == text) // valid UTF-8 comes back as it was
        QCOMPARE(doc.object().value("k").toString(), QString::fromUtf8(text));
}

// Runs on a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPadctlArgs)
#include "tst_padctl_args.moc"
