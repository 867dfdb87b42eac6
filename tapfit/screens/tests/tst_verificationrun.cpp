// The verification's own decisions, without a window: which buttons the
// summary offers, and where a touch on them counts once the checks said
// the calibration is off.
#include "tapfit_screens/ButtonLayout.h"
#include "tapfit_screens/VerificationRun.h"

#include <QtTest>

class TestVerificationRun : public QObject
{
    Q_OBJECT

private slots:
    void buttonsOfTheSummary_data();
    void buttonsOfTheSummary();
    void buttonsKeepTheirDrawnSize_data();
    void buttonsKeepTheirDrawnSize();
};

void TestVerificationRun::buttonsOfTheSummary_data()
{
    QTest::addColumn<double>("offset");   // px between each check's touch and its cross
    QTest::addColumn<bool>("offered");    // an earlier calibration can go back
    QTest::addColumn<QString>("target");  // the button the finger is on
    QTest::addColumn<double>("shift");    // px the touch arrives right of the finger
    QTest::addColumn<int>("button");      // VerificationRun::Button
    QTest::addColumn<bool>("shown");      // RESTORE on the summary

    using B = VerificationRun::Button;
    QTest::newRow("FAIL, RESTORE touched") << 20.0 << true << "restore" << 0.0 << int(B::Restore) << true;
    QTest::newRow("FAIL, nothing offered: no RESTORE") << 20.0 << false << "restore" << 0.0 << int(B::None) << false;
    QTest::newRow("PASS: no RESTORE") << 1.0 << true << "restore" << 0.0 << int(B::None) << false;
    QTest::newRow("FAIL 150 px off, RESTORE found") << 150.0 << true << "restore" << 150.0 << int(B::Restore) << true;
    QTest::newRow("FAIL 150 px off, RETRY found") << 150.0 << true << "retry" << 150.0 << int(B::Retry) << true;
    QTest::newRow("FAIL 150 px off, DONE found") << 150.0 << false << "exit" << 150.0 << int(B::Done) << false;
    QTest::newRow("PASS, a touch beside DONE is no press") << 1.0 << false << "exit" << 150.0 << int(B::None) << false;
    QTest::newRow("FAIL, raw hit on RETRY wins") << 20.0 << true << "retry" << 20.0 << int(B::Retry) << true;
}

void TestVerificationRun::buttonsOfTheSummary()
{
    QFETCH(double, offset);
    QFETCH(bool, offered);
    QFETCH(QString, target);
    QFETCH(double, shift);
    QFETCH(int, button);
    QFETCH(bool, shown);
    const double W = 1920, H = 1080;
    VerificationRun run;
    run.reset(W, H, 4);
    for (int k = 0; k < VerificationRun::kChecks; ++k) {
        double x = 0, y = 0;
        VerificationRun::crossAt(k, W, H, x, y);
        if (!run.take(x + offset, y, VerificationRun::kTouchEnd)) {
            // Far off its cross: asked again, and taken when the touch lands
            // there again.
            QVERIFY(offset > run.strayPx());
            QVERIFY(run.take(x + offset + 1, y, VerificationRun::kTouchEnd));
        }
    }
    QVERIFY(run.done());
    run.offerRestore(offered ? "the calibration of 2026-12-17T12:00:00Z" : "");
    QCOMPARE(run.restoreShown(), shown);
    const ButtonLayout::Centre c = target == "restore" ? ButtonLayout::restoreCentre(W, H)
                                   : target == "retry" ? ButtonLayout::retryCentre(W, H)
                                                       : ButtonLayout::exitCentre(W, H);
    QVERIFY(!run.take(c.x + shift, c.y, VerificationRun::kTouchEnd));
    QCOMPARE(int(run.button()), button);
    // RESTORE stands beside RETRY, apart from it and inside the screen.
    const ButtonLayout::Centre r = ButtonLayout::restoreCentre(W, H);
    QVERIFY(!ButtonLayout::hit(ButtonLayout::retryCentre(W, H), r.x - ButtonLayout::kHalfSize, r.y));
    QVERIFY(r.x + ButtonLayout::kHalfSize <= W);
}

void TestVerificationRun::buttonsKeepTheirDrawnSize_data()
{
    QTest::addColumn<double>("ratio");   // device pixels per logical pixel
    QTest::addColumn<QString>("target"); // the button touched beside its centre
    QTest::addColumn<double>("shift");   // device px right of its centre
    QTest::addColumn<int>("button");

    using B = VerificationRun::Button;
    QTest::newRow("100 %, 90 px right of DONE") << 1.0 << "exit" << 90.0 << int(B::None);
    QTest::newRow("200 %, 90 px right of DONE") << 2.0 << "exit" << 90.0 << int(B::Done);
    QTest::newRow("200 %, 101 px right of DONE") << 2.0 << "exit" << 101.0 << int(B::None);
    QTest::newRow("200 %, 99 px left of RETRY") << 2.0 << "retry" << -99.0 << int(B::Retry);
    QTest::newRow("150 %, 74 px right of DONE") << 1.5 << "exit" << 74.0 << int(B::Done);
    QTest::newRow("150 %, 76 px right of DONE") << 1.5 << "exit" << 76.0 << int(B::None);
}

// On a scaled screen the crosses and touches are device pixels while the
// buttons are drawn 100 logical pixels square: a touch counts where the
// button shows.
void TestVerificationRun::buttonsKeepTheirDrawnSize()
{
    QFETCH(double, ratio);
    QFETCH(QString, target);
    QFETCH(double, shift);
    QFETCH(int, button);
    const double W = 1920, H = 1080;
    VerificationRun run;
    run.reset(W, H, 4, 0, {}, ratio);
    for (int k = 0; k < VerificationRun::kChecks; ++k) {
        double x = 0, y = 0;
        VerificationRun::crossAt(k, W, H, x, y);
        QVERIFY(run.take(x + 1, y, VerificationRun::kTouchEnd));
    }
    QVERIFY(run.result().pass);
    const ButtonLayout::Centre c = target == "retry" ? ButtonLayout::retryCentre(W, H) : ButtonLayout::exitCentre(W, H);
    QVERIFY(!run.take(c.x + shift, c.y, VerificationRun::kTouchEnd));
    QCOMPARE(int(run.button()), button);
}

QTEST_APPLESS_MAIN(TestVerificationRun)
#include "tst_verificationrun.moc"
