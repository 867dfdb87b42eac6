// The coefficients' two orders and names, and the perspective mapping in
// its 0..4095 range.
#include "calib/Coefficients.h"
#include "calib/Mapping.h"

#include <QtTest>

#include <array>
#include <cmath>
#include <limits>

using calib::Coefficients;
// Lets addColumn and QFETCH carry the type through QVariant.
Q_DECLARE_METATYPE(Coefficients)

class TestCoefficients : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives one set of coefficients in both orders, so orders() can check each conversion
    // against literal values and not only against its own inverse.
    void orders_data()
    {
        QTest::addColumn<Coefficients>("fileOrder");
        QTest::addColumn<Coefficients>("commandOrder"); // the same values, as the command carries them
        // Eight different values, so a swap of two shows: Dx = 3 sits third in the file's order
        // and moves to command slot 4, behind Ay = 4 and By = 5.
        QTest::newRow("distinct") << Coefficients{{1, 2, 3, 4, 5, 6, 7, 8}} << Coefficients{{1, 2, 4, 5, 3, 6, 7, 8}};
        QTest::newRow("neutral") << Coefficients::neutral() << Coefficients{{1, 0, 0, 1, 0, 0, 0, 0}};
        QTest::newRow("fit") << Coefficients{{1.09, 0.012, -310.5, -0.02, 0.95, 118.2, 2.1e-5, -1.3e-5}}
                             << Coefficients{{1.09, 0.012, -0.02, 0.95, -310.5, 118.2, 2.1e-5, -1.3e-5}};
    }
    void orders()
    {
        QFETCH(Coefficients, fileOrder);
        QFETCH(Coefficients, commandOrder);
        const std::array<double, 8> cmd = fileOrder.commandOrder();
        // cmd is in the command's order; it is wrapped in Coefficients only to compare position by
        // position with the expected column.
        QCOMPARE(Coefficients{cmd}, commandOrder);
        // Both ways round trip.
        QCOMPARE(Coefficients::fromCommandOrder(cmd.data()), fileOrder);
        QCOMPARE(Coefficients::fromResultOrder(fileOrder.data()), fileOrder);
        // The opposite round trip: command order in, command order out.
        QCOMPARE(Coefficients::fromCommandOrder(commandOrder.data()).commandOrder(), commandOrder.values);
    }

    void names()
    {
        const char *const expected[8] = {"Ax", "Bx", "Dx", "Ay", "By", "Dy", "R1", "R2"};
        for (std::size_t i = 0; i < 8; ++i)
            QCOMPARE(calib::kCoefficientNames[i], expected[i]);
        QCOMPARE(calib::kCoefficientNames[calib::Dx], "Dx");
        // Ties the two tables together: slot 4 of the command carries Dx, which is position 2 in
        // the result file's order.
        QCOMPARE(calib::kCoefficientNames[calib::kCommandOrder[4]], "Dx");
    }

    void defaultIsZero()
    {
        const Coefficients c{};
        for (double v : c)
            QCOMPARE(v, 0.0);
        QCOMPARE(Coefficients::size(), std::size_t(8));
    }

    // Each row is read in both directions, pixels to range and back, so value must be the exact
    // image of pixels.
    void range_data()
    {
        QTest::addColumn<double>("pixels");
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("value");
        QTest::newRow("origin") << 0.0 << 1920.0 << 0.0;
        QTest::newRow("far edge") << 1920.0 << 1920.0 << 4095.0;
        // 512 * 4095 / 1024 = 2047.5: the scaling keeps fractions and does not round to whole
        // counts.
        QTest::newRow("middle") << 512.0 << 1024.0 << 2047.5;
        QTest::newRow("10 px on 1024") << 10.0 << 1024.0 << 10 * 4095.0 / 1024;
    }
    void range()
    {
        QFETCH(double, pixels);
        QFETCH(double, size);
        QFETCH(double, value);
        QCOMPARE(calib::toRange(pixels, size), value);
        // QCOMPARE on doubles is relative, so the origin row must come back as exactly zero, which
        // 0 * size / 4095 does.
        QCOMPARE(calib::fromRange(value, size), pixels);
    }

    void mapping_data()
    {
        QTest::addColumn<Coefficients>("c");
        QTest::addColumn<QPointF>("touch"); // pixels on 1024 x 768
        QTest::addColumn<bool>("mapped");
        QTest::addColumn<QPointF>("screen");
        QTest::newRow("neutral") << Coefficients::neutral() << QPointF(100, 200) << true << QPointF(100, 200);
        // Dx = -10 * 4095 / 1024 moves every touch 10 px left.
        QTest::newRow("shift") << Coefficients{{1, 0, -10 * 4095.0 / 1024, 0, 1, 0, 0, 0}} << QPointF(110, 50) << true
                               << QPointF(100, 50);
        // x = 30 px becomes 119.97 in the range, doubles to 239.94 and comes back as 60 px.
        QTest::newRow("doubled") << Coefficients{{2, 0, 0, 0, 2, 0, 0, 0}} << QPointF(30, 40) << true
                                 << QPointF(60, 80);
        // R1 * x + 1 = 2 at x = 4095: halves the far edge.
        QTest::newRow("perspective") << Coefficients{{1, 0, 0, 0, 1, 0, 1 / 4095.0, 0}} << QPointF(1024, 768) << true
                                     << QPointF(512, 384);
        // R1 * x + 1 = 0 at x = 4095: no value.
        QTest::newRow("zero denominator") << Coefficients{{1, 0, 0, 0, 1, 0, -1 / 4095.0, 0}} << QPointF(1024, 0)
                                          << false << QPointF();
        // R1 and R2 are zero, so the denominator is 1 and the zero test passes; the NaN comes from
        // Ax and is refused by the finite test on the result.
        QTest::newRow("not a number")
            << Coefficients{{std::numeric_limits<double>::quiet_NaN(), 0, 0, 0, 1, 0, 0, 0}} << QPointF(5, 5) << false
            << QPointF();
    }
    void mapping()
    {
        QFETCH(Coefficients, c);
        QFETCH(QPointF, touch);
        QFETCH(bool, mapped);
        QFETCH(QPointF, screen);
        // mapPixels reads and writes the same two variables, so they start as the touch and hold
        // the screen point afterwards.
        double x = touch.x(), y = touch.y();
        QCOMPARE(calib::mapPixels(c, 1024, 768, x, y), mapped);
        if (!mapped) {
            QCOMPARE(QPointF(x, y), touch); // untouched
            return;
        }
        // An absolute tolerance in pixels, since scaling to the range and back may round in the
        // last digits.
        QVERIFY2(std::fabs(x - screen.x()) < 1e-9 && std::fabs(y - screen.y()) < 1e-9,
                 qPrintable(QString("(%1, %2)").arg(x).arg(y)));
        // The same through the range by hand.
        double X = 0, Y = 0;
        // Starts from touch again, because x and y already hold the mapped point.
        QVERIFY(calib::mapInRange(c, calib::toRange(touch.x(), 1024), calib::toRange(touch.y(), 768), X, Y));
        QCOMPARE(calib::fromRange(X, 1024), x);
        QCOMPARE(calib::fromRange(Y, 768), y);
    }

    void modelNumber() { QCOMPARE(calib::kPerspectiveModel, 2); }
};

QTEST_APPLESS_MAIN(TestCoefficients)
#include "tst_coefficients.moc"
