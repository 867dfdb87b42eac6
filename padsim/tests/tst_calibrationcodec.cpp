// Decoding of the calibration command's fixed-point coefficients.
#include "CalibrationEncoder.h"
#include "padsim_core/CalibrationCodec.h"

#include <QtTest>
#include <cmath>

using namespace padsim;

Q_DECLARE_METATYPE(std::vector<std::uint8_t>)

class TestCalibrationCodec : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs slots by name: encoding_data fills a table and encoding runs once per row.
    void encoding_data();
    void encoding();
    void commandLayout();
    void notACommand_data();
    void notACommand();
};

// The linear form is a signed 16-bit whole part and a 16-bit fraction in steps of 1/65535, cut
// off, not rounded: 0.5 * 65535 = 32767.5 gives 7fff. The R form is one signed 32-bit number in
// steps of 1/2^27, so 0.0001 gives 13421, or 346d.
void TestCalibrationCodec::encoding_data()
{
    QTest::addColumn<bool>("ratio"); // R1/R2 encoding, else linear
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<double>("decoded"); // what the bytes stand for
    const auto b = [](const char *hex) { return QByteArray::fromHex(hex); };
    QTest::newRow("1.0") << false << 1.0 << b("00010000") << 1.0;
    QTest::newRow("0.5") << false << 0.5 << b("00007fff") << 32767.0 / 65535;
    // A whole part of zero has no sign of its own, so 8000 marks a negative value below one.
    QTest::newRow("-0.5") << false << -0.5 << b("80007fff") << -32767.0 / 65535;
    // The fraction counts away from zero: ffff is -1, and 3fff takes away another 16383/65535.
    QTest::newRow("-1.25") << false << -1.25 << b("ffff3fff") << -1 - 16383.0 / 65535;
    QTest::newRow("-39.99") << false << -39.99 << b("ffd9fd6f") << -39 - 64879.0 / 65535;
    // Negative zero must not get the 8000 mark.
    QTest::newRow("-0.0") << false << -0.0 << b("00000000") << 0.0;
    QTest::newRow("32767") << false << 32767.0 << b("7fff0000") << 32767.0;
    QTest::newRow("-32767") << false << -32767.0 << b("80010000") << -32767.0;
    QTest::newRow("R 0.0001") << true << 0.0001 << b("0000346d") << 13421.0 / 134217728;
    QTest::newRow("R -0.0001") << true << -0.0001 << b("ffffcb93") << -13421.0 / 134217728;
    // Whole parts are lost in the R form: 0.25 * 2^27 is 02000000.
    QTest::newRow("R 1.25 keeps the fraction") << true << 1.25 << b("02000000") << 0.25;
    QTest::newRow("R 0") << true << 0.0 << b("00000000") << 0.0;
}

void TestCalibrationCodec::encoding()
{
    QFETCH(bool, ratio);
    QFETCH(double, value);
    QFETCH(QByteArray, bytes);
    QFETCH(double, decoded);
    const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    const double got = ratio ? decodeRatio(p) : decodeLinear(p);
    // Two limits: the decoded number must match the bytes almost exactly, and must lie within one
    // step of the value sent. A step is about 1.5e-5 in the linear form and 7.5e-9 in the R form,
    // hence 2e-5 and 1e-8.
    QVERIFY2(std::fabs(got - decoded) < 1e-12, qPrintable(QString::number(got, 'g', 17)));
    // Within the encoding's resolution of the value sent.
    QVERIFY(std::fabs(got - (ratio ? value - std::trunc(value) : value)) < (ratio ? 1e-8 : 2e-5));
    std::uint8_t out[4];
    ratio ? encodeRatio(value, out) : encodeLinear(value, out);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(out), 4).toHex(), bytes.toHex());
}

void TestCalibrationCodec::commandLayout()
{
    // Identity with model 2, as the calibration tool sends it at start-up.
    const QByteArray expected = QByteArray::fromHex(
        "09338800" "0000fa67" "00010000" "00000000"
        "0000fb67" "00000000" "00010000"
        "0000fc67" "00000000" "00000000"
        "0000fd67" "00000000" "00000000"
        "0201" "00000000000000000000");
    // Guards the literal itself: a 4-byte prefix, four 12-byte groups of a marker and two
    // coefficients, then 12 closing bytes.
    QCOMPARE(expected.size(), 64);
    Calibration identity;
    identity.model = 2;
    std::uint8_t cmd[64];
    buildCalibrationCommand(identity, cmd);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(cmd), 64).toHex(), expected.toHex());

    // Each coefficient is read from its own place.
    Calibration c{1.5, -2.25, 100.5, 0.75, 3.0, -7.5, 0.001, -0.002, 2};
    // The eight values differ by far more than the tolerance, so two swapped coefficients would
    // fail. r1 and r2 stay below one because the R form keeps only the fraction.
    buildCalibrationCommand(c, cmd);
    const auto got = parseCalibrationCommand(cmd);
    // Leaves the test when parsing failed, before got is dereferenced.
    QVERIFY(got);
    const double want[8] = {c.ax, c.bx, c.dx, c.ay, c.by, c.dy, c.r1, c.r2};
    const double have[8] = {got->ax, got->bx, got->dx, got->ay, got->by, got->dy, got->r1, got->r2};
    for (int i = 0; i < 8; ++i)
        QVERIFY2(std::fabs(want[i] - have[i]) < 2e-5, qPrintable(QString::number(i)));
    QCOMPARE(got->model, 2);
}

// Each row damages one fixed byte. Markers start at bytes 4, 16, 28 and 40, so byte 6 is the FA of
// the first and byte 19 the 67 that ends the second. Writing FB at byte 6 or FA at byte 42 shows
// that another group's marker is refused in the wrong place.
void TestCalibrationCodec::notACommand_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("value");
    QTest::newRow("prefix") << 1 << 0x34;
    QTest::newRow("prefix byte 3") << 3 << 0x01;
    QTest::newRow("group FA") << 6 << 0xFB;
    QTest::newRow("group FB tail") << 19 << 0x68;
    QTest::newRow("group FC") << 28 << 0x01;
    QTest::newRow("group FD") << 42 << 0xFA;
}

void TestCalibrationCodec::notACommand()
{
    QFETCH(int, byte);
    QFETCH(int, value);
    std::uint8_t cmd[64];
    buildCalibrationCommand(Calibration{}, cmd);
    // The untouched command must parse first; otherwise a rejection below would prove nothing
    // about the changed byte.
    QVERIFY(parseCalibrationCommand(cmd));
    cmd[byte] = std::uint8_t(value);
    QVERIFY(!parseCalibrationCommand(cmd));
}

// The codec needs no application object. The moc include below is required because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestCalibrationCodec)
#include "tst_calibrationcodec.moc"
