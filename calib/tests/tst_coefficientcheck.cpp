// The checks run on the eight coefficients before anything is sent.
#include "calib/CoefficientCheck.h"

#include <QtTest>

#include <cmath>
#include <limits>

using calib::Coefficients;
Q_DECLARE_METATYPE(Coefficients)

class TestCoefficientCheck : public QObject
{
    Q_OBJECT

private slots:
    void verdicts_data()
    {
        QTest::addColumn<Coefficients>("c");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("reason"); // a word the reason holds

        QTest::newRow("identity") << Coefficients{{1, 0, 0, 0, 1, 0, 0, 0}} << true << "";
        // What the emulated demo panel's calibration looks like.
        QTest::newRow("keystone") << Coefficients{{1.09, 0.012, -310.5, -0.02, 0.95, 118.2, 2.1e-5, -1.3e-5}} << true << "";
        QTest::newRow("shifted 40 counts") << Coefficients{{1, 0, -40, 0, 1, 25, 0, 0}} << true << "";
        // Denominator 1 - 0.0003 * 4095 < 0 at the right edge: folded.
        QTest::newRow("folded") << Coefficients{{1, 0, 0, 0, 1, 0, -0.0003, 0}} << false << "folds";
        QTest::newRow("denominator 0.1") << Coefficients{{1, 0, 0, 0, 1, 0, -0.00022, 0}} << false << "folds";
        // The screen's far corner needs a touch ten times beyond the panel.
        QTest::newRow("magnified ten times") << Coefficients{{0.1, 0, 0, 0, 0.1, 0, 0, 0}} << false << "outside the controller's range";
        QTest::newRow("shifted off the panel") << Coefficients{{1, 0, 3000, 0, 1, 0, 0, 0}} << false << "outside the controller's range";
        QTest::newRow("onto a line") << Coefficients{{1, 1, 0, 1, 1, 0, 0, 0}} << false << "line";
        // R1 = 1.00001 keeps only its fraction in the controller.
        QTest::newRow("R whole part lost") << Coefficients{{1, 0, 0, 0, 1, 0, 1.00001, 0}} << false << "";
        QTest::newRow("beyond the format") << Coefficients{{40000, 0, 0, 0, 1, 0, 0, 0}} << false << "Ax";
        QTest::newRow("not a number")
            << Coefficients{{1, 0, std::numeric_limits<double>::quiet_NaN(), 0, 1, 0, 0, 0}} << false << "Dx";
    }

    void verdicts()
    {
        QFETCH(Coefficients, c);
        QFETCH(bool, ok);
        QFETCH(QString, reason);
        const calib::CoefficientVerdict v = calib::checkCoefficients(c, 1920, 1080);
        QCOMPARE(v.ok, ok);
        QCOMPARE(v.reason.empty(), ok);
        QVERIFY2(QString::fromStdString(v.reason).contains(reason), v.reason.c_str());
    }

    void noScreenSize()
    {
        QVERIFY(!calib::checkCoefficients(Coefficients::neutral(), 0, 1080).ok);
        QVERIFY(!calib::checkCoefficients(Coefficients::neutral(), 1920, -1).ok);
    }
};

QTEST_APPLESS_MAIN(TestCoefficientCheck)
#include "tst_coefficientcheck.moc"
