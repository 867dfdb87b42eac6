// The parameter block in memory: every offset read and patched, the derived
// values and the option records.
#include "fwimage/CalibrationBlock.h"
#include "fwimage/ImageLayout.h"
#include "fwimage/OptionSet.h"
#include "fwimage/ParamBlock.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <vector>

using namespace fwimage;

using Getter = int (*)(const ImageFields &);
// Lets a plain function pointer travel as a column of test data. The lambdas below convert to
// Getter only because they capture nothing.
Q_DECLARE_METATYPE(Getter)

namespace {

// Byte i is i * 7 + 3 cut to eight bits: 3, 10, 17 and so on. Neighbouring bytes differ, so a
// patch that moves or overwrites bytes near its targets is noticed.
std::vector<std::uint8_t> patternedImage()
{
    std::vector<std::uint8_t> image(kImageSize);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return image;
}

// Bytes that are not listed stay zero, so record({'U'}) is a marker followed by zeros. The list
// must not be longer than the record, since the index is not checked. Taking ints spares the
// callers a cast for values such as 0xF6.
OptionRecord record(std::initializer_list<int> bytes)
{
    OptionRecord r{};
    std::size_t i = 0;
    for (int b : bytes)
        r[i++] = static_cast<std::uint8_t>(b);
    return r;
}

// No two fields share a value, so two fields written to each other's offsets show up. value6 has a
// zero high byte, the form decodeOptionRecord gives it.
OptionSet distinctSet()
{
    OptionSet s;
    s.value12 = 0x1234;
    s.value3 = 0x03;
    s.value4 = 0x04;
    s.value5 = 0x05;
    s.value6 = 0x0066;
    s.value7 = 0x07;
    s.value8Master = 0x81;
    s.value8Slave = 0x82;
    s.value9Master = 0x91;
    s.value9Slave = 0x92;
    s.value10 = 0x10;
    return s;
}

} // namespace

// The tests work on buffers in memory, with no files. Layout tests place bytes by offset, and the
// derived values are checked against numbers worked out by hand.
class TestParamBlock : public QObject
{
    Q_OBJECT
private slots:
    void readsField_data();
    void readsField();
    void refusesImageWithoutParamBlock();
    void rxCount_data();
    void rxCount();
    void firmwareVersion_data();
    void firmwareVersion();
    void threshold_data();
    void threshold();
    void decodesOptionRecord_data();
    void decodesOptionRecord();
    void markerIsTheLetterU();
    void patchWritesExactlyItsBytes_data();
    void patchWritesExactlyItsBytes();
    void patchRefusesShortImage();
    void calibrationByte_data();
    void calibrationByte();
    void calibrationBlockStaysInBounds();
};

void TestParamBlock::readsField_data()
{
    QTest::addColumn<quint32>("offset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Getter>("field");
    QTest::addColumn<int>("expected");

    // A QByteArray made from a bare literal ends at the first zero byte. Rows whose bytes include
    // a zero must pass the length, as the big-endian touchPoints row does.
    auto row = [](const char *name, quint32 off, QByteArray b, Getter g, int v) {
        QTest::newRow(name) << off << b << g << v;
    };
    row("txCount", kTxCount, "\x46", [](const ImageFields &f) { return int(f.txCount); }, 70);
    // rxCount has no bytes of its own in this row: setting the tx count to 0x46, which is 70, must
    // be enough to give 124.
    row("rxCount follows txCount", kTxCount, "\x46", [](const ImageFields &f) { return int(f.rxCount); }, 124);
    row("value12 big-endian", kValue12, "\x12\x34", [](const ImageFields &f) { return int(f.activeSet.value12); }, 0x1234);
    row("masterBytes X", kInvertXFlag, "\x01", [](const ImageFields &f) { return int(f.masterBytes[0]); }, 1);
    row("masterBytes Y", kInvertYFlag, "\x02", [](const ImageFields &f) { return int(f.masterBytes[1]); }, 2);
    for (int i = 0; i < 6; ++i) {
        // The index is written out in each lambda because one that captured i could not become a
        // Getter.
        static const Getter g[6] = {
            [](const ImageFields &f) { return int(f.calibrationBlock[0]); },
            [](const ImageFields &f) { return int(f.calibrationBlock[1]); },
            [](const ImageFields &f) { return int(f.calibrationBlock[2]); },
            [](const ImageFields &f) { return int(f.calibrationBlock[3]); },
            [](const ImageFields &f) { return int(f.calibrationBlock[4]); },
            [](const ImageFields &f) { return int(f.calibrationBlock[5]); },
        };
        // Values 0xA0 to 0xA5 are negative where char is signed; readsField casts each back to an
        // unsigned byte before storing it.
        QTest::addRow("calibrationBlock %d", i) << quint32(kCalibrationBlock + i)
                                                << QByteArray(1, char(0xA0 + i)) << g[i] << 0xA0 + i;
    }
    row("value8Master", kValue8, "\x88", [](const ImageFields &f) { return int(f.activeSet.value8Master); }, 0x88);
    row("value9Master", kValue9, "\x99", [](const ImageFields &f) { return int(f.activeSet.value9Master); }, 0x99);
    row("value3", kValue3, "\x33", [](const ImageFields &f) { return int(f.activeSet.value3); }, 0x33);
    row("value4", kValue4, "\x44", [](const ImageFields &f) { return int(f.activeSet.value4); }, 0x44);
    row("value5", kValue5, "\x55", [](const ImageFields &f) { return int(f.activeSet.value5); }, 0x55);
    row("value10", kValue10, "\x1a", [](const ImageFields &f) { return int(f.activeSet.value10); }, 0x1A);
    row("value6 big-endian", kValue6, "\x01\x02", [](const ImageFields &f) { return int(f.activeSet.value6); }, 0x0102);
    row("value7", kValue7, "\x77", [](const ImageFields &f) { return int(f.activeSet.value7); }, 0x77);
    {
        static const Getter g[5] = {
            [](const ImageFields &f) { return int(f.thresholdBytes[0]); },
            [](const ImageFields &f) { return int(f.thresholdBytes[1]); },
            [](const ImageFields &f) { return int(f.thresholdBytes[2]); },
            [](const ImageFields &f) { return int(f.thresholdBytes[3]); },
            [](const ImageFields &f) { return int(f.thresholdBytes[4]); },
        };
        // The five offsets come from a table because they are not consecutive: the first two are
        // 0xC44D and 0xC44E, the other three start at 0xC456.
        for (int i = 0; i < 5; ++i)
            QTest::addRow("thresholdBytes %d", i) << quint32(kThresholdOffsets[i])
                                                  << QByteArray(1, char(0xE0 + i)) << g[i] << 0xE0 + i;
    }
    row("touchPoints big-endian", kTouchPoints, QByteArray("\x00\x0a", 2), [](const ImageFields &f) { return int(f.touchPoints); }, 10);
    // 0xFFFE must come out as -2, not 65534, so the field has to keep its sign when it is widened
    // to int.
    row("touchPoints signed", kTouchPoints, "\xff\xfe", [](const ImageFields &f) { return int(f.touchPoints); }, -2);
    // Low byte first, unlike value12 and value6: a0 0f is 0x0FA0, or 4000. That is also the
    // highest word kept as it is, so the row does not depend on the fallback to 1.
    row("firmwareVersion little-endian", kFirmwareVersion, "\xa0\x0f", [](const ImageFields &f) { return int(f.firmwareVersion); }, 4000);
    row("layoutTagChar", kLayoutTagChar, "A", [](const ImageFields &f) { return int(f.layoutTagChar); }, 'A');
    row("layoutTagNumber", kLayoutTagNumber, "\x0f", [](const ImageFields &f) { return int(f.layoutTagNumber); }, 15);
    // Slave bytes are never taken from an image here.
    row("value8Slave unset", kValue8, "\x88", [](const ImageFields &f) { return int(f.activeSet.value8Slave); }, 0);
    row("value9Slave unset", kValue9, "\x99", [](const ImageFields &f) { return int(f.activeSet.value9Slave); }, 0);
}

void TestParamBlock::readsField()
{
    QFETCH(quint32, offset);
    QFETCH(QByteArray, bytes);
    QFETCH(Getter, field);
    QFETCH(int, expected);

    // Everything outside the row's bytes is zero, so a field read from the wrong offset gives 0
    // and misses its expected value.
    std::vector<std::uint8_t> image(kImageSize, 0);
    for (int i = 0; i < bytes.size(); ++i)
        image[offset + i] = static_cast<std::uint8_t>(bytes[i]);
    ImageFields fields;
    QVERIFY(parseImageFields(image.data(), image.size(), fields));
    QCOMPARE(field(fields), expected);
}

void TestParamBlock::refusesImageWithoutParamBlock()
{
    // One byte less than parsing needs. The buffer really has this size, so a memory checker would
    // also see a read past its end.
    std::vector<std::uint8_t> image(kParamReadEnd - 1, 0x11);
    ImageFields fields;
    // 99 is a marker: a refused image must leave the caller's fields as they were.
    fields.txCount = 99;
    QVERIFY(!parseImageFields(image.data(), image.size(), fields));
    QCOMPARE(int(fields.txCount), 99);
    // The added byte is the last one that parsing reads, and it turns up as layoutTagNumber. This
    // ties the size limit to the field that sets it.
    image.push_back(0x22);
    QVERIFY(parseImageFields(image.data(), image.size(), fields));
    QCOMPARE(int(fields.layoutTagNumber), 0x22);
}

void TestParamBlock::rxCount_data()
{
    QTest::addColumn<int>("tx");
    QTest::addColumn<int>("rx");
    // The listed counts come before the factor: 40 * 1.78 is 71.2, yet 72 is expected. 58 and 112
    // differ from the product as well.
    QTest::newRow("40") << 40 << 72;
    // The widest gap between table and factor: 48 * 1.78 would give 85, the table gives 28.
    QTest::newRow("48 (table, not 1.78x)") << 48 << 28;
    QTest::newRow("58") << 58 << 96;
    QTest::newRow("70") << 70 << 124;
    QTest::newRow("80") << 80 << 142;
    QTest::newRow("112") << 112 << 198;
    QTest::newRow("100 off table") << 100 << 178;
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("41 truncated") << 41 << 72;   // 72.98
    // The result passes 255, so the rx count must not be held in a byte, where 453 would become
    // 197.
    QTest::newRow("255") << 255 << 453;          // 453.9
}

void TestParamBlock::rxCount()
{
    QFETCH(int, tx);
    QFETCH(int, rx);
    QCOMPARE(int(rxCountFor(static_cast<std::uint16_t>(tx))), rx);
}

void TestParamBlock::firmwareVersion_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("version");
    // Words from 1 to 4000 are kept; zero and anything above 4000 become 1. This row and the next
    // lie just outside the two ends.
    QTest::newRow("0") << 0 << 1;
    QTest::newRow("4001") << 4001 << 1;
    // 0x8FA0 is 4000 with the top bit set. The answer 1 shows that the bit is not masked off
    // first, which would have given 4000.
    QTest::newRow("top bit") << 0x8FA0 << 1;
    QTest::newRow("0xFFFF") << 0xFFFF << 1;
    QTest::newRow("4000 stays") << 4000 << 4000;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("1234") << 1234 << 1234;
}

void TestParamBlock::firmwareVersion()
{
    QFETCH(int, word);
    QFETCH(int, version);
    QCOMPARE(int(firmwareVersionFrom(static_cast<std::uint16_t>(word))), version);
}

void TestParamBlock::threshold_data()
{
    QTest::addColumn<int>("t");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("10") << 10 << QByteArray("\x0a\x06\x19\x0c\x20");          // 10 6 25 12 32
    // The numbers fit these steps, each cut to a whole number: 30 * 0.6 = 18, 30 * 2.5 = 75, 30 *
    // 1.25 = 37.5, kept as 37, and 75 * 1.3 = 97.5, kept as 97.
    QTest::newRow("30") << 30 << QByteArray("\x1e\x12\x4b\x25\x61");          // 30 18 75 37 97
    QTest::newRow("6") << 6 << QByteArray("\x06\x03\x0f\x07\x13");            // 6 3 15 7 19
    QTest::newRow("0") << 0 << QByteArray(5, '\0');
    // The order of cutting matters here. The third value, 500, is first cut to the byte 244, and
    // 244 * 1.3 = 317.2 leaves 61. Working from the uncut 500 would give 650 and so 138.
    QTest::newRow("200 wraps to a byte") << 200 << QByteArray("\xc8\x78\xf4\xfa\x3d"); // 500->244, 317->61
}

void TestParamBlock::threshold()
{
    QFETCH(int, t);
    QFETCH(QByteArray, bytes);
    const ThresholdBytes got = deriveThreshold(static_cast<std::uint8_t>(t));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(int(got[i]), int(static_cast<std::uint8_t>(bytes[i])));
}

void TestParamBlock::decodesOptionRecord_data()
{
    QTest::addColumn<bool>("master");
    QTest::newRow("master image") << true;
    QTest::newRow("slave image") << false;
}

void TestParamBlock::decodesOptionRecord()
{
    QFETCH(bool, master);
    // Byte 0 is the marker, bytes 1 and 2 are value12 with the low byte first, and value6 has the
    // single byte 0xF6. Bytes 8 and 9 hold value8 and value9 for one side only; the master flag
    // says which.
    const OptionRecord r = record({0x55, 0x34, 0x12, 3, 4, 5, 0xF6, 7, 0x88, 0x99, 10});
    OptionSet set;
    // All four side values get markers first, so the test sees both that the chosen pair is
    // replaced and that the other pair survives.
    set.value8Master = 0xA8;
    set.value9Master = 0xA9;
    set.value8Slave = 0xB8;
    set.value9Slave = 0xB9;
    // Starting from all ones makes the cleared high byte visible: storing only the low byte would
    // leave 0xFFF6.
    set.value6 = 0xFFFF;
    decodeOptionRecord(r, master, set);
    QCOMPARE(int(set.value12), 0x1234);    // little-endian in the record
    QCOMPARE(int(set.value3), 3);
    QCOMPARE(int(set.value4), 4);
    QCOMPARE(int(set.value5), 5);
    QCOMPARE(int(set.value6), 0x00F6);     // high byte cleared
    QCOMPARE(int(set.value7), 7);
    QCOMPARE(int(set.value10), 10);
    QCOMPARE(int(set.value8Master), master ? 0x88 : 0xA8);
    QCOMPARE(int(set.value9Master), master ? 0x99 : 0xA9);
    QCOMPARE(int(set.value8Slave), master ? 0xB8 : 0x88);
    QCOMPARE(int(set.value9Slave), master ? 0xB9 : 0x99);
}

void TestParamBlock::markerIsTheLetterU()
{
    // The other bytes of this record are zero, so the first byte alone decides.
    QVERIFY(hasOptionMarker(record({'U'})));
    QVERIFY(!hasOptionMarker(record({0x00})));
    QVERIFY(!hasOptionMarker(record({0xFF})));
    // 0x56 is the next letter, V, so a test for merely being near the marker would fail here.
    QVERIFY(!hasOptionMarker(record({0x56})));
}

void TestParamBlock::patchWritesExactlyItsBytes_data()
{
    QTest::addColumn<bool>("master");
    QTest::newRow("master") << true;
    QTest::newRow("slave") << false;
}

void TestParamBlock::patchWritesExactlyItsBytes()
{
    QFETCH(bool, master);
    const std::vector<std::uint8_t> original = patternedImage();
    std::vector<std::uint8_t> image = original;

    ImagePatch patch;
    patch.thresholdBytes = {0xD0, 0xD1, 0xD2, 0xD3, 0xD4};
    patch.calibrationBlock = {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5};
    patch.activeSet = distinctSet();
    patch.masterBytes = {0x01, 0x00};
    QVERIFY(applyPatch(image.data(), image.size(), patch, master));

    // Lists every offset that a patch may change. The offsets are literals, not the names from
    // ImageLayout.h, so a wrongly changed layout constant is caught here, while the reading tests
    // would follow it.
    std::map<std::uint32_t, int> expected = {
        {0xC44D, 0xD0}, {0xC44E, 0xD1}, {0xC456, 0xD2}, {0xC457, 0xD3}, {0xC458, 0xD4},
        {0xC24F, 0xC0}, {0xC250, 0xC1}, {0xC251, 0xC2}, {0xC252, 0xC3}, {0xC253, 0xC4}, {0xC254, 0xC5},
        {0xC407, 0x03}, {0xC408, 0x04}, {0xC409, 0x05}, {0xC414, 0x07}, {0xC40A, 0x10},
        {0xC400, master ? 0x81 : 0x82}, {0xC401, master ? 0x91 : 0x92},
        {0xC410, 0x00}, {0xC411, 0x66},   // value6 big-endian
        {0xC208, 0x12}, {0xC209, 0x34},   // value12 big-endian
    };
    // Only a master image gets these two bytes. In the slave row they are missing from the map, so
    // the loop requires the original pattern there.
    if (master) {
        expected[0xC246] = 0x01;
        expected[0xC247] = 0x00;
    }
    // Checks the whole image, so a stray write far from the block is found too. An offset missing
    // from the map must still hold its original byte.
    for (std::size_t i = 0; i < image.size(); ++i) {
        const auto it = expected.find(static_cast<std::uint32_t>(i));
        const int want = it == expected.end() ? original[i] : it->second;
        if (image[i] != want)
            QFAIL(qPrintable(QString("byte 0x%1 is 0x%2, expected 0x%3")
                                 .arg(i, 4, 16, QChar('0')).arg(image[i], 2, 16, QChar('0'))
                                 .arg(want, 2, 16, QChar('0'))));
    }

    // Reading the patched image back gives the values written.
    ImageFields back;
    // value8 and value9 are not compared: parsing puts the byte at 0xC400 into value8Master
    // whichever side was written, so a slave image would read back 0x82 there.
    QVERIFY(parseImageFields(image.data(), image.size(), back));
    QCOMPARE(back.thresholdBytes, patch.thresholdBytes);
    QCOMPARE(back.calibrationBlock, patch.calibrationBlock);
    QCOMPARE(int(back.activeSet.value12), 0x1234);
    QCOMPARE(int(back.activeSet.value6), 0x66);
}

void TestParamBlock::patchRefusesShortImage()
{
    // One byte too few for the last write. The whole buffer is compared afterwards, so a patch
    // that stops halfway fails as well.
    std::vector<std::uint8_t> image(kPatchEnd - 1, 0x5A);
    const std::vector<std::uint8_t> original = image;
    ImagePatch patch;
    patch.activeSet = distinctSet();
    QVERIFY(!applyPatch(image.data(), image.size(), patch, true));
    QVERIFY(image == original);
    // The size given ends just before the byte of value7, which has the highest offset in the set,
    // 0xC414. The others would fit, yet none may be written. The buffer itself is larger than the
    // size stated.
    QVERIFY(!writeActiveSet(image.data(), kValue7, patch.activeSet, false));
    QVERIFY(image == original);
}

void TestParamBlock::calibrationByte_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("byte");
    // The fraction is cut toward zero and the low byte kept: -39.99 becomes -39, and 256 - 39 =
    // 217 is 0xD9. Rounding would have given -40, or 0xD8.
    QTest::newRow("-39.99") << -39.99 << 0xD9;
    QTest::newRow("1.0000003") << 1.0000003 << 0x01;
    QTest::newRow("1.02") << 1.02 << 0x01;
    QTest::newRow("-0.003") << -0.003 << 0x00;
    QTest::newRow("12.7") << 12.7 << 0x0C;
    QTest::newRow("0.0004") << 0.0004 << 0x00;
    QTest::newRow("0.98") << 0.98 << 0x00;
    QTest::newRow("-3.5") << -3.5 << 0xFD;
    // 300 is 0x12C, so 0x2C remains.
    QTest::newRow("300.9 keeps low byte") << 300.9 << 0x2C;
    // The value is first held at the largest int32, 0x7FFFFFFF, whose low byte is 0xFF. The next
    // row stops at 0x80000000, whose low byte is 0.
    QTest::newRow("beyond int32 saturates") << 1e12 << 0xFF;
    QTest::newRow("below int32 saturates") << -1e12 << 0x00;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 0x00;
}

void TestParamBlock::calibrationByte()
{
    QFETCH(double, value);
    QFETCH(int, byte);
    // The namespace must be spelled out: inside this class the bare name finds the test method,
    // which hides the function.
    QCOMPARE(int(fwimage::calibrationByte(value)), byte);
}

void TestParamBlock::calibrationBlockStaysInBounds()
{
    const CalibrationCoefficients c = {1.02, -0.003, 12.7, 0.0004, 0.98, -3.5};
    // The buffer holds five of the six block bytes, and none of them may change when the write is
    // refused.
    std::vector<std::uint8_t> image(kCalibrationBlock + kCalibrationBlockSize - 1, 0x77);
    QVERIFY(!writeCalibrationBlock(image.data(), image.size(), c));
    QVERIFY(std::all_of(image.begin(), image.end(), [](std::uint8_t b) { return b == 0x77; }));
    image.push_back(0x77);
    QVERIFY(writeCalibrationBlock(image.data(), image.size(), c));
    // After the push the buffer ends exactly with the block, so its last six bytes are the block.
    const std::vector<std::uint8_t> block(image.end() - 6, image.end());
    QCOMPARE(block, (std::vector<std::uint8_t>{0x01, 0x00, 0x0C, 0x00, 0x00, 0xFD}));
}

QTEST_APPLESS_MAIN(TestParamBlock)
#include "tst_paramblock.moc"
