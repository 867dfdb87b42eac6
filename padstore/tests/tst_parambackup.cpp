// The parameter-block backup: the file reads back byte for byte, any damage
// is refused as a whole, and the per-user store never replaces a backup
// and keeps the newest 50.
#include "padstore/BackupStore.h"
#include "padstore/ParamBackup.h"

#include "SeededStore.h"

#include <QtTest>

#include <sys/stat.h>

using padstore::BackupStore;
using padstore::ChipBlock;
using padstore::ParamBackup;

namespace {

// The same `chips` and `seed` give the same bytes each time, so a test can call this again to get
// the expected content instead of keeping a copy. `chips` must not exceed 5, the number of names.
ParamBackup sampleBackup(int chips = 5, unsigned seed = 1)
{
    static const char *names[] = {"M", "S0", "S1", "S2", "S3"};
    ParamBackup b;
    b.time = "2026-12-16T12:00:00Z";
    // Five chips make type 3; for one or two chips the type equals the count.
    b.id = padstore::ControllerIdentity{chips == 5 ? 3 : chips, chips, "291"};
    b.note = "before padctl threshold 20";
    for (int c = 0; c < chips; ++c) {
        ChipBlock block;
        block.chip = names[c];
        block.bytes.resize(padstore::kBackupBlockSize);
        // The arithmetic is unsigned, so it wraps by definition and gives the same sequence on
        // each run. Adding a multiple of `c` starts each chip's block elsewhere, so two swapped
        // blocks would not compare equal.
        unsigned x = seed * 2654435761u + unsigned(c) * 40503u;
        for (auto &byte : block.bytes) {
            x = x * 1103515245u + 12345u;
            // The byte comes from bits 16 to 23, because the low bits of such a generator repeat
            // after a short period.
            byte = std::uint8_t(x >> 16);
        }
        b.blocks.push_back(block);
    }
    return b;
}

// The error is dropped here: a refused backup shows up as an empty array.
QByteArray formatted(const ParamBackup &b)
{
    std::string error;
    return QByteArray::fromStdString(padstore::formatBackup(b, &error));
}

// The marker text keeps a file that cannot be opened apart from one that is empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

} // namespace

class TestParamBackup : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void readsBackByteForByte_data();
    void readsBackByteForByte();
    void layoutIsReadable();
    void makerIsKeptAndOlderFilesReadAsUnknown();
    void backupOfTheChipsReadsBack();
    void refusesDamagedFile_data();
    void refusesDamagedFile();
    void everySingleBitFlipIsCaught();
    void refusesToFormatIncompleteBackup_data();
    void refusesToFormatIncompleteBackup();
    void fileWriteNeverFollowsOrClobbers();
    void storeSavesNewFilesAndKeeps50();
    void storeWithoutFolderSavesNothing();
    // The rows come from SeededStore.h; the test below fetches `existing`, `nameYear` and
    // `writtenOffsetS` from them.
    void storeKeepsTheBackupJustSaved_data() { padtest::addPruneRows(); }
    void storeKeepsTheBackupJustSaved();

private:
    QTemporaryDir *m_tmp = nullptr;
};

// Qt Test calls this before each data row as well as each test, so no row sees files left by
// another.
void TestParamBackup::init()
{
    m_tmp = new QTemporaryDir;
    QVERIFY(m_tmp->isValid());
}

void TestParamBackup::cleanup()
{
    // Deleting the QTemporaryDir also removes the folder and what the test wrote into it.
    delete m_tmp;
}

void TestParamBackup::readsBackByteForByte_data()
{
    QTest::addColumn<int>("chips");
    QTest::addColumn<QString>("note");
    QTest::newRow("type 1, one chip") << 1 << "";
    QTest::newRow("type 2, two chips") << 2 << "before romwrite";
    QTest::newRow("type 3, five chips") << 5 << "before touchtune apply: threshold 16";
}

void TestParamBackup::readsBackByteForByte()
{
    QFETCH(int, chips);
    QFETCH(QString, note);
    ParamBackup b = sampleBackup(chips, 7);
    b.note = note.toStdString();
    // The first byte is set to 0x00 and the last to 0xFF, so a lost leading zero or a byte dropped
    // at either end would show. With one chip both land in the same block.
    b.blocks.front().bytes.front() = 0x00;
    b.blocks.back().bytes.back() = 0xFF;
    const QString path = m_tmp->path() + "/b.padbak";
    std::string error;
    // `false` asks for a new file only; the folder is empty, so nothing stands in the way.
    QVERIFY2(padstore::writeBackupFile(path.toStdString(), b, false, &error), error.c_str());

    ParamBackup back;
    QVERIFY2(padstore::readBackupFile(path.toStdString(), back, &error), error.c_str());
    QCOMPARE(back.time, b.time);
    QVERIFY(back.id == b.id);
    QCOMPARE(back.note, b.note);
    QCOMPARE(back.blocks.size(), b.blocks.size());
    for (std::size_t i = 0; i < b.blocks.size(); ++i) {
        QCOMPARE(back.blocks[i].chip, b.blocks[i].chip);
        QVERIFY(back.blocks[i].bytes == b.blocks[i].bytes);
    }
    QVERIFY(back.find("M"));
    // The names run M, S0 to S3, so S4 is absent even from the five-chip row and find must report
    // that.
    QVERIFY(!back.find("S4"));
}

// Spells the format out line by line, so a change to the layout fails here even when writer and
// reader still agree with each other.
void TestParamBackup::layoutIsReadable()
{
    const QByteArray text = formatted(sampleBackup(2));
    const QList<QByteArray> lines = text.split('\n');
    QCOMPARE(lines[0], QByteArray("padsuite-backup 1"));
    QCOMPARE(lines[1], QByteArray("time 2026-12-16T12:00:00Z"));
    QCOMPARE(lines[2], QByteArray("type 2"));
    QCOMPARE(lines[3], QByteArray("chips 2"));
    QCOMPARE(lines[4], QByteArray("firmware 291"));
    QCOMPARE(lines[5], QByteArray("note before padctl threshold 20"));
    QCOMPARE(lines[6], QByteArray("block M 4096"));
    // 64 hex digits hold 32 bytes, so a block of 4096 bytes takes 128 lines, or 129 with its
    // "block" line.
    QCOMPARE(lines[7].size(), 64);
    QCOMPARE(lines[7 + 128], QByteArray("block S0 4096"));
    // Seven lines run up to and including "block M", so the first block's data is at 7 to 134,
    // "block S0" at 135 and its data at 136 to 263. The checksum is then at 7 + 258 - 1 = 264.
    QVERIFY(QRegularExpression("^crc32 [0-9a-f]{8}$").match(QString(lines[7 + 2 * 129 - 1])).hasMatch());
    QCOMPARE(lines.size(), 7 + 2 * 129 + 1); // the last line ends with a newline
}

void TestParamBackup::makerIsKeptAndOlderFilesReadAsUnknown()
{
    ParamBackup b = sampleBackup(2);
    b.maker = "touchtune";
    const QByteArray text = formatted(b);
    // The maker takes the line after the firmware, which is where the note stands in a file
    // without a maker.
    QCOMPARE(text.split('\n')[5], QByteArray("maker touchtune"));
    ParamBackup back;
    std::string error;
    QVERIFY2(padstore::parseBackup(text.toStdString(), back, &error), error.c_str());
    QCOMPARE(back.maker, std::string("touchtune"));
    QCOMPARE(padstore::makerText(back), std::string("touchtune"));

    // A file from before the key: read whole, its maker unknown.
    ParamBackup older;
    QVERIFY2(padstore::parseBackup(formatted(sampleBackup(2)).toStdString(), older, &error), error.c_str());
    QCOMPARE(older.maker, std::string());
    QCOMPARE(padstore::makerText(older), std::string("unknown"));

    // A maker must be a single word; formatBackup refuses this one with an empty result.
    b.maker = "two words";
    QVERIFY(padstore::formatBackup(b, &error).empty());

    // The environment names a known maker, or is ignored.
    const QByteArray before = qgetenv(padstore::kBackupMakerVariable);
    qputenv(padstore::kBackupMakerVariable, "touchtune");
    QCOMPARE(padstore::backupMakerFromEnvironment("romwrite"), std::string("touchtune"));
    qputenv(padstore::kBackupMakerVariable, "rm -rf");
    // A value that is not a known maker gives the caller's fallback, just as an unset variable
    // does below.
    QCOMPARE(padstore::backupMakerFromEnvironment("romwrite"), std::string("romwrite"));
    qunsetenv(padstore::kBackupMakerVariable);
    QCOMPARE(padstore::backupMakerFromEnvironment("romwrite"), std::string("romwrite"));
    if (!before.isEmpty())
        qputenv(padstore::kBackupMakerVariable, before);
}

// The one builder of a backup from the chips' blocks: named in controller
// order, each block whole, and the file it makes reads back as built.
void TestParamBackup::backupOfTheChipsReadsBack()
{
    // Three blocks go with an identity of five chips on purpose: they are named by position, and
    // the file still has to format and read back. The fill i * 3 + c differs from chip to chip, so
    // a block under the wrong name would be noticed.
    std::vector<fwimage::ParamBlockBytes> blocks(3);
    for (std::size_t c = 0; c < blocks.size(); ++c)
        for (std::size_t i = 0; i < blocks[c].size(); ++i)
            blocks[c][i] = std::uint8_t(i * 3 + c);
    const padstore::ControllerIdentity id{3, 5, "291"};
    const ParamBackup b = padstore::backupOf(id, "romwrite", "before romwrite fw_M.bin", blocks);
    QCOMPARE(b.blocks.size(), std::size_t(3));
    for (std::size_t c = 0; c < blocks.size(); ++c) {
        QCOMPARE(b.blocks[c].chip, std::string(c == 0 ? "M" : "S" + std::to_string(c - 1)));
        QVERIFY(std::equal(blocks[c].begin(), blocks[c].end(), b.blocks[c].bytes.begin(), b.blocks[c].bytes.end()));
    }
    QCOMPARE(b.maker, std::string("romwrite"));
    QCOMPARE(b.note, std::string("before romwrite fw_M.bin"));
    QVERIFY(b.id == id);
    // backupOf takes no time from its caller, so the test can only check that the text has the
    // expected length of 20 characters.
    QCOMPARE(b.time.size(), std::string("2026-12-16T12:00:00Z").size());
    ParamBackup back;
    std::string error;
    QVERIFY2(padstore::parseBackup(padstore::formatBackup(b, &error), back, &error), error.c_str());
    // Comparing the two formatted texts covers every field the file holds in one step.
    QCOMPARE(formatted(back), formatted(b));
}

void TestParamBackup::refusesDamagedFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reason");
    const QByteArray good = formatted(sampleBackup());
    // 13 is the length of "block M 4096" with its newline, so this is the index of the first hex
    // digit of the first block.
    const int firstBlockLine = good.indexOf("block M 4096\n") + 13;
    QByteArray flipped = good;
    // The digit is swapped for another valid one, so the file stays well formed and the checksum
    // is what has to catch it. The edited type below works the same way.
    flipped[firstBlockLine + 5] = flipped[firstBlockLine + 5] == '0' ? '1' : '0';
    QByteArray typeChanged = good;
    typeChanged.replace("type 3", "type 1");

    QTest::newRow("empty file") << QByteArray() << "not a parameter backup";
    QTest::newRow("random bytes") << QByteArray(70000, '\x5a') << "not a parameter backup";
    QTest::newRow("one hex digit changed") << flipped << "checksum mismatch";
    QTest::newRow("identity edited") << typeChanged << "checksum mismatch";
    QTest::newRow("cut in the middle") << good.left(good.size() / 2) << "checksum line is missing";
    // Dropping three characters takes the newline and the last two digits, which leaves a checksum
    // line with six digits. That counts as a missing line, not as a mismatch.
    QTest::newRow("checksum line cut") << good.left(good.size() - 3) << "checksum line is missing";
    QTest::newRow("garbage appended") << good + "x\n" << "checksum line is missing";
    // The eight digits start nine characters before the end, as the newline comes after them. The
    // line keeps its length, so the error is "malformed" and not "missing".
    QTest::newRow("checksum not hex") << QByteArray(good).replace(good.size() - 9, 8, "zzzzzzzz") << "malformed";
    QTest::newRow("calibration file") << QByteArray("padsuite-calibration 1\ntime 2026-12-16T12:00:00Z\n")
                                      << "not a parameter backup";
}

void TestParamBackup::refusesDamagedFile()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);
    const QString path = m_tmp->path() + "/d.padbak";
    writeText(path, text);
    // Filled beforehand with a one-chip backup, so that a failed read which had already written to
    // `out` would show: the intact sample has five blocks.
    ParamBackup out = sampleBackup(1, 99);
    std::string error;
    QVERIFY(!padstore::readBackupFile(path.toStdString(), out, &error));
    QVERIFY2(QString::fromStdString(error).contains(reason), error.c_str());
    // The message must name the file as well as the reason.
    QVERIFY2(QString::fromStdString(error).contains(path), error.c_str());
    // The caller's backup is left as it was.
    QCOMPARE(out.blocks.size(), std::size_t(1));
}

void TestParamBackup::everySingleBitFlipIsCaught()
{
    // A flipped bit anywhere (header, block, checksum) never yields a backup.
    const QByteArray good = formatted(sampleBackup(2, 3));
    // Takes a sample: one byte in 97, and bits 0, 3 and 6 of it. Data lines are 65 characters long
    // with their newline, so steps of 97 land on a different column from line to line.
    for (int pos = 0; pos < good.size(); pos += 97) {
        for (int bit = 0; bit < 8; bit += 3) {
            QByteArray bad = good;
            bad[pos] = char(bad[pos] ^ (1 << bit));
            ParamBackup out;
            std::string error;
            QVERIFY2(!padstore::parseBackup(bad.toStdString(), out, &error),
                     qPrintable(QString("accepted with byte %1 bit %2 flipped").arg(pos).arg(bit)));
        }
    }
}

// Each `fault` is a keyword for one change the test makes to a sound two-chip backup, so a refusal
// can only come from that change.
void TestParamBackup::refusesToFormatIncompleteBackup_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("no blocks") << "none";
    QTest::newRow("short block") << "short";
    QTest::newRow("long block") << "long";
    QTest::newRow("repeated chip") << "repeat";
    QTest::newRow("chip name with space") << "space";
    // The second half of this note reads "block M 4096"; written out as it is, it would stand in
    // the file as a block line.
    QTest::newRow("note over two lines") << "note";
    QTest::newRow("no time") << "time";
    QTest::newRow("no firmware") << "firmware";
    QTest::newRow("firmware with space") << "firmware space";
    QTest::newRow("no type") << "type";
}

// Takes the same faulty backup through formatBackup, writeBackupFile and the store's save. Each
// has to refuse it, and the folder has to stay empty.
void TestParamBackup::refusesToFormatIncompleteBackup()
{
    QFETCH(QString, fault);
    ParamBackup b = sampleBackup(2);
    if (fault == "none")
        b.blocks.clear();
    else if (fault == "short")
        b.blocks[1].bytes.pop_back();
    else if (fault == "long")
        b.blocks[1].bytes.push_back(0);
    else if (fault == "repeat")
        b.blocks[1].chip = "M";
    else if (fault == "space")
        b.blocks[1].chip = "S 0";
    else if (fault == "note")
        b.note = "one\nblock M 4096";
    else if (fault == "time")
        b.time.clear();
    else if (fault == "firmware")
        b.id.firmware.clear();
    else if (fault == "firmware space")
        b.id.firmware = "1 3";
    else if (fault == "type")
        b.id.type = 0;
    std::string error;
    QVERIFY(padstore::formatBackup(b, &error).empty());
    QVERIFY(!error.empty());
    const QString path = m_tmp->path() + "/x.padbak";
    // Replacing is allowed here, so the refusal must come from the content and not from the rule
    // about existing files.
    QVERIFY(!padstore::writeBackupFile(path.toStdString(), b, true, &error));
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(BackupStore(m_tmp->path().toStdString()).save(b, &error).empty());
    // Hidden files are listed too, so a temporary file left under a dotted name would also fail
    // the test.
    QVERIFY(QDir(m_tmp->path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TestParamBackup::fileWriteNeverFollowsOrClobbers()
{
    const QString target = m_tmp->path() + "/target";
    writeText(target, "precious");
    const QString link = m_tmp->path() + "/link.padbak";
    QVERIFY(QFile::link(target, link));
    const QString existing = m_tmp->path() + "/old.padbak";
    writeText(existing, "older backup");
    const ParamBackup b = sampleBackup();
    std::string error;

    QVERIFY(!padstore::writeBackupFile(existing.toStdString(), b, false, &error));
    QVERIFY2(QString::fromStdString(error).contains("already exists"), error.c_str());
    QCOMPARE(readAll(existing), QByteArray("older backup"));
    // Without permission to replace, a symlink counts as a name already taken, and the file it
    // points to must keep its text.
    QVERIFY(!padstore::writeBackupFile(link.toStdString(), b, false, &error));
    QCOMPARE(readAll(target), QByteArray("precious"));

    // Replacing replaces the name, never what a symlink there points to.
    QVERIFY2(padstore::writeBackupFile(link.toStdString(), b, true, &error), error.c_str());
    QCOMPARE(readAll(target), QByteArray("precious"));
    QVERIFY(!QFileInfo(link).isSymLink());
    QCOMPARE(readAll(link), formatted(b));

    // A folder that cannot take the file: nothing half-written anywhere.
    QVERIFY(!padstore::writeBackupFile((m_tmp->path() + "/no/such/dir/b.padbak").toStdString(), b, false, &error));
    QVERIFY(!error.empty());
}

// 51 old files and three saves make 54 names in the store's form. Keeping 50 removes four, .000 to
// .003, so .004 is the oldest left. keep-me.padbak does not have that form, so it is neither
// counted nor removed.
void TestParamBackup::storeSavesNewFilesAndKeeps50()
{
    const QString dir = m_tmp->path();
    for (int i = 0; i < 51; ++i)
        writeText(dir + QString("/20260101T000000.%1Z.padbak").arg(i, 3, 10, QChar('0')), "old");
    writeText(dir + "/keep-me.padbak", "not a store name");
    BackupStore store(dir.toStdString());
    std::string error;
    QStringList saved;
    for (unsigned i = 0; i < 3; ++i) {
        const std::string path = store.save(sampleBackup(5, i), &error);
        QVERIFY2(!path.empty(), error.c_str());
        saved << QString::fromStdString(path);
    }
    // The three backups carry the same `time`, yet each save must end up under its own name, or a
    // later one would replace an earlier one.
    QCOMPARE(QSet<QString>(saved.begin(), saved.end()).size(), 3);
    const std::vector<std::string> listed = store.list();
    QCOMPARE(int(listed.size()), 50);
    // Newest first: the three just saved, last one first.
    QCOMPARE(QString::fromStdString(listed[0]), saved[2]);
    QCOMPARE(QString::fromStdString(listed[1]), saved[1]);
    QCOMPARE(QString::fromStdString(listed[2]), saved[0]);
    QCOMPARE(QString::fromStdString(listed.back()), dir + "/20260101T000000.004Z.padbak");
    QVERIFY(!QFileInfo::exists(dir + "/20260101T000000.003Z.padbak"));
    QVERIFY(QFileInfo::exists(dir + "/keep-me.padbak"));

    ParamBackup back;
    QVERIFY2(padstore::readBackupFile(listed[0], back, &error), error.c_str());
    // The last save used seed 2, so building that sample again gives the bytes the newest file
    // must hold.
    QVERIFY(back.blocks[4].bytes == sampleBackup(5, 2).blocks[4].bytes);
    struct stat st;
    QCOMPARE(::stat(listed[0].c_str(), &st), 0);
    // Only the owner may read or write a saved backup.
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
}

// The store prunes by the time each file was written and never the one it
// just saved: the path it returns is always there and reads back.
void TestParamBackup::storeKeepsTheBackupJustSaved()
{
    QFETCH(int, existing);
    QFETCH(int, nameYear);
    QFETCH(qint64, writtenOffsetS);
    const QString dir = m_tmp->path();
    // The names come back without the folder and with the least recently written first; the checks
    // at the end rely on that order.
    const QStringList seeded =
        padtest::seedStore(dir, ".padbak", existing, nameYear, writtenOffsetS, formatted(sampleBackup(1, 7)));
    QCOMPARE(seeded.size(), existing);
    BackupStore store(dir.toStdString());
    std::string error;
    const std::string path = store.save(sampleBackup(5, 3), &error);
    QVERIFY2(!path.empty(), error.c_str());
    ParamBackup back;
    QVERIFY2(padstore::readBackupFile(path, back, &error), error.c_str());
    QVERIFY(back.blocks[2].bytes == sampleBackup(5, 3).blocks[2].bytes);
    // The new file counts towards the limit: with 50 kept, 50 seeded files and one save still list
    // 50.
    QCOMPARE(int(store.list().size()), std::min(existing + 1, int(BackupStore::kKeep)));
    // The one to go is the least recently written of the others.
    if (existing + 1 > int(BackupStore::kKeep)) {
        // The first seeded file goes and the second stays only if exactly one file is removed, so
        // a row may seed at most kKeep files.
        QVERIFY(!QFileInfo::exists(dir + "/" + seeded.first()));
        QVERIFY(QFileInfo::exists(dir + "/" + seeded[1]));
    }
}

void TestParamBackup::storeWithoutFolderSavesNothing()
{
    std::string error;
    QVERIFY(BackupStore("").save(sampleBackup(), &error).empty());
    QVERIFY(!error.empty());
    // save does not create a missing folder; it fails and gives a reason, as it does for an empty
    // folder name.
    QVERIFY(BackupStore((m_tmp->path() + "/gone").toStdString()).save(sampleBackup(), &error).empty());
    QVERIFY(!error.empty());

    const QByteArray old = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_tmp->path()));
    // The folder is compared after the variable has been put back, so the store must have settled
    // on it when it was made.
    const BackupStore store = BackupStore::userDefault(&error);
    qputenv("XDG_STATE_HOME", old);
    QCOMPARE(QString::fromStdString(store.dir()), m_tmp->path() + "/padsuite/backups");
}

// Runs with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestParamBackup)
#include "tst_parambackup.moc"
