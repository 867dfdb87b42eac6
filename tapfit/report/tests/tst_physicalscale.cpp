/*
 * Checks when a screen's reported millimetres are believed, and what the verification text prints
 * in either case. physicalScale() turns a size in mm and px into either a scale or a reason for
 * refusing it. The second test passes both results into a Verification, adds five touches with
 * known errors, and calls summarize() before formatVerification(), so the same touches are printed
 * with and without millimetres.
 */
#include "tapfit_report/CalibrationReport.h"
#include "tapfit_report/PhysicalScale.h"

#include <QtTest>

#include <cmath>
#include <limits>

using calreport::physicalScale;

class TestPhysicalScale : public QObject
{
    Q_OBJECT

private slots:
    void scale_data();
    void scale();
    void reportSaysWhyNoMillimetres_data();
    void reportSaysWhyNoMillimetres();
};

void TestPhysicalScale::scale_data()
{
    QTest::addColumn<double>("widthMm");
    QTest::addColumn<double>("heightMm");
    QTest::addColumn<double>("widthPx");
    QTest::addColumn<double>("heightPx");
    // 0: no millimetres.
    QTest::addColumn<double>("mmPerPx");
    // Part of the expected reason; an empty text means that no reason may be given at all.
    QTest::addColumn<QString>("why");

    QTest::newRow("24 inch 1080p") << 531.0 << 299.0 << 1920.0 << 1080.0 << 531.0 / 1920 << "";
    QTest::newRow("Xvfb at 96 dpi") << 508.0 << 286.0 << 1920.0 << 1080.0 << 508.0 / 1920 << "";
    // 294 / 3840 = 0.077 mm a pixel is below 0.1. The next row has the same panel at half the
    // pixels, 0.153 mm, and is accepted.
    QTest::newRow("13 inch 4K") << 294.0 << 165.0 << 3840.0 << 2160.0 << 0.0 << "0.077 x 0.076 mm a pixel";
    QTest::newRow("4K logical at 200 %") << 294.0 << 165.0 << 1920.0 << 1080.0 << 294.0 / 1920 << "";
    QTest::newRow("86 inch kiosk") << 1895.0 << 1066.0 << 1920.0 << 1080.0 << 1895.0 / 1920 << "";
    // Exactly 0.1 is still accepted, whereas exactly 1 in the next row is refused.
    QTest::newRow("lower edge") << 192.0 << 108.0 << 1920.0 << 1080.0 << 0.1 << "";
    QTest::newRow("a millimetre a pixel") << 1920.0 << 1080.0 << 1920.0 << 1080.0 << 0.0
                                          << "the screen reports 1920 x 1080 mm for 1920 x 1080 px (1.000 x 1.000 mm a pixel, plausible is 0.1 to 1)";
    QTest::newRow("zero") << 0.0 << 0.0 << 1920.0 << 1080.0 << 0.0 << "the screen reports no physical size";
    QTest::newRow("width only") << 531.0 << 0.0 << 1920.0 << 1080.0 << 0.0 << "no physical size";
    QTest::newRow("negative") << -531.0 << -299.0 << 1920.0 << 1080.0 << 0.0 << "no physical size";
    QTest::newRow("not a number") << std::nan("") << 299.0 << 1920.0 << 1080.0 << 0.0 << "no physical size";
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 299.0 << 1920.0 << 1080.0 << 0.0
                              << "no physical size";
    QTest::newRow("no pixels") << 531.0 << 299.0 << 0.0 << 1080.0 << 0.0 << "size in pixels is unknown";
    // Both scales are within 0.1 to 1 here, but 1062 / 1920 = 0.553 across is twice 299 / 1080 =
    // 0.277 down, so the size is refused for the mismatch.
    QTest::newRow("two screens' width") << 1062.0 << 299.0 << 1920.0 << 1080.0 << 0.0
                                        << "0.553 mm a pixel across, 0.277 down";
    QTest::newRow("inches taken for mm") << 20.9 << 11.8 << 1920.0 << 1080.0 << 0.0 << "0.011 x 0.011 mm a pixel";
}

// A size is taken only where it is plausible for the pixels; each refusal
// says what the screen reported.
void TestPhysicalScale::scale()
{
    QFETCH(double, widthMm);
    QFETCH(double, heightMm);
    QFETCH(double, widthPx);
    QFETCH(double, heightPx);
    QFETCH(double, mmPerPx);
    QFETCH(QString, why);

    const calreport::PhysicalScale s = physicalScale(widthMm, heightMm, widthPx, heightPx);
    QCOMPARE(s.mmPerPx, mmPerPx);
    const QString got = QString::fromStdString(s.why);
    if (why.isEmpty())
        QVERIFY2(got.isEmpty(), qPrintable(got));
    else
        QVERIFY2(got.contains(why), qPrintable(got));
}

void TestPhysicalScale::reportSaysWhyNoMillimetres_data()
{
    QTest::addColumn<double>("widthMm");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    // At 531 / 1920 = 0.2766 mm a pixel, 0.8 px is 0.22 mm and the worst, 1.25 px, is 0.35 mm. The
    // RMS is sqrt((4 * 0.64 + 1.5625) / 5) = 0.908 px, or 0.25 mm.
    QTest::newRow("plausible") << 531.0 << QStringList{"0.80 px (0.22 mm)", "RMS 0.25 mm, worst 0.35 mm"}
                               << QStringList{"no mm"};
    // The note itself contains "mm", so the absent texts are the exact forms that only converted
    // distances take.
    QTest::newRow("a millimetre a pixel")
        << 1920.0
        << QStringList{"  no mm: the screen reports 1920 x 1080 mm for 1920 x 1080 px (1.000 x 1.000 mm a pixel, plausible is 0.1 to 1)\n"}
        << QStringList{" mm)", "RMS 0.25 mm"};
}

// report.txt gives millimetres beside the pixels, or one line saying why
// there are none.
void TestPhysicalScale::reportSaysWhyNoMillimetres()
{
    QFETCH(double, widthMm);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);

    // The height follows from the width at 16:9, so both axes get the same scale and only its size
    // decides.
    const calreport::PhysicalScale s = physicalScale(widthMm, 1080 * widthMm / 1920, 1920, 1080);
    calreport::Verification v;
    v.limitPx = 4;
    v.mmPerPx = s.mmPerPx;
    v.mmNote = s.why;
    for (int k = 0; k < 5; ++k) {
        calreport::VerificationCheck c;
        // Touch and cross share their x, so each error is purely vertical: 1.25 px for the third
        // check and 0.8 px for the others.
        c.crossX = c.touchX = 500 + 100 * k;
        c.crossY = 300;
        c.touchY = 300 + (k == 2 ? 1.25 : 0.8);
        v.checks.push_back(c);
    }
    calreport::summarize(v);
    const QString text = QString::fromStdString(calreport::formatVerification(v));
    for (const QString &p : present)
        QVERIFY2(text.contains(p), qPrintable(text));
    for (const QString &a : absent)
        QVERIFY2(!text.contains(a), qPrintable(text));
}

QTEST_APPLESS_MAIN(TestPhysicalScale)
#include "tst_physicalscale.moc"
