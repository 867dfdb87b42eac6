// The controller's settings read from parameter blocks, the apply's patch on
// blocks, the per-chip view, the layout text and the bytes a foreign block
// differs in.
#include "fwimage/ControllerParams.h"
#include "fwimage/ImageLayout.h"
#include "fwimage/SuiteFields.h"

#include <QtTest>

using namespace fwimage;

namespace {

// Fills a block so that misplaced bytes show. The step 13 is odd, so values repeat only after 256
// bytes, and the seeds used here differ at every index: index 0 is 108 for seed 1 and 209 for seed
// 2.
ParamBlockBytes patterned(unsigned seed)
{
    ParamBlockBytes b{};
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = std::uint8_t(i * 13 + seed * 101 + 7);
    return b;
}

// Takes an image offset, so 0xC208 reaches index 0x208. There is no bounds check: the offset must
// lie in 0xC000..0xCFFF.
std::uint8_t &at(ParamBlockBytes &b, std::uint32_t offset)
{
    return b[offset - kParamBlock];
}

// Writes from the marker byte onward and cuts each value to 8 bits. A list shorter than a record
// leaves the remaining bytes as they were.
void putRecord(ParamBlockBytes &b, int index, std::initializer_list<int> bytes)
{
    std::size_t i = 0;
    for (int v : bytes)
        at(b, kOptionRecords[index] + std::uint32_t(i++)) = std::uint8_t(v);
}

// A record and the active set that holds it, on a block.
void activate(ParamBlockBytes &b, std::initializer_list<int> record)
{
    // An initializer_list cannot be indexed, hence the copy. All 11 entries must be given, since
    // r[10] is read.
    std::vector<int> r(record);
    // The record holds this value low byte first, the active set high byte first: record bytes
    // 0x11, 0x02 mean 0x0211 and are stored as 0x02, 0x11.
    at(b, kValue12) = std::uint8_t(r[2]);
    at(b, kValue12 + 1) = std::uint8_t(r[1]);
    at(b, kValue3) = std::uint8_t(r[3]);
    at(b, kValue4) = std::uint8_t(r[4]);
    at(b, kValue5) = std::uint8_t(r[5]);
    // The record has only one byte for this 16-bit field, so the high byte must be cleared; the
    // fill pattern left there would spoil a match.
    at(b, kValue6) = 0;
    at(b, kValue6 + 1) = std::uint8_t(r[6]);
    at(b, kValue7) = std::uint8_t(r[7]);
    at(b, kValue8) = std::uint8_t(r[8]);
    at(b, kValue9) = std::uint8_t(r[9]);
    at(b, kValue10) = std::uint8_t(r[10]);
}

} // namespace

// Qt Test runs a slot once per row of the slot with the same name plus _data. The first test has
// no such partner and runs once.
class TestControllerParams : public QObject
{
    Q_OBJECT
private slots:
    void optionsComeFromMasterThenFirstSlave();
    void optionValidNeedsEveryRecord_data();
    void optionValidNeedsEveryRecord();
    void patchTouchesOnlyTheSuitesFields_data();
    void patchTouchesOnlyTheSuitesFields();
    void chipSettings_data();
    void chipSettings();
    void layoutText_data();
    void layoutText();
    void foreignDifferences_data();
    void foreignDifferences();
};

void TestControllerParams::optionsComeFromMasterThenFirstSlave()
{
    ParamBlockBytes m = patterned(1), s0 = patterned(2), s1 = patterned(3);
    for (int i = 0; i < 3; ++i) {
        putRecord(m, i, {0x55, 0x34, 0x12, 3, 4, 5, 6, 7, 0x80 + i, 0x90 + i, 10});
        // The shared fields differ from the master's, so the values read back show which chip's
        // record won.
        putRecord(s0, i, {0x55, 0x35, 0x12, 13, 14, 15, 16, 17, 0xA0 + i, 0xB0 + i, 20});
        putRecord(s1, i, {0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    }
    // These differ from the slave's record bytes 0xA0 and 0xB0 onward, so an active set filled
    // from a record would be noticed.
    at(s0, kValue8) = 0x2A;
    at(s0, kValue9) = 0x14;
    const ControllerParams p = readControllerParams({m, s0, s1});
    for (int i = 0; i < 3; ++i) {
        const OptionSet &o = p.options[std::size_t(i)];
        QVERIFY(p.optionValid[std::size_t(i)]); // the second slave's records are not read
        // Bytes 0x35, 0x12 read low byte first. The master's record would have given 0x1234.
        QCOMPARE(int(o.value12), 0x1235);
        QCOMPARE(int(o.value3), 13);
        QCOMPARE(int(o.value6), 16);
        // The Master bytes must survive the slave's record being decoded on top of them.
        QCOMPARE(int(o.value8Master), 0x80 + i);
        QCOMPARE(int(o.value9Master), 0x90 + i);
        QCOMPARE(int(o.value8Slave), 0xA0 + i);
        QCOMPARE(int(o.value9Slave), 0xB0 + i);
    }
    QCOMPARE(int(p.master.activeSet.value8Slave), 0x2A);
    QCOMPARE(int(p.master.activeSet.value9Slave), 0x14);
    QCOMPARE(int(p.master.activeSet.value8Master), int(at(m, kValue8)));
}

void TestControllerParams::optionValidNeedsEveryRecord_data()
{
    QTest::addColumn<int>("chips");
    QTest::addColumn<bool>("masterMarked");
    QTest::addColumn<bool>("slaveMarked");
    QTest::addColumn<bool>("valid");
    // In both one-chip rows the slave flag is the opposite of the expected result, though the
    // slave's block is never passed in.
    QTest::newRow("one chip, marked") << 1 << true << false << true;
    QTest::newRow("one chip, unmarked") << 1 << false << true << false;
    QTest::newRow("both marked") << 2 << true << true << true;
    QTest::newRow("master unmarked") << 2 << false << true << false;
    QTest::newRow("slave unmarked") << 2 << true << false << false;
}

void TestControllerParams::optionValidNeedsEveryRecord()
{
    QFETCH(int, chips);
    QFETCH(bool, masterMarked);
    QFETCH(bool, slaveMarked);
    QFETCH(bool, valid);
    ParamBlockBytes m = patterned(1), s0 = patterned(2);
    // 0x54 is one bit away from the marker 0x55, so only an exact comparison gives the expected
    // result.
    putRecord(m, 1, {masterMarked ? 0x55 : 0x54, 1, 0, 3, 4, 5, 6, 7, 8, 9, 10});
    putRecord(s0, 1, {slaveMarked ? 0x55 : 0, 1, 0, 3, 4, 5, 6, 7, 8, 9, 10});
    std::vector<ParamBlockBytes> blocks{m};
    if (chips == 2)
        blocks.push_back(s0);
    QCOMPARE(readControllerParams(blocks).optionValid[1], valid);
}

void TestControllerParams::patchTouchesOnlyTheSuitesFields_data()
{
    QTest::addColumn<int>("chips");
    QTest::newRow("master alone") << 1;
    QTest::newRow("master + 4 slaves") << 5;
}

void TestControllerParams::patchTouchesOnlyTheSuitesFields()
{
    QFETCH(int, chips);
    std::vector<ParamBlockBytes> blocks;
    // A different seed per chip keeps bytes copied from the wrong block from going unnoticed.
    for (int c = 0; c < chips; ++c)
        blocks.push_back(patterned(unsigned(c) + 1));
    ControllerParams p = readControllerParams(blocks);
    // Starting from the current settings keeps the master's calibration block and flags in the
    // patch; only the fields set below are new.
    ImagePatch patch = currentPatch(p);
    patch.thresholdBytes = deriveThreshold(22);
    patch.activeSet.value3 = 0xEE;
    // Two distinct values show whether each chip received the byte meant for its kind.
    patch.activeSet.value8Master = 0x11;
    patch.activeSet.value8Slave = 0x22;
    const std::vector<ParamBlockBytes> out = applyPatchToBlocks(blocks, patch);
    QCOMPARE(int(out.size()), chips);
    for (int c = 0; c < chips; ++c) {
        const bool master = c == 0;
        for (std::size_t i = 0; i < kParamBlockSize; ++i) {
            const std::uint32_t offset = kParamBlock + std::uint32_t(i);
            // The check runs one way: a changed byte must be a suite field, but a suite field may
            // keep its value when the patch writes what was already there.
            if (out[std::size_t(c)][i] != blocks[std::size_t(c)][i])
                QVERIFY2(isSuiteField(offset), qPrintable(QString("chip %1 changed 0x%2").arg(c).arg(offset, 0, 16)));
        }
        const ParamBlockBytes &b = out[std::size_t(c)];
        QCOMPARE(int(b[kThresholdOffsets[0] - kParamBlock]), 22);
        QCOMPARE(int(b[kValue3 - kParamBlock]), 0xEE);
        QCOMPARE(int(b[kValue8 - kParamBlock]), master ? 0x11 : 0x22);
        // Every chip gets the master's calibration block; only the master its flags.
        for (std::size_t k = 0; k < kCalibrationBlockSize; ++k)
            QCOMPARE(b[kCalibrationBlock - kParamBlock + k], blocks[0][kCalibrationBlock - kParamBlock + k]);
        // The seeds make the master's flag byte differ from each slave's, so a flag copied to a
        // slave would fail here.
        if (!master)
            QCOMPARE(b[kInvertXFlag - kParamBlock], blocks[std::size_t(c)][kInvertXFlag - kParamBlock]);
    }
}

void TestControllerParams::chipSettings_data()
{
    QTest::addColumn<bool>("master");
    QTest::addColumn<int>("tweak");   // 0 none; 1 shared field; 2 own chip byte; 3 the other kind's byte
    QTest::addColumn<int>("option");
    // Row names count options from 1 and the column from 0, so "option 2" expects index 1.
    QTest::newRow("master holds option 2") << true << 0 << 1;
    QTest::newRow("slave holds option 2") << false << 0 << 1;
    QTest::newRow("master, shared field changed") << true << 1 << -1;
    QTest::newRow("slave, own byte changed") << false << 2 << -1;
    QTest::newRow("master with a slave's byte") << true << 3 << -1;
}

void TestControllerParams::chipSettings()
{
    QFETCH(bool, master);
    QFETCH(int, tweak);
    QFETCH(int, option);
    ParamBlockBytes m = patterned(1), s0 = patterned(2);
    // Option 1 is valid on both chips too, so the lookup has to compare values and cannot just
    // return the first valid option.
    const std::initializer_list<int> rec0 = {0x55, 0x01, 0x02, 3, 4, 5, 6, 7, 0x40, 0x41, 10};
    putRecord(m, 0, rec0);
    putRecord(s0, 0, rec0);
    putRecord(m, 1, {0x55, 0x11, 0x02, 3, 4, 5, 6, 7, 0x50, 0x51, 10});
    // The shared fields equal those of the master's record and only bytes 8 and 9 differ, which
    // lets the tweaks below test them separately.
    putRecord(s0, 1, {0x55, 0x11, 0x02, 3, 4, 5, 6, 7, 0x60, 0x61, 10});
    // Only the marker is overwritten, which is enough to make the third option invalid.
    putRecord(m, 2, {0x00});
    // A reference, so the edits land in the block that readControllerParams reads later as well as
    // in the chip's own view.
    ParamBlockBytes &chip = master ? m : s0;
    activate(chip, {0x55, 0x11, 0x02, 3, 4, 5, 6, 7, master ? 0x50 : 0x60, master ? 0x51 : 0x61, 10});
    if (tweak == 1)
        at(chip, kValue7) ^= 1;
    else if (tweak == 2)
        at(chip, kValue9) ^= 1;
    else if (tweak == 3)
        at(chip, kValue8) = 0x60;
    at(chip, kThresholdOffsets[0]) = 17;
    // Low byte first: 0x23, 0x01 read as 0x0123, or 291, inside 1..4000 and so not replaced by 1.
    at(chip, kFirmwareVersion) = 0x23;
    at(chip, kFirmwareVersion + 1) = 0x01;
    const ControllerParams p = readControllerParams({m, s0});
    const ChipSettings s = readChipSettings(chip, master, p);
    QCOMPARE(s.option, option);
    // Threshold and version are expected in every row, also when no option matches.
    QCOMPARE(s.threshold, 17);
    QCOMPARE(s.firmwareVersion, 0x123);
}

void TestControllerParams::layoutText_data()
{
    QTest::addColumn<int>("rx");
    QTest::addColumn<int>("tx");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("text");
    // The number is padded to two digits, so 7 becomes 07, while 120 in the next row keeps all
    // three.
    QTest::newRow("tagged") << 72 << 40 << 7 << int('K') << "RX:72,TX:40,07K";
    QTest::newRow("three digits") << 178 << 100 << 120 << int('A') << "RX:178,TX:100,120A";
    // 255 in either the number or the tag character drops the whole suffix. A zero tag character,
    // two rows down, drops only the letter.
    QTest::newRow("no number") << 28 << 48 << 255 << int('A') << "RX:28,TX:48";
    QTest::newRow("no tag") << 28 << 48 << 3 << 255 << "RX:28,TX:48";
    QTest::newRow("zero tag byte") << 28 << 48 << 3 << 0 << "RX:28,TX:48,03";
    // The single byte 0xE9 has to come out as the two UTF-8 bytes 0xC3 0xA9.
    QTest::newRow("Latin-1 tag") << 28 << 48 << 3 << 0xE9 << QString::fromUtf8("RX:28,TX:48,03\xc3\xa9");
}

void TestControllerParams::layoutText()
{
    QFETCH(int, rx);
    QFETCH(int, tx);
    QFETCH(int, number);
    QFETCH(int, tag);
    QFETCH(QString, text);
    // The namespace is spelled out because inside this class the plain name finds the test slot.
    // Where char is signed, 0xE9 and 255 arrive as negative values.
    QCOMPARE(QString::fromStdString(fwimage::layoutText(std::uint16_t(rx), std::uint16_t(tx), std::uint8_t(number),
                                                        char(tag))),
             text);
}

void TestControllerParams::foreignDifferences_data()
{
    QTest::addColumn<QList<int>>("changed"); // image offsets changed in the image's block
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("first");
    QTest::newRow("identical") << QList<int>{} << 0 << 0;
    QTest::newRow("threshold and derived") << QList<int>{0xC44D, 0xC44E, 0xC456, 0xC457, 0xC458} << 0 << 0;
    // 0xC209 and 0xC411 are the second bytes of two-byte fields, so an entry with too small a size
    // fails this row.
    QTest::newRow("active set") << QList<int>{0xC208, 0xC209, 0xC400, 0xC401, 0xC407, 0xC40A, 0xC410, 0xC411, 0xC414}
                                << 0 << 0;
    // 0xC254 is the last of the six calibration bytes; the next row changes the byte right after
    // it.
    QTest::newRow("orientation and calibration") << QList<int>{0xC23C, 0xC246, 0xC247, 0xC24F, 0xC254} << 0 << 0;
    QTest::newRow("byte beside the calibration block") << QList<int>{0xC255} << 1 << 0xC255;
    // The higher offset is listed first to show that the first difference goes by position in the
    // block, not by order of change.
    QTest::newRow("first and last byte") << QList<int>{0xCFFF, 0xC000} << 2 << 0xC000;
    // Option records are only read as a source for the active set, so a change in one counts as
    // foreign.
    QTest::newRow("option record") << QList<int>{0xCF60, 0xCF61} << 2 << 0xCF60;
    QTest::newRow("firmware version") << QList<int>{0xCFEC, 0xC44D} << 1 << 0xCFEC;
}

void TestControllerParams::foreignDifferences()
{
    QFETCH(QList<int>, changed);
    QFETCH(int, count);
    QFETCH(int, first);
    const ParamBlockBytes chip = patterned(4);
    ParamBlockBytes image = chip;
    // XOR with a nonzero value always changes the byte, but an offset listed twice would be
    // restored.
    for (int o : changed)
        image[std::size_t(o) - kParamBlock] ^= 0x5A;
    const BlockDifference d = fwimage::foreignDifferences(chip.data(), image.data());
    QCOMPARE(int(d.count), count);
    // With no difference there is no first offset to compare, so the 0 in those rows is only a
    // filler.
    if (count)
        QCOMPARE(int(d.firstOffset), first);
}

// Runs the tests without a GUI application. The include below supplies the generated meta-object
// code, needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestControllerParams)
#include "tst_controllerparams.moc"
