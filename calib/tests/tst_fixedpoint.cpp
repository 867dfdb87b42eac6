// The controller's fixed-point form: each coefficient's four bytes, the
// limits, and the value the controller reads back.
#include "calib/FixedPoint.h"

#include <QtTest>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

// Lets the expected byte strings travel as a test column.
Q_DECLARE_METATYPE(std::string)

namespace {

// Bytes as two upper-case digits with single spaces between them and none in front, the form the
// expected columns use.
std::string hex(const std::uint8_t *p, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) {
        // Room for a space, two digits and the terminating zero.
        char b[4];
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
        s += b;
    }
    return s;
}

} // namespace

// The tables carry the coefficient as an int and the test bodies cast it back to
// calib::Coefficient. The encoding and quantized tables share several inputs, so a change of
// format has to be followed in both.
class TestFixedPoint : public QObject
{
    Q_OBJECT

private slots:
    void encoding_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<double>("value");
        QTest::addColumn<std::string>("bytes"); // empty: beyond the limit

        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("1.0") << int(calib::Ax) << 1.0 << std::string("00 01 00 00");
        // 0.5 * 65535 = 32767.5, truncated to 32767 = 7F FF.
        QTest::newRow("0.5") << int(calib::Bx) << 0.5 << std::string("00 00 7F FF");
        // The integer part is zero and has no sign of its own, so 80 00 marks the value as
        // negative; the fraction is the same as for +0.5.
        QTest::newRow("-0.5") << int(calib::Dx) << -0.5 << std::string("80 00 7F FF");
        // The integer part goes toward zero, to -1 = FF FF, and the fraction is a magnitude: 0.25
        // * 65535 = 16383.75, cut to 3F FF.
        QTest::newRow("-1.25") << int(calib::Ay) << -1.25 << std::string("FF FF 3F FF");
        QTest::newRow("-39.99") << int(calib::Dy) << -39.99 << std::string("FF D9 FD 6F");
        // Negative zero compares equal to zero and must not get the 80 00 mark.
        QTest::newRow("-0.0") << int(calib::By) << -0.0 << std::string("00 00 00 00");
        QTest::newRow("just below 0") << int(calib::Ax) << -1.0 / 65535 << std::string("80 00 00 01");
        QTest::newRow("32767, the limit") << int(calib::Ax) << 32767.0 << std::string("7F FF 00 00");
        // The most negative integer part is 80 01, so 80 00 stays free to mean a value between -1
        // and 0.
        QTest::newRow("-32767, the limit") << int(calib::Dy) << -32767.0 << std::string("80 01 00 00");
        QTest::newRow("just inside the limit") << int(calib::Dx) << 32766.5 << std::string("7F FE 7F FF");
        // The integer part 32767 would still fit in 16 bits; the limit applies to the whole value,
        // fraction included.
        QTest::newRow("32767.5, beyond") << int(calib::Ax) << 32767.5 << std::string();
        QTest::newRow("-32767.5, beyond") << int(calib::By) << -32767.5 << std::string();
        QTest::newRow("32768, beyond") << int(calib::Ax) << 32768.0 << std::string();
        QTest::newRow("NaN") << int(calib::Ax) << nan << std::string();
        QTest::newRow("+inf") << int(calib::Ay) << inf << std::string();
        QTest::newRow("-inf") << int(calib::Dx) << -inf << std::string();
        QTest::newRow("R 0.0001") << int(calib::R1) << 0.0001 << std::string("00 00 34 6D");
        // 0.0001 * 2^27 = 13421.77 is truncated toward zero, so this is -13421 and the exact two's
        // complement of the row above.
        QTest::newRow("R -0.0001") << int(calib::R2) << -0.0001 << std::string("FF FF CB 93");
        QTest::newRow("R 1.25 keeps its fraction") << int(calib::R1) << 1.25 << std::string("02 00 00 00");
        QTest::newRow("R -0.0") << int(calib::R2) << -0.0 << std::string("00 00 00 00");
        // A whole number has no fraction, so it is accepted and encodes as zero.
        QTest::newRow("R at the limit") << int(calib::R1) << 32767.0 << std::string("00 00 00 00");
        QTest::newRow("R 32767.5, beyond") << int(calib::R1) << 32767.5 << std::string();
        QTest::newRow("R NaN") << int(calib::R2) << nan << std::string();
        QTest::newRow("R -inf") << int(calib::R1) << -inf << std::string();
    }
    void encoding()
    {
        QFETCH(int, which);
        QFETCH(double, value);
        QFETCH(std::string, bytes);
        const auto c = calib::Coefficient(which);
        // A filler pattern, so a refused value can be shown to leave the output untouched.
        std::uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        const bool ok = calib::encodeValue(c, value, out);
        QCOMPARE(ok, !bytes.empty());
        QCOMPARE(calib::withinLimit(value), ok);
        QCOMPARE(hex(out, 4), ok ? bytes : std::string("AA AA AA AA"));

        // In its slot of the command's values, or refused whole.
        calib::Coefficients all = calib::Coefficients::neutral();
        // The other seven stay neutral and encodable, so encodeCommandValues succeeds or fails on
        // this value alone.
        all[c] = value;
        calib::Encoded encoded{};
        encoded.fill(0x55);
        QCOMPARE(calib::encodeCommandValues(all, encoded), ok);
        if (!ok) {
            QVERIFY(std::all_of(encoded.begin(), encoded.end(), [](std::uint8_t b) { return b == 0x55; }));
            return;
        }
        // Finds where the command carries c; the loop ends because kCommandOrder names each
        // coefficient once. Dx, for example, is in slot 4 and so in bytes 16..19.
        int slot = 0;
        while (calib::kCommandOrder[slot] != c)
            ++slot;
        QCOMPARE(hex(encoded.data() + 4 * slot, 4), bytes);
    }

    // Neutral in command order: Ax 1, Bx 0, Ay 0, By 1, Dx 0, Dy 0, R1 0, R2 0.
    void commandValuesInCommandOrder()
    {
        calib::Encoded e{};
        // Given in the result file's order with Dx = 5, so the linear terms come out as 1 to 6 in
        // the command's order. R1 = 0.5 gives 2^26 = 04 00 00 00.
        QVERIFY(calib::encodeCommandValues(calib::Coefficients{{1, 2, 5, 3, 4, 6, 0.5, 0.25}}, e));
        QCOMPARE(hex(e.data(), 32), std::string("00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 "
                                                "00 05 00 00 00 06 00 00 04 00 00 00 02 00 00 00"));
    }

    // What the controller reads back, against the same examples.
    void quantized_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("1.0") << int(calib::Ax) << 1.0 << 1.0;
        // Truncation costs up to one step of 1/65535, so 0.5 reads back slightly smaller.
        QTest::newRow("0.5") << int(calib::Bx) << 0.5 << 32767.0 / 65535;
        QTest::newRow("-0.5") << int(calib::Dx) << -0.5 << -32767.0 / 65535;
        QTest::newRow("-1.25") << int(calib::Ay) << -1.25 << -(1 + 16383.0 / 65535);
        QTest::newRow("the limit") << int(calib::By) << -32767.0 << -32767.0;
        QTest::newRow("R1 0.0001") << int(calib::R1) << 0.0001 << 13421.0 / 134217728;
        QTest::newRow("R2 -0.0001") << int(calib::R2) << -0.0001 << -13421.0 / 134217728;
        QTest::newRow("R1 1.25 keeps its fraction") << int(calib::R1) << 1.25 << 0.25;
    }
    void quantized()
    {
        QFETCH(int, which);
        QFETCH(double, value);
        QFETCH(double, expected);
        QCOMPARE(calib::quantized(calib::Coefficient(which), value), expected);
    }

    void perspectiveRaw()
    {
        QCOMPARE(calib::perspectiveRaw(0.0001), 0.0001 * 134217728.0);
        // The whole part goes and the sign stays: -2.5 leaves -0.5.
        QCOMPARE(calib::perspectiveRaw(-2.5), -0.5 * 134217728.0);
    }
};

QTEST_APPLESS_MAIN(TestFixedPoint)
#include "tst_fixedpoint.moc"
