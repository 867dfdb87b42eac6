// Image files: bounded reads, option records from short files, and patches
// that leave the file as it was on any failure.
#include "FileSizeLimit.h"
#include "fwimage/ImageFile.h"
#include "fwimage/ImageLayout.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

#include <vector>

using namespace fwimage;

namespace {

// Byte i is i * 13 + 1 cut to eight bits: byte 0 is 1, byte 1 is 14, byte 20 is 261 - 256 = 5.
// Since 13 is odd, 256 neighbouring bytes all differ, so data read from a slightly wrong offset
// does not match.
QByteArray patterned(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char(i * 13 + 1);
    return b;
}

// True only when write took every byte. The QFile closes on return, so the data is flushed before
// the caller hands the path to the code under test.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened gives the same empty array as an empty file, so callers compare
// with content that is not empty.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// value8Master and value8Slave differ on purpose: the byte at 0xC400 then tells which half was
// written, 0x11 for a master image and 0x22 for a slave one. Fields not set here keep the defaults
// of ImagePatch.
ImagePatch somePatch()
{
    ImagePatch p;
    p.thresholdBytes = {30, 18, 75, 37, 97};
    p.calibrationBlock = {1, 2, 3, 4, 5, 6};
    p.activeSet.value12 = 0xBEEF;
    p.activeSet.value8Master = 0x11;
    p.activeSet.value8Slave = 0x22;
    p.masterBytes = {1, 1};
    return p;
}


// The folder's entries, hidden ones too.
QStringList entries(const QString &dir)
{
    // QDir::System makes the list include links whose target does not exist; without it the
    // dangling row below would see fw.bin alone. Sorting by name gives the fixed order that the
    // list comparisons need.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Every test, and every data row of a test, works in its own empty folder, so a test can check the
// complete list of files that an operation left there.
class TestImageFile : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void readsBoundedImage_data();
    void readsBoundedImage();
    void missingImageLeavesBuffer();
    void readsOptionRecordsFromShortFiles_data();
    void readsOptionRecordsFromShortFiles();
    void readsBytesAt();
    void patchesImageFile_data();
    void patchesImageFile();
    void patchFailureLeavesFileAsItWas_data();
    void patchFailureLeavesFileAsItWas();
    void patchKeepsPermissions();
    void patchLeavesOtherNamesAlone_data();
    void patchLeavesOtherNamesAlone();
    void writesCalibrationBlockFile();
    void calibrationBlockFileTooShort();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name) const { return m_dir->filePath(name); }
};

void TestImageFile::init()
{
    // Qt calls init before each data row. Assigning the new folder destroys the old QTemporaryDir,
    // which deletes its files, so nothing carries over from row to row.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestImageFile::readsBoundedImage_data()
{
    QTest::addColumn<int>("fileSize");
    QTest::addColumn<int>("expectedRead");
    QTest::addColumn<bool>("sizeError");
    // 64 bytes more than a 65536-byte dump, so a file slightly over dump size is still read whole.
    // Keep it equal to cap in readsBoundedImage, which passes that number as the buffer size.
    const int cap = 65600;
    QTest::newRow("short file") << 100 << 100 << false;
    QTest::newRow("dump size") << 65536 << 65536 << false;
    QTest::newRow("one under the buffer") << cap - 1 << cap - 1 << false;
    // A file that fills the buffer to the last byte is expected to report a size error as well,
    // though all its bytes were read. In these rows a read without the error is shorter than the
    // buffer.
    QTest::newRow("exactly the buffer") << cap << cap << true;
    QTest::newRow("larger than the buffer") << 70000 << cap << true;
}

void TestImageFile::readsBoundedImage()
{
    QFETCH(int, fileSize);
    QFETCH(int, expectedRead);
    QFETCH(bool, sizeError);
    const std::size_t cap = 65600;
    const QByteArray content = patterned(fileSize);
    QVERIFY(writeFile(path("img.bin"), content));

    // Guard bytes after the buffer must survive.
    std::vector<std::uint8_t> storage(cap + 64, 0xEE);
    // The call is told cap, not storage.size(), so a write past the stated size lands in the 64
    // guard bytes, where the last loop finds it.
    const ImageReadResult r = readImageFile(path("img.bin").toStdString(), storage.data(), cap);
    QVERIFY(r.opened);
    QCOMPARE(int(r.bytesRead), expectedRead);
    QCOMPARE(r.sizeError, sizeError);
    for (int i = 0; i < expectedRead; ++i)
        QCOMPARE(storage[i], std::uint8_t(content[i]));
    // A short file overwrites only its own length.
    for (std::size_t i = expectedRead; i < storage.size(); ++i)
        QCOMPARE(int(storage[i]), 0xEE);
}

void TestImageFile::missingImageLeavesBuffer()
{
    // The fill value 0x42 would show even a buffer that was merely cleared before the failed open.
    std::vector<std::uint8_t> buf(16, 0x42);
    const ImageReadResult r = readImageFile(path("none.bin").toStdString(), buf.data(), buf.size());
    QVERIFY(!r.opened);
    QCOMPARE(int(r.bytesRead), 0);
    QVERIFY(std::all_of(buf.begin(), buf.end(), [](std::uint8_t b) { return b == 0x42; }));
}

void TestImageFile::readsOptionRecordsFromShortFiles_data()
{
    QTest::addColumn<int>("fileSize");
    QTest::addColumn<QList<int>>("bytesRead");
    QTest::newRow("whole image") << 65536 << QList<int>{11, 11, 11};
    // Four bytes past the start of the second record: the first is whole (11), the second has 4
    // bytes and the third none.
    QTest::newRow("ends inside record 2") << int(kOptionRecords[1] + 4) << QList<int>{11, 4, 0};
    // 256 bytes end before the first record starts. The file still counts as opened; only the byte
    // counts say that nothing was there.
    QTest::newRow("ends before record 1") << 0x100 << QList<int>{0, 0, 0};
    // This row and the next sit on either side of the limit: with 11 bytes after its start the
    // third record is complete, with 10 it is not.
    QTest::newRow("ends right after record 3") << int(kOptionRecords[2] + 11) << QList<int>{11, 11, 11};
    QTest::newRow("one byte short of record 3") << int(kOptionRecords[2] + 10) << QList<int>{11, 11, 10};
}

void TestImageFile::readsOptionRecordsFromShortFiles()
{
    QFETCH(int, fileSize);
    QFETCH(QList<int>, bytesRead);
    const QByteArray content = patterned(fileSize);
    QVERIFY(writeFile(path("fw_M.bin"), content));
    const OptionRecordsRead r = readOptionRecordFile(path("fw_M.bin").toStdString());
    QVERIFY(r.opened);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(int(r.records[i].bytesRead), bytesRead[i]);
        QCOMPARE(r.records[i].complete(), bytesRead[i] == 11);
        for (int k = 0; k < 11; ++k) {
            // Bytes the file did not hold must read as zero, so a partial record has a defined
            // tail. With bytesRead 4, bytes 0 to 3 come from the file and 4 to 10 are 0.
            const int want = k < bytesRead[i] ? std::uint8_t(content[int(kOptionRecords[i]) + k]) : 0;
            QCOMPARE(int(r.records[i].bytes[k]), want);
        }
    }
    QVERIFY(!readOptionRecordFile(path("missing.bin").toStdString()).opened);
}

void TestImageFile::readsBytesAt()
{
    const QByteArray content = patterned(0xC401);   // holds 0xC400 but not 0xC401
    QVERIFY(writeFile(path("s.bin"), content));
    std::uint8_t out[2] = {0xAA, 0xBB};
    QCOMPARE(readBytesAt(path("s.bin").toStdString(), 0xC3FF, out, 2), ReadAtStatus::Ok);
    QCOMPARE(int(out[0]), int(std::uint8_t(content[0xC3FF])));
    QCOMPARE(int(out[1]), int(std::uint8_t(content[0xC400])));
    // The successful read replaced both markers, so they are set again before the check that a
    // short read leaves them alone.
    out[0] = 0xAA;
    out[1] = 0xBB;
    // One of the two bytes asked for does exist at 0xC400, yet neither is handed over: a short
    // read changes nothing in out.
    QCOMPARE(readBytesAt(path("s.bin").toStdString(), 0xC400, out, 2), ReadAtStatus::Short);
    QCOMPARE(int(out[0]), 0xAA);
    QCOMPARE(int(out[1]), 0xBB);
    QCOMPARE(readBytesAt(path("none.bin").toStdString(), 0, out, 2), ReadAtStatus::OpenFailed);
}

void TestImageFile::patchesImageFile_data()
{
    QTest::addColumn<bool>("master");
    QTest::addColumn<int>("size");
    QTest::newRow("master, full dump") << true << 65536;
    QTest::newRow("slave, full dump") << false << 65536;
    // kPatchEnd is the smallest size that can be patched; the "short" row of the failure test uses
    // one byte less and expects TooShort.
    QTest::newRow("master, just reaches the block") << true << int(kPatchEnd);
}

void TestImageFile::patchesImageFile()
{
    QFETCH(bool, master);
    QFETCH(int, size);
    const QByteArray original = patterned(size);
    QVERIFY(writeFile(path("fw.bin"), original));
    const ImagePatch p = somePatch();
    QCOMPARE(patchImageFile(path("fw.bin").toStdString(), p, master), FileUpdateStatus::Ok);

    // The expected content comes from applyPatch on a copy in memory, so this test is about the
    // file handling. Which offset gets which byte is checked on its own in tst_paramblock.cpp.
    std::vector<std::uint8_t> expected(original.begin(), original.end());
    QVERIFY(applyPatch(expected.data(), expected.size(), p, master));
    const QByteArray got = readFile(path("fw.bin"));
    QCOMPARE(got.size(), size);
    QVERIFY(got == QByteArray(reinterpret_cast<const char *>(expected.data()), size));
    // Checks one byte against a literal, independent of applyPatch, so a master flag ignored by
    // both paths would still be noticed.
    QCOMPARE(int(std::uint8_t(got[0xC400])), master ? 0x11 : 0x22);
    QCOMPARE(entries(m_dir->path()), QStringList{"fw.bin"}); // no copy left behind
}

void TestImageFile::patchFailureLeavesFileAsItWas_data()
{
    QTest::addColumn<QString>("how");
    // The status travels as an int, a type the test data already knows, and is compared as an int
    // below.
    QTest::addColumn<int>("status");
    QTest::newRow("missing file") << "missing" << int(FileUpdateStatus::OpenFailed);
    QTest::newRow("too short for the block") << "short" << int(FileUpdateStatus::TooShort);
    QTest::newRow("copy cannot be written") << "no-room" << int(FileUpdateStatus::WriteFailed);
}

void TestImageFile::patchFailureLeavesFileAsItWas()
{
    QFETCH(QString, how);
    QFETCH(int, status);
    const QString file = path("fw.bin");
    // The content is built for the missing row too but not written there, so that the patch meets
    // a path with no file.
    const QByteArray original = patterned(how == "short" ? int(kPatchEnd) - 1 : 65536);
    if (how != "missing")
        QVERIFY(writeFile(file, original));

    {
        // The limit starts after the 65536-byte original has been written and ends with this
        // block, before the folder is examined. It therefore covers the patch call alone.
        std::unique_ptr<FileSizeLimit> limit;
        if (how == "no-room")
            limit = std::make_unique<FileSizeLimit>(1000);
        QCOMPARE(int(patchImageFile(file.toStdString(), somePatch(), true)), status);
    }
    // A failed patch must not create the image it could not open, so the folder has to stay empty.
    if (how == "missing") {
        QVERIFY(!QFile::exists(file));
        QCOMPARE(entries(m_dir->path()), QStringList{});
    } else {
        QCOMPARE(readFile(file), original);
        QCOMPARE(entries(m_dir->path()), QStringList{"fw.bin"}); // the partial copy is gone
    }
}

// "<image>.patch", the name the copy once had, may belong to someone else:
// a file, or a link to a file outside, is neither written nor followed.
void TestImageFile::patchLeavesOtherNamesAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("file") << "file";
    QTest::newRow("symlink to a file") << "symlink";
    QTest::newRow("dangling symlink") << "dangling";
}

void TestImageFile::patchLeavesOtherNamesAlone()
{
    QFETCH(QString, kind);
    // The link target sits in a second folder, so a file created or changed through the link does
    // not show in the listing of m_dir and is checked separately.
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    const QString victim = outside.filePath("victim");
    const QByteArray victimBytes("not an image");
    const QString file = path("fw.bin");
    const QString patchName = file + ".patch";
    QVERIFY(writeFile(file, patterned(65536)));
    if (kind == "file") {
        QVERIFY(writeFile(patchName, victimBytes));
    } else {
        // In the dangling row the victim is never written. A write that followed the link would
        // create it, which the last check rules out.
        if (kind == "symlink")
            QVERIFY(writeFile(victim, victimBytes));
        QVERIFY(QFile::link(victim, patchName));
    }

    QCOMPARE(patchImageFile(file.toStdString(), somePatch(), true), FileUpdateStatus::Ok);
    // The patch must succeed in spite of the occupied name: 0x11 is the master value from
    // somePatch.
    QCOMPARE(quint8(readFile(file)[0xC400]), quint8(0x11));
    QCOMPARE(entries(m_dir->path()), (QStringList{"fw.bin", "fw.bin.patch"}));
    if (kind == "file") {
        QCOMPARE(readFile(patchName), victimBytes);
    } else {
        // The entry must still be a link to the same target; a regular file put in its place would
        // give an empty target.
        QCOMPARE(QFileInfo(patchName).symLinkTarget(), victim);
        if (kind == "symlink")
            QCOMPARE(readFile(victim), victimBytes);
        else
            QVERIFY(!QFileInfo::exists(victim));
    }
}

void TestImageFile::patchKeepsPermissions()
{
    const QString file = path("fw.bin");
    QVERIFY(writeFile(file, patterned(65536)));
    // Owner may read and write, group may read, others have no access. A new file made with common
    // default rights would differ, so replacing the image without copying its rights would show.
    const QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(file, perms));
    QCOMPARE(patchImageFile(file.toStdString(), somePatch(), false), FileUpdateStatus::Ok);
    // Qt can also report the current user's own rights in separate bits. The mask drops those and
    // keeps six, so the three rights that were not granted must be absent too.
    QCOMPARE(QFileInfo(file).permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                              | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             perms);
}

void TestImageFile::writesCalibrationBlockFile()
{
    // An image of 0xC300 bytes keeps every byte except the block.
    const QString file = path("export.bin");
    // The calibration block ends at 0xC254, so 0xC300 bytes hold it, although an image patch
    // writes as far as 0xC458. This write must ask only for the room it needs.
    const QByteArray original = patterned(0xC300);
    QVERIFY(writeFile(file, original));
    const CalibrationCoefficients c = {1.02, -0.003, 12.7, 0.0004, 0.98, -3.5};
    QCOMPARE(writeCalibrationBlockFile(file.toStdString(), c), FileUpdateStatus::Ok);
    QByteArray expected = original;
    // Fractions are cut toward zero: 12.7 gives 0x0c, 0.98 gives 0, and -3.5 gives -3, stored as
    // 0xfd. The explicit length is needed because the literal contains zero bytes, which would
    // otherwise end it.
    expected.replace(int(kCalibrationBlock), 6, QByteArray("\x01\x00\x0c\x00\x00\xfd", 6));
    QCOMPARE(readFile(file), expected);
}

void TestImageFile::calibrationBlockFileTooShort()
{
    const QString file = path("export.bin");
    // The file ends after three of the six block bytes, so a write that began before checking the
    // length would change those three.
    const QByteArray original = patterned(int(kCalibrationBlock) + 3);
    QVERIFY(writeFile(file, original));
    const CalibrationCoefficients c = {1, 2, 3, 4, 5, 6};
    QCOMPARE(writeCalibrationBlockFile(file.toStdString(), c), FileUpdateStatus::TooShort);
    QCOMPARE(readFile(file), original);
    QCOMPARE(writeCalibrationBlockFile(path("none.bin").toStdString(), c), FileUpdateStatus::OpenFailed);
}

QTEST_APPLESS_MAIN(TestImageFile)
#include "tst_imagefile.moc"
