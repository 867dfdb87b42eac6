// The record's image operations on fixture images: reading, option records,
// threshold, patching, and the log lines of each failure.
#include "FileSizeLimit.h"
#include "TestSupport.h"
#include "fwimage/ImageLayout.h"
#include "touchtune_core/DeviceRecord.h"
#include "touchtune_core/ImageOperations.h"

#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>

using namespace fwimage;
using namespace touchtune;

// Runs the image operations on small firmware files built for the test, then compares three things
// they leave behind: the fields of the device record, the bytes of the file and the lines in
// test.log. Files are named relative to the current folder, so init gives a test its own temporary
// folder before it makes the record, whose constructor empties the log there. Data flows from file
// to image buffer to parsed fields when loading, and from fields back to file when patching.
// Failures are recognised by their log line together with what stayed unchanged.
class TestImageOps : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void recordStartsWithEmptiedLog();
    void loadImage_data();
    void loadImage();
    void missingImageKeepsBuffer();
    void parseImageFillsRecord();
    void readOptionRecords_data();
    void readOptionRecords();
    void shortRecordIsNeverTakenFromEarlierRead();
    void missingOptionFileClearsFlags();
    void storeOptionRecordRejectsBadIndex();
    void selectOptionCopiesWholeSet();
    void setThreshold_data();
    void setThreshold();
    void patchImage_data();
    void patchImage();
    void patchFailureIsLoggedAndLeavesFile_data();
    void patchFailureIsLoggedAndLeavesFile();
    void readSlaveBytes();

private:
    // Declared before the record so that implicit destruction also drops the record first, while
    // the folder holding its log still exists.
    std::unique_ptr<TempCurrentDir> m_cwd;
    std::unique_ptr<DeviceRecord> m_record;
};

// QtTest calls this before a test function, and again for each row of its data table, so rows
// share no files, log lines or record values.
void TestImageOps::init()
{
    m_cwd = std::make_unique<TempCurrentDir>();
    // A failure here makes QtTest skip the test function, which would otherwise write its images
    // into whatever folder the run was started from.
    QVERIFY(m_cwd->isValid());
    m_record = std::make_unique<DeviceRecord>();
}

// Undoes init in reverse: the record goes before the folder its log lives in.
void TestImageOps::cleanup()
{
    m_record.reset();
    m_cwd.reset();
}

void TestImageOps::recordStartsWithEmptiedLog()
{
    // init's record has already emptied the log. It is dropped so that the old text written below
    // meets a newly constructed record.
    m_record.reset();
    QFile old("test.log");
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("left from an earlier run\n");
    old.close();

    DeviceRecord record;
    QCOMPARE(readAll("test.log"), QByteArray());
    QCOMPARE(record.type.load(), -1);
    // QCOMPARE wants both sides to have one type, hence the int casts on the byte fields here and
    // below.
    QCOMPARE(int(record.present), 0);
    QCOMPARE(int(record.busy), 0);
    // Each message is on disk as soon as it is written.
    record.writeLog("first");
    QCOMPARE(logLines(), QStringList{"first"});
    record.writeLog("second");
    QCOMPARE(logLines(), (QStringList{"first", "second"}));
}

// The rows sit on both sides of the size boundary: 65599 bytes is the longest file here that logs
// nothing, and one byte more gives "size error".
void TestImageOps::loadImage_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("short file") << 0xD000 << QStringList();
    QTest::newRow("dump") << 65536 << QStringList();
    QTest::newRow("65599") << 65599 << QStringList();
    QTest::newRow("65600") << 65600 << QStringList{"size error"};
    QTest::newRow("far larger") << 200000 << QStringList{"size error"};
}

// The slot has the same name as the function under test and hides it, so the call needs the
// leading :: to avoid calling the slot itself. The same holds for the other tests named after
// their function.
void TestImageOps::loadImage()
{
    QFETCH(int, size);
    QFETCH(QStringList, log);
    // A known filler shows which buffer bytes the load wrote.
    m_record->imageBuffer.fill(0xEE);
    const FixtureImage image(3, size);
    QVERIFY(image.save("fw_M.bin"));
    ::loadImage(*m_record, "fw_M.bin");
    QCOMPARE(logLines(), log);
    // A file reported as too large still fills the buffer from its start. The error does not mean
    // that the old contents were kept.
    const int read = std::min<int>(size, int(kImageBufferSize));
    for (int i = 0; i < read; ++i)
        QCOMPARE(int(m_record->imageBuffer[i]), image.at(quint32(i)));
    // Past the end of a short file the filler must survive, so bytes of an earlier, longer image
    // can remain there after a load.
    for (std::size_t i = read; i < kImageBufferSize; ++i)
        QCOMPARE(int(m_record->imageBuffer[i]), 0xEE);
}

void TestImageOps::missingImageKeepsBuffer()
{
    m_record->imageBuffer.fill(0x42);
    ::loadImage(*m_record, "fw_M.bin");
    QCOMPARE(logLines(), QStringList{"fopen_s rb error"});
    QVERIFY(std::all_of(m_record->imageBuffer.begin(), m_record->imageBuffer.end(),
                        [](std::uint8_t b) { return b == 0x42; }));
}

void TestImageOps::parseImageFillsRecord()
{
    FixtureImage image;
    image.u8(kTxCount, 48).be16(kValue12, 0x0102).u8(kInvertXFlag, 1).u8(kInvertYFlag, 0)
        .u8(kValue8, 0x38).u8(kValue9, 0x39).u8(kValue3, 3).u8(kValue4, 4).u8(kValue5, 5)
        .u8(kValue10, 10).be16(kValue6, 0x0607).u8(kValue7, 7).be16(kTouchPoints, 5)
        .le16(kFirmwareVersion, 0x0FA0).u8(kLayoutTagChar, 'A').u8(kLayoutTagNumber, 15);
    for (int i = 0; i < 5; ++i)
        image.u8(kThresholdOffsets[i], 20 + i);
    for (int i = 0; i < 6; ++i)
        image.u8(kCalibrationBlock + quint32(i), 0xC0 + i);
    QVERIFY(image.save("fw_M.bin"));

    // Set to values other than the 0x38 and 0x39 in the image, so that parsing a master image over
    // the slave fields would show.
    m_record->activeSet.value8Slave = 0x58;
    m_record->activeSet.value9Slave = 0x59;
    ::loadImage(*m_record, "fw_M.bin");
    // parseImage gets no file name: it works on the buffer that loadImage filled, so the two calls
    // must stay in this order.
    parseImage(*m_record);
    const DeviceRecord &r = *m_record;
    QCOMPARE(int(r.txCount), 48);
    QCOMPARE(int(r.rxCount), 28);
    QCOMPARE(int(r.activeSet.value12), 0x0102);
    // The order is X flag, then Y flag. The image holds 1 and 0, so swapping them would fail.
    QCOMPARE(r.masterBytes, (MasterBytes{1, 0}));
    QCOMPARE(r.calibrationBlock, (CalibrationBlock{0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5}));
    QCOMPARE(int(r.activeSet.value8Master), 0x38);
    QCOMPARE(int(r.activeSet.value9Master), 0x39);
    QCOMPARE(int(r.activeSet.value3), 3);
    QCOMPARE(int(r.activeSet.value4), 4);
    QCOMPARE(int(r.activeSet.value5), 5);
    QCOMPARE(int(r.activeSet.value10), 10);
    QCOMPARE(int(r.activeSet.value6), 0x0607);
    QCOMPARE(int(r.activeSet.value7), 7);
    QCOMPARE(r.thresholdBytes, (ThresholdBytes{20, 21, 22, 23, 24}));
    QCOMPARE(int(r.touchPoints), 5);
    // Unlike the other 16-bit fields set above, the version is stored low byte first: A0 then 0F
    // reads as 0x0FA0, which is 4000.
    QCOMPARE(int(r.firmwareVersion), 4000);
    QCOMPARE(r.layoutTagChar, 'A');
    QCOMPARE(int(r.layoutTagNumber), 15);
    // The slave bytes are not taken from the master image.
    QCOMPARE(int(r.activeSet.value8Slave), 0x58);
    QCOMPARE(int(r.activeSet.value9Slave), 0x59);
    QCOMPARE(logLines(), QStringList());
}

// A record cut off by the end of the file logs two lines, the read error and then the parameter
// error, while an unmarked record logs only the second. The rows also show that one bad record
// does not stop the others: with record 2 unmarked, record 3 is still valid.
void TestImageOps::readOptionRecords_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QList<bool>>("markers");
    QTest::addColumn<int>("fileSize");
    QTest::addColumn<QList<int>>("valid");
    QTest::addColumn<QStringList>("log");
    const int full = int(kImageSize);
    QTest::newRow("master, all marked") << "fw_M.bin" << QList<bool>{true, true, true} << full
                                        << QList<int>{1, 1, 1} << QStringList();
    QTest::newRow("master, record 2 unmarked") << "fw_M.bin" << QList<bool>{true, false, true} << full
                                               << QList<int>{1, 0, 1} << QStringList{"Read param one error"};
    QTest::newRow("slave, all marked") << "fw_S0.bin" << QList<bool>{true, true, true} << full
                                       << QList<int>{1, 1, 1} << QStringList();
    QTest::newRow("ends inside record 3") << "fw_M.bin" << QList<bool>{true, true, true}
                                          << int(kOptionRecords[2] + 5) << QList<int>{1, 1, 0}
                                          << QStringList{"read stuct error", "Read param one error"};
    QTest::newRow("ends before the records") << "fw_M.bin" << QList<bool>{true, true, true} << 0xC000
                                             << QList<int>{0, 0, 0}
                                             << QStringList{"read stuct error", "Read param one error",
                                                            "read stuct error", "Read param one error",
                                                            "read stuct error", "Read param one error"};
}

void TestImageOps::readOptionRecords()
{
    QFETCH(QString, fileName);
    QFETCH(QList<bool>, markers);
    QFETCH(int, fileSize);
    QFETCH(QList<int>, valid);
    QFETCH(QStringList, log);

    FixtureImage image(1, int(kImageSize));
    // Values shift by the record index, so a record stored in the wrong slot is noticed. For i =
    // 1, value12 is 0x1001 and value8 is 0x81.
    for (int i = 0; i < 3; ++i)
        image.record(i, optionRecord(markers[i], 0x1000 + i, 3 + i, 4 + i, 5 + i, 0xF0 + i, 7 + i,
                                     0x80 + i, 0x90 + i, 10 + i));
    image.bytes.truncate(fileSize);
    QVERIFY(image.save(fileName));

    // readOptionRecords is told the chip's role only through the file name, so the expectation is
    // derived from the name too.
    const bool master = fileName.contains("fw_M");
    OptionSet before;
    before.value12 = 0xAAAA;
    before.value8Master = 0xA8;
    before.value8Slave = 0xB8;
    before.value9Master = 0xA9;
    before.value9Slave = 0xB9;
    // Sets and flags start out filled in and valid. A bad record must therefore clear its flag
    // actively and leave its set alone.
    m_record->optionSets = {before, before, before};
    m_record->optionValid = {1, 1, 1};

    ::readOptionRecords(*m_record, fileName);
    QCOMPARE(logLines(), log);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(int(m_record->optionValid[i]), valid[i]);
        const OptionSet &s = m_record->optionSets[i];
        if (!valid[i]) {
            QVERIFY(s == before);   // left as it was
            continue;
        }
        QCOMPARE(int(s.value12), 0x1000 + i);
        QCOMPARE(int(s.value3), 3 + i);
        QCOMPARE(int(s.value6), 0xF0 + i);
        QCOMPARE(int(s.value7), 7 + i);
        QCOMPARE(int(s.value10), 10 + i);
        // A record carries one value8 and one value9. The master file supplies the master fields
        // and a slave file the slave fields, and the other pair keeps its earlier value. For
        // record 1 of fw_M.bin, value8Master becomes 0x81 and value8Slave stays 0xB8.
        QCOMPARE(int(s.value8Master), master ? 0x80 + i : 0xA8);
        QCOMPARE(int(s.value9Master), master ? 0x90 + i : 0xA9);
        QCOMPARE(int(s.value8Slave), master ? 0xB8 : 0x80 + i);
        QCOMPARE(int(s.value9Slave), master ? 0xB9 : 0x90 + i);
    }
}

void TestImageOps::shortRecordIsNeverTakenFromEarlierRead()
{
    // A full read leaves a marked record in the buffer; a later file that
    // ends before its records must not reuse it.
    FixtureImage full;
    for (int i = 0; i < 3; ++i)
        full.record(i, optionRecord(true, 0x2222, 1, 2, 3, 4, 5, 6, 7, 8));
    QVERIFY(full.save("fw_M.bin"));
    ::readOptionRecords(*m_record, "fw_M.bin");
    // Confirms that the first read really succeeded; without that, the second half would prove
    // nothing.
    QCOMPARE(int(m_record->optionValid[2]), 1);

    FixtureImage cut(2, 0x100);
    QVERIFY(cut.save("fw_S0.bin"));
    ::readOptionRecords(*m_record, "fw_S0.bin");
    QCOMPARE(m_record->optionValid, (std::array<std::uint8_t, 3>{0, 0, 0}));
    // The first read used the master's name, so its value8 of 6 went to value8Master. A stale
    // record reused under the slave's name would put 6 here instead of 0.
    QCOMPARE(int(m_record->optionSets[0].value8Slave), 0);
    QCOMPARE(logLines().count("read stuct error"), 3);
}

// The open failure is logged once, not per record, yet all three flags are cleared, so options
// from an earlier file cannot pass as valid.
void TestImageOps::missingOptionFileClearsFlags()
{
    m_record->optionValid = {1, 1, 1};
    ::readOptionRecords(*m_record, "fw_S0.bin");
    QCOMPARE(m_record->optionValid, (std::array<std::uint8_t, 3>{0, 0, 0}));
    QCOMPARE(logLines(), QStringList{"fopen_s rb error"});
}

// Valid indexes are 0 to 2, and the test tries the nearest value on either side. fw_M.bin does not
// exist here, yet no open error is logged, only the index message.
void TestImageOps::storeOptionRecordRejectsBadIndex()
{
    const auto before = m_record->optionSets;
    m_record->recordBuffer.fill(0x55);
    storeOptionRecord(*m_record, "fw_M.bin", 3);
    storeOptionRecord(*m_record, "fw_M.bin", -1);
    QCOMPARE(logLines(), (QStringList{"param input error", "param input error"}));
    QVERIFY(m_record->optionSets == before);
}

// All eleven fields get different values, so a field that is left out or swapped with another
// breaks the comparison. The index counts from zero: 2 selects the third option.
void TestImageOps::selectOptionCopiesWholeSet()
{
    OptionSet s;
    s.value12 = 1;
    s.value3 = 2;
    s.value4 = 3;
    s.value5 = 4;
    s.value6 = 5;
    s.value7 = 6;
    s.value8Master = 7;
    s.value8Slave = 8;
    s.value9Master = 9;
    s.value9Slave = 10;
    s.value10 = 11;
    m_record->optionSets[2] = s;
    selectOption(*m_record, 2);
    QVERIFY(m_record->activeSet == s);
}

// The expected bytes follow the ratios 1, 0.6, 2.5, 1.25 and 3.25 with the fraction dropped. For
// 10, 12.5 becomes 12 and 32.5 becomes 32; for 30, 37.5 becomes 37 and 97.5 becomes 97.
void TestImageOps::setThreshold_data()
{
    QTest::addColumn<int>("t");
    QTest::addColumn<QList<int>>("bytes");
    QTest::newRow("10") << 10 << QList<int>{10, 6, 25, 12, 32};
    QTest::newRow("30") << 30 << QList<int>{30, 18, 75, 37, 97};
}

void TestImageOps::setThreshold()
{
    QFETCH(int, t);
    QFETCH(QList<int>, bytes);
    ::setThreshold(*m_record, std::uint8_t(t));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(int(m_record->thresholdBytes[i]), bytes[i]);
}

void TestImageOps::patchImage_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("master");
    QTest::newRow("master") << "fw_M.bin" << true;
    QTest::newRow("slave") << "fw_S2.bin" << false;
}

// Compares the whole file, not just the patched fields, so a stray write anywhere else in the
// image fails as well.
void TestImageOps::patchImage()
{
    QFETCH(QString, fileName);
    QFETCH(bool, master);
    const FixtureImage original(5);
    QVERIFY(original.save(fileName));

    DeviceRecord &r = *m_record;
    ::setThreshold(r, 30);
    r.calibrationBlock = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16};
    r.masterBytes = {0x01, 0x01};
    r.activeSet.value12 = 0xA1B2;
    r.activeSet.value3 = 0x33;
    r.activeSet.value4 = 0x44;
    r.activeSet.value5 = 0x55;
    r.activeSet.value6 = 0x0066;
    r.activeSet.value7 = 0x77;
    // Master and slave values differ in their last digit, which shows which pair went into the
    // file.
    r.activeSet.value8Master = 0x8A;
    r.activeSet.value8Slave = 0x8B;
    r.activeSet.value9Master = 0x9A;
    r.activeSet.value9Slave = 0x9B;
    r.activeSet.value10 = 0x10;
    ::patchImage(r, fileName, master);
    QCOMPARE(logLines(), QStringList());

    // Offsets are written as plain numbers instead of the layout constants, so a wrong constant
    // cannot hide by being used on both sides. 16-bit values go high byte first: 0xA1B2 puts A1 at
    // 0xC208 and B2 at 0xC209.
    QMap<quint32, int> expected{
        {0xC44D, 30}, {0xC44E, 18}, {0xC456, 75}, {0xC457, 37}, {0xC458, 97},
        {0xC24F, 0x11}, {0xC250, 0x12}, {0xC251, 0x13}, {0xC252, 0x14}, {0xC253, 0x15}, {0xC254, 0x16},
        {0xC407, 0x33}, {0xC408, 0x44}, {0xC409, 0x55}, {0xC414, 0x77}, {0xC40A, 0x10},
        {0xC400, master ? 0x8A : 0x8B}, {0xC401, master ? 0x9A : 0x9B},
        {0xC410, 0x00}, {0xC411, 0x66}, {0xC208, 0xA1}, {0xC209, 0xB2},
    };
    // The two flag bytes are patched in the master only. A slave image must keep what it had at
    // these offsets, while the calibration block goes into both kinds.
    if (master) {
        expected[0xC246] = 0x01;
        expected[0xC247] = 0x01;
    }
    const QByteArray got = readAll(fileName);
    QCOMPARE(got.size(), original.bytes.size());
    for (int i = 0; i < got.size(); ++i) {
        // Offsets missing from the map must still hold the byte of the original image.
        const int want = expected.value(quint32(i), original.at(quint32(i)));
        if (quint8(got[i]) != want)
            QFAIL(qPrintable(QString("byte 0x%1: 0x%2, expected 0x%3").arg(i, 0, 16)
                                 .arg(quint8(got[i]), 0, 16).arg(want, 0, 16)));
    }
}

// At 0xC450 bytes the short file contains the first two threshold offsets, 0xC44D and 0xC44E, but
// not 0xC456 and beyond. Since it must stay unchanged, the length has to be checked before the
// first byte of the file is altered.
void TestImageOps::patchFailureIsLoggedAndLeavesFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("missing") << "missing" << "fopen_s rb+ error : fw_S1.bin";
    QTest::newRow("too short") << "short" << "size error : fw_S1.bin";
    QTest::newRow("copy not writable") << "blocked" << "fwrite error : fw_S1.bin";
}


void TestImageOps::patchFailureIsLoggedAndLeavesFile()
{
    QFETCH(QString, how);
    QFETCH(QString, logLine);
    FixtureImage image(7, how == "short" ? 0xC450 : int(kImageSize));
    if (how != "missing")
        QVERIFY(image.save("fw_S1.bin"));
    const FixtureImage other(8);
    QVERIFY(other.save("fw_S2.bin"));

    ::setThreshold(*m_record, 25);
    {
        // The limit is needed for one row only and must end with this block, or the second patch
        // would run under it too. 1000 bytes is far below the image size but leaves room for the
        // log line.
        std::unique_ptr<FileSizeLimit> limit;
        if (how == "blocked")
            limit = std::make_unique<FileSizeLimit>(1000);
        ::patchImage(*m_record, "fw_S1.bin", false);
    }
    ::patchImage(*m_record, "fw_S2.bin", false);   // the next image is still patched
    // Exactly one line: the first patch reports its failure with the file name and the second one
    // logs nothing.
    QCOMPARE(logLines(), QStringList{logLine});
    // A failed patch must not create the missing file. In the other rows the file must match its
    // old contents to the byte, even when writing broke off.
    if (how == "missing")
        QVERIFY(!QFile::exists("fw_S1.bin"));
    else
        QCOMPARE(readAll("fw_S1.bin"), image.bytes);
    QCOMPARE(quint8(readAll("fw_S2.bin")[int(kThresholdOffsets[0])]), quint8(25));
}

void TestImageOps::readSlaveBytes()
{
    FixtureImage slave;
    slave.u8(kValue8, 0x2A).u8(kValue9, 0x14);
    QVERIFY(slave.save("fw_S0.bin"));
    ::readSlaveBytes(*m_record, "fw_S0.bin");
    QCOMPARE(int(m_record->activeSet.value8Slave), 0x2A);
    QCOMPARE(int(m_record->activeSet.value9Slave), 0x14);

    // A file that does not reach the bytes leaves them as they were.
    FixtureImage cut(1, int(kValue9));
    QVERIFY(cut.save("fw_S0.bin"));
    ::readSlaveBytes(*m_record, "fw_S0.bin");
    QCOMPARE(int(m_record->activeSet.value8Slave), 0x2A);
    ::readSlaveBytes(*m_record, "fw_S9.bin");
    // The short file and the absent one give different messages, and the successful first read
    // adds none.
    QCOMPARE(logLines(), (QStringList{"size error", "fopen_s rb error"}));
}

// Supplies a main without a GUI application, so the tests run without a display. The moc include
// below is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestImageOps)
#include "tst_imageops.moc"
