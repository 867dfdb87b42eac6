// The confirmation of a write without a window: the states from the write
// through the read-back to an undo, the texts each shows, and when Undo is
// offered.
#include "touchtune_app/WriteConfirmation.h"

#include <QtTest>

using namespace touchtune;
using State = WriteConfirmation::State;

// Replays short scripts of write, read-back and undo events against a WriteConfirmation, with no
// window or controller, and compares the state, text and undo offer it ends in. The data functions
// supply rows that their matching tests fetch one at a time, and each scripted row starts from a
// fresh object, so no row depends on another. Readings are built by one helper, and two further
// tables check the wording of chip values and backup paths through static functions. The last test
// is written out by hand because it needs two different backups and readings. Declaring the
// metatypes lets the state and the readings serve as table columns.
Q_DECLARE_METATYPE(touchtune::WriteConfirmation::State)
Q_DECLARE_METATYPE(touchtune::ChipsRead)

namespace {

// `thresholds` must not be empty, since its first element is read. `option` counts from 0 while
// the texts count from 1, so 1 is shown as "Option 2"; -1 stands for a set that matches no option.
ChipsRead chipsHolding(std::vector<std::uint8_t> thresholds, int option)
{
    ChipsRead chips;
    chips.read = true;
    // Taken before the move on the next line, which leaves `thresholds` without a value to rely
    // on.
    chips.threshold = thresholds.front();
    chips.thresholds = std::move(thresholds);
    chips.option = option;
    return chips;
}

const QString kBackup = QStringLiteral("/state/padsuite/backups/20261218T060000.123Z.padbak");
// kBackup as the texts show it, file name first and then folder. The two constants must be changed
// together.
const QString kBackupShown = QStringLiteral("20261218T060000.123Z.padbak in /state/padsuite/backups");

} // namespace

class TestWriteConfirmation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void steps_data();
    void steps();
    void holdsText_data();
    void holdsText();
    void pathText_data();
    void pathText();
    void newWriteReplacesTheLine();
};

// Qt Test runs this once before the first test, so HOME is already set when any row builds a text
// with a path.
void TestWriteConfirmation::initTestCase()
{
    // The line writes a folder under home with "~"; the backups here lie
    // elsewhere.
    qputenv("HOME", "/home/tester");
}

void TestWriteConfirmation::steps_data()
{
    // Steps: "write" (with kBackup), "write-nobackup", "read" (chips hold
    // 20, option 2), "unread" (not read), "undo", "undo-ok", "undo-fail".
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("canUndo");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing written") << QStringList() << State::None << false << QString();
    // Qt Test stores a plain literal as a QString, so it fits the QString column without a
    // conversion.
    QTest::newRow("written, not read yet") << QStringList{"write"} << State::Written << false
                                           << "Written. Reading the controller again...";
    QTest::newRow("written and read")
        << QStringList{"write", "read"} << State::Confirmed << true
        << "Written. The controller now holds threshold 20, noise rejection Option 2.\nBackup: " + kBackupShown;
    // A failed read-back still ends in Confirmed with Undo offered: undoing depends on the backup,
    // not on knowing what the chips hold.
    QTest::newRow("written, not read again")
        << QStringList{"write", "unread"} << State::Confirmed << true
        << "Written. The controller could not be read again: what it holds is unknown.\nBackup: " + kBackupShown;
    QTest::newRow("written without a backup: no undo")
        << QStringList{"write-nobackup", "read"} << State::Confirmed << false
        << "Written. The controller now holds threshold 20, noise rejection Option 2.\n"
           "No backup was reported: this write cannot be undone here.";
    QTest::newRow("undo before the read-back: ignored")
        << QStringList{"write", "undo"} << State::Written << false << "Written. Reading the controller again...";
    QTest::newRow("undoing") << QStringList{"write", "read", "undo"} << State::Undoing << false
                             << "Undoing: putting back " + kBackupShown + "...";
    // A successful undo alone changes neither state nor text. The result appears only with the
    // next reading, as the following row shows.
    QTest::newRow("undone, not read yet")
        << QStringList{"write", "read", "undo", "undo-ok"} << State::Undoing << false
        << "Undoing: putting back " + kBackupShown + "...";
    QTest::newRow("undone and read")
        << QStringList{"write", "read", "undo", "undo-ok", "read"} << State::Undone << false
        << "Undone: the backup " + kBackupShown + " was put back. The controller now holds threshold 20, noise "
           "rejection Option 2.";
    // The failure reason stays on the first line after the read-back, and the same backup is
    // offered again.
    QTest::newRow("undo failed, read: offered again")
        << QStringList{"write", "read", "undo", "undo-fail", "read"} << State::UndoFailed << true
        << "Undo failed: refused: no such file; nothing written\nThe controller now holds threshold 20, noise "
           "rejection Option 2.\nBackup: " + kBackupShown;
    // The trailing "undo-fail" proves that a late result is ignored too; if it were taken, the row
    // would end in UndoFailed.
    QTest::newRow("a second undo after success: ignored")
        << QStringList{"write", "read", "undo", "undo-ok", "read", "undo", "undo-fail"} << State::Undone << false
        << "Undone: the backup " + kBackupShown + " was put back. The controller now holds threshold 20, noise "
           "rejection Option 2.";
}

void TestWriteConfirmation::steps()
{
    QFETCH(QStringList, steps);
    QFETCH(State, state);
    QFETCH(bool, canUndo);
    QFETCH(QString, text);
    WriteConfirmation c;
    // Steps run in the order listed. QFAIL returns from the test, so a misspelt step fails its row
    // instead of being skipped.
    for (const QString &step : steps) {
        if (step == "write")
            c.written(kBackup);
        else if (step == "write-nobackup")
            c.written(QString());
        else if (step == "read")
            c.chipsRead(chipsHolding({20, 20}, 1));
        else if (step == "unread")
            c.chipsRead(ChipsRead());
        else if (step == "undo")
            c.undoStarted();
        else if (step == "undo-ok")
            c.undoEnded(QString());
        else if (step == "undo-fail")
            c.undoEnded("refused: no such file; nothing written");
        else
            QFAIL(qPrintable("unknown step " + step));
    }
    // Only the end of a script is compared; the states on the way are covered by the shorter rows.
    QCOMPARE(c.state(), state);
    QCOMPARE(c.canUndo(), canUndo);
    QCOMPARE(c.text(), text);
}

void TestWriteConfirmation::holdsText_data()
{
    QTest::addColumn<ChipsRead>("chips");
    QTest::addColumn<QString>("text");
    QTest::newRow("one chip") << chipsHolding({12}, 0) << "threshold 12, noise rejection Option 1";
    // Equal thresholds collapse into one number, however many chips reported them.
    QTest::newRow("five chips that agree") << chipsHolding({30, 30, 30, 30, 30}, 2)
                                           << "threshold 30, noise rejection Option 3";
    // One differing chip is enough to list them all by position: the first value is labelled M and
    // the second S0, so {20, 19} gives "M 20   S0 19".
    QTest::newRow("chips that differ: each one's value")
        << chipsHolding({20, 19}, 1) << "threshold M 20   S0 19, noise rejection Option 2";
    QTest::newRow("a set that is no option")
        << chipsHolding({7, 7}, -1) << "threshold 7, a noise rejection set that is none of the options";
}

void TestWriteConfirmation::holdsText()
{
    QFETCH(ChipsRead, chips);
    QFETCH(QString, text);
    QCOMPARE(WriteConfirmation::holdsText(chips), text);
}

void TestWriteConfirmation::pathText_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("text");
    // The home part is replaced by "~" and the file name moves to the front.
    QTest::newRow("under home") << "/home/ann/.local/state/padsuite/backups/x.padbak" << "/home/ann"
                                << "x.padbak in ~/.local/state/padsuite/backups";
    QTest::newRow("elsewhere") << "/var/tmp/x.padbak" << "/home/ann" << "x.padbak in /var/tmp";
    // "/home/ann" is a plain text prefix of "/home/anna", so the match has to end at a folder
    // boundary; otherwise this would read "~a".
    QTest::newRow("a folder that only starts like home") << "/home/anna/x.padbak" << "/home/ann"
                                                         << "x.padbak in /home/anna";
    QTest::newRow("no home") << "/home/ann/x.padbak" << "" << "x.padbak in /home/ann";
}

void TestWriteConfirmation::pathText()
{
    QFETCH(QString, path);
    QFETCH(QString, home);
    QFETCH(QString, text);
    QCOMPARE(WriteConfirmation::pathText(path, home), text);
}

void TestWriteConfirmation::newWriteReplacesTheLine()
{
    WriteConfirmation c;
    c.written(kBackup);
    c.chipsRead(chipsHolding({20}, 0));
    c.undoStarted();
    c.undoEnded("refused");
    // The new write arrives after a failed undo and before any reading that would follow it, so
    // the old failure is still pending.
    c.written("/b/second.padbak");
    QCOMPARE(c.state(), State::Written);
    QCOMPARE(c.backup(), QStringLiteral("/b/second.padbak"));
    // 21 differs from the first reading's 20, so the text can match only if it comes from the new
    // reading.
    c.chipsRead(chipsHolding({21}, 0));
    QVERIFY(c.text().contains("threshold 21"));
    QVERIFY(!c.text().contains("Undo failed"));
    QVERIFY(c.canUndo());
}

// The Q_OBJECT class is defined in this source file, so the code moc generates for it has to be
// included after it; without that the test would not link.
QTEST_MAIN(TestWriteConfirmation)
#include "tst_writeconfirmation.moc"
