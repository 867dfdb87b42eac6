// The request payloads and the calibration command as bytes on the wire,
// and the calibration tool's coefficient encoder against the emulator's
// decoder: two independent pieces of code that must agree.
#include "calibration.h"
#include "padlink_console/Console.h"
#include "padlink_ops/CaliCommand.h"
#include "padlink_ops/CaliEncoding.h"
#include "padsim_core/CalibrationCodec.h"
#include "requests.h"

#include <QtTest>

#include <cmath>

using namespace padproto;

namespace {

// Pins the wire format by comparing encoded bytes with literal hex strings, then decodes them
// again, so an error made alike in encoder and decoder still shows. Damaged or short input is
// checked to be refused. The last test sends coefficients through Sub_EncodeCaliParam and
// encodeCalibrationCommand into padsim::parseCalibrationCommand and compares the numbers that come
// out. No device or process is involved, and the only shared state is the console sink, which that
// test replaces and restores.
QByteArray hex(const std::uint8_t *p, std::size_t n)
{
    return QByteArray(reinterpret_cast<const char *>(p), int(n)).toHex();
}

} // namespace

class TestPadlinkMessages : public QObject
{
    Q_OBJECT

private slots:
    void readRequest()
    {
        std::uint8_t b[kReadRequestSize];
        encodeReadRequest(ReadRequest{0xFFFF, 0xA000C000u, kReadChunk}, b);
        // Little-endian fields: chip ffff, address 0xA000C000 as 00c000a0, length 640 = 0x0280 as
        // 8002.
        QCOMPARE(hex(b, sizeof b), QByteArray("ffff00c000a08002"));
        const auto r = decodeReadRequest(b, sizeof b);
        QVERIFY(r && *r == (ReadRequest{0xFFFF, 0xA000C000u, 640}));
        QVERIFY(!decodeReadRequest(b, sizeof b - 1));
        // A null pointer is refused even when the stated size is right.
        QVERIFY(!decodeReadRequest(nullptr, 8));
    }

    void romWriteInfo()
    {
        std::uint8_t b[kRomWriteInfoSize];
        encodeRomWriteInfo(RomWriteInfo{5, 0xC000, 79, 1}, b);
        // Nine bytes: chip 0500, offset 00c00000, block count 4f00 (79) and the flag 01.
        QCOMPARE(hex(b, sizeof b), QByteArray("050000c000004f0001"));
        const auto r = decodeRomWriteInfo(b, sizeof b);
        QVERIFY(r);
        QCOMPARE(int(r->chip), 5);
        QCOMPARE(r->offset, 0xC000u);
        QCOMPARE(int(r->blocks), 79);
        QCOMPARE(int(r->flag), 1);
        QVERIFY(!decodeRomWriteInfo(b, sizeof b - 1));
    }

    void romWriteData_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("valid");
        QTest::newRow("header and bytes") << QByteArray::fromHex("4e0003aabbcc") << true;
        // The header is a two-byte index, 4e00 = 78, and a one-byte length. Here the length says 2
        // while three bytes follow; the declared length wins.
        QTest::newRow("extra bytes after the block") << QByteArray::fromHex("4e0002aabbcc") << true;
        QTest::newRow("length beyond the payload") << QByteArray::fromHex("4e0004aabbcc") << false;
        QTest::newRow("no header") << QByteArray::fromHex("4e00") << false;
    }
    void romWriteData()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, valid);
        const auto *p = reinterpret_cast<const std::uint8_t *>(payload.constData());
        const auto d = decodeRomWriteData(p, std::size_t(payload.size()));
        QCOMPARE(bool(d), valid);
        if (!d)
            return;
        QCOMPARE(int(d->index), 78);
        std::uint8_t again[kPayloadMax];
        const std::size_t n = encodeRomWriteData(d->index, d->bytes, d->length, again);
        // The encoder writes header and declared bytes only, so for the row with an extra byte n
        // is 5 and the trailing cc is left out of the comparison.
        QCOMPARE(hex(again, n), payload.left(int(n)).toHex());
    }

    void calibrationCommandLayout()
    {
        std::uint8_t encoded[kCalibrationEncodedSize];
        // Distinct, rising values, so a swapped or shifted byte shows up in the comparison.
        for (std::size_t i = 0; i < sizeof encoded; ++i)
            encoded[i] = std::uint8_t(0x10 + i);
        std::uint8_t cmd[kCalibrationCommandSize];
        encodeCalibrationCommand(encoded, 2, cmd);
        // A 4-byte prefix, then four 12-byte groups: two zeros, a tag from fa to fd, the mark 67
        // and eight coefficient bytes. The model follows at byte 52, then 01 and ten zeros, 64
        // bytes in all.
        QCOMPARE(hex(cmd, sizeof cmd), QByteArray("09338800"
                                                  "0000fa67" "1011121314151617"
                                                  "0000fb67" "18191a1b1c1d1e1f"
                                                  "0000fc67" "2021222324252627"
                                                  "0000fd67" "28292a2b2c2d2e2f"
                                                  "0201" "00000000000000000000"));
        std::uint8_t back[kCalibrationEncodedSize] = {};
        std::uint8_t model = 0;
        QVERIFY(decodeCalibrationCommand(cmd, back, &model));
        QCOMPARE(hex(back, sizeof back), hex(encoded, sizeof encoded));
        QCOMPARE(int(model), 2);

        std::uint8_t answer[kCalibrationCommandSize];
        encodeCalibrationAnswer(cmd, true, answer);
        // The answer repeats the command's prefix and puts the verdict in byte 4.
        QCOMPARE(hex(answer, 8), QByteArray("09338800ef000000"));
        QVERIFY(isCalibrationAcknowledged(answer));
        encodeCalibrationAnswer(cmd, false, answer);
        QVERIFY(!isCalibrationAcknowledged(answer));
        // Byte 5 alone turns the refused answer into an acknowledged one: 0xBE there counts as
        // well as 0xEF in byte 4.
        answer[5] = 0xBE;
        QVERIFY(isCalibrationAcknowledged(answer));
    }

    void notACalibrationCommand_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("value");
        QTest::newRow("prefix") << 1 << 0x34;
        // Groups start at bytes 4, 16, 28 and 40. Byte 18 is the second group's tag, which here
        // repeats the first group's; byte 31 is the third group's mark.
        QTest::newRow("group tag") << 18 << 0xFA;
        QTest::newRow("group mark") << 31 << 0x66;
        QTest::newRow("group header zero") << 40 << 0x01;
    }
    void notACalibrationCommand()
    {
        QFETCH(int, byte);
        QFETCH(int, value);
        const std::uint8_t encoded[kCalibrationEncodedSize] = {};
        std::uint8_t cmd[kCalibrationCommandSize];
        encodeCalibrationCommand(encoded, 2, cmd);
        // One byte differs from a valid command, so a refusal can only come from that byte.
        cmd[byte] = std::uint8_t(value);
        QVERIFY(!decodeCalibrationCommand(cmd, nullptr, nullptr));
    }

    // The product's encoder and the emulator's decoder, written apart, agree
    // to within the fixed-point resolution.
    void encoderAndDecoderAgree_data()
    {
        QTest::addColumn<QVector<double>>("values"); // command order Ax Bx Ay By Dx Dy R1 R2
        QTest::newRow("identity") << QVector<double>{1, 0, 0, 1, 0, 0, 0, 0};
        QTest::newRow("fractions and signs") << QVector<double>{1.25, -0.5, 0.75, 1, -39.99, 0.001, 0.0001, -0.0001};
        // The whole part of these values is 0 and cannot carry the sign, so it has to survive in
        // the fraction. By = -1e-6 is below one step and may decode to 0, while R2 = -1e-7 is
        // about 13 of its finer steps.
        QTest::newRow("between -1 and 0") << QVector<double>{-0.999, -0.0001, -0.5, -1e-6, -0.25, -0.75, -0.5, -1e-7};
        QTest::newRow("limits") << QVector<double>{32767, -32767, 32766.5, -32766.5, 0, 0, 0.9999999, -0.9999999};
        QTest::newRow("negative zero") << QVector<double>{-0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0};
    }
    void encoderAndDecoderAgree()
    {
        QFETCH(QVector<double>, values);
        // Drops console output for the length of the test; the guard below removes this sink again
        // even if a check fails.
        padconsole::setOutSink([](const std::string &) {});
        auto restore = qScopeGuard([] { padconsole::setOutSink(nullptr); });
        std::uint8_t encoded[kCaliEncodedSize] = {};
        QVERIFY(Sub_EncodeCaliParam(values.constData(), encoded, 8, kCaliEncodedSize));
        std::uint8_t cmd[kCalibrationCommandSize];
        encodeCalibrationCommand(encoded, 2, cmd);
        const auto c = padsim::parseCalibrationCommand(cmd);
        QVERIFY(c);
        // Has to keep the order of the values column, because the loop tells R1 and R2 from the
        // rest by index.
        const double got[8] = {c->ax, c->bx, c->ay, c->by, c->dx, c->dy, c->r1, c->r2};
        for (int i = 0; i < 8; ++i) {
            // R1 and R2 carry only their fraction, in steps of 2^-27; the
            // others in steps of 1/65535.
            const double want = i >= 6 ? values[i] - std::trunc(values[i]) : values[i];
            const double step = i >= 6 ? 1.0 / 134217728 : 1.0 / 65535;
            // Strictly less than one step: dropping the rest of a step passes, being a whole step
            // off does not.
            QVERIFY2(std::fabs(got[i] - want) < step,
                     qPrintable(QString("value %1: sent %2, decoded %3").arg(i).arg(want, 0, 'g', 17).arg(got[i], 0, 'g', 17)));
        }
        QCOMPARE(c->model, 2);
    }
};

QTEST_GUILESS_MAIN(TestPadlinkMessages)
#include "tst_padlink_messages.moc"
