// Undoing X's mapping of the touch device: for each CTM the device's own
// counts come back from where X put the touch, the monitor the CTM spans is
// found, and a fit made in the undone space puts every touch on its target
// after X maps it again.
#include "tapfit_display/DeviceMapping.h"
#include "tapfit_display/FitSpace.h"
#include "tapfit_display/TouchMonitor.h"

#include "coordfit/CoordCali.h"

#include <QtTest>

#include <vector>

// Lets a Ctm be stored in a QVariant, as addColumn and QFETCH need for the data tables.
Q_DECLARE_METATYPE(Ctm)

namespace {

// The monitors stand side by side, 1920 + 1280 = 3200 wide. kTouch is only 800 of the 1080 rows
// high, so mapping to it scales y as well as x.
const QSize kDesktop(3200, 1080);
const QRect kMain(0, 0, 1920, 1080);
const QRect kTouch(1920, 0, 1280, 800);

// The order matters: the tables expect index 0 for MAIN and 1 for TOUCH, and advice takes list[1].
MonitorList twoMonitors()
{
    Monitor a{QStringLiteral("MAIN"), kMain, QSizeF(508, 286), true};
    Monitor b{QStringLiteral("TOUCH"), kTouch, QSizeF(338, 211), false};
    return {a, b};
}

// Rotations and a reflection of the device's 0..1 square, as xinput's
// map-to-output composes them with the monitor's rectangle.
Ctm rotate90() { return Ctm({0, -1, 1, 1, 0, 0, 0, 0, 1}); }
Ctm rotate180() { return Ctm({-1, 0, 1, 0, -1, 1, 0, 0, 1}); }
// Sends (x, y) to (y, 1 - x), so (0.1, 0.2) goes to (0.2, 0.9); the offset of 1 brings the result
// back into 0..1.
Ctm rotate270() { return Ctm({0, 1, 0, -1, 0, 1, 0, 0, 1}); }
// Sends (0.1, 0.2) to (0.9, 0.2). Unlike the rotations it reverses the orientation, which no turn
// of the corners can imitate.
Ctm reflectX() { return Ctm({-1, 0, 1, 0, 1, 0, 0, 0, 1}); }

// Does X's part: a fraction of the device's range goes through the CTM, is scaled to the desktop
// and is then taken relative to the monitor's corner. Mapped to kTouch, x = 0.5 gives 0.4 * 0.5 +
// 0.6 = 0.8, which is pixel 2560 of the desktop and 640 of the monitor.
QPointF toLocal(const Ctm &ctm, const QPointF &unit, const QSize &desktop, const QRect &monitor)
{
    QPointF n;
    if (!ctm.map(unit, &n))
        return QPointF(qQNaN(), qQNaN());
    return QPointF(n.x() * desktop.width() - monitor.x(), n.y() * desktop.height() - monitor.y());
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data only fills the table for the
// slot it is named after, which then runs once for each row.
class TestDeviceMapping : public QObject
{
    Q_OBJECT

private slots:
    void inverse();
    void undo_data();
    void undo();
    void fitThroughMapping_data();
    void fitThroughMapping();
    void advice();
};

void TestDeviceMapping::inverse()
{
    // The non-zero bottom row makes this a projective matrix, so the inverse is tested beyond the
    // affine case.
    const Ctm m({2, 0.5, 3, -1, 4, 0.25, 0.001, 0.002, 1});
    Ctm inv;
    QVERIFY(m.inverted(&inv));
    const Ctm one = m * inv;
    QVERIFY2(one.isIdentity(1e-12), qPrintable(one.text()));
    // The second row is twice the first, so the determinant is 0 and there is no inverse.
    QVERIFY(!Ctm({1, 2, 3, 2, 4, 6, 0, 0, 1}).inverted(&inv));
}

void TestDeviceMapping::undo_data()
{
    QTest::addColumn<Ctm>("ctm");
    QTest::addColumn<QSize>("desktop");
    QTest::addColumn<QRect>("monitor");
    QTest::addColumn<int>("spans");        // monitor index in the list, -1 none
    QTest::addColumn<bool>("wholeDesktop");
    QTest::addColumn<bool>("identity");    // nothing to undo

    const MonitorList two = twoMonitors();
    QTest::newRow("identity, one monitor") << Ctm() << QSize(1920, 1080) << QRect(0, 0, 1920, 1080) << -1 << true << true;
    QTest::newRow("identity, two monitors") << Ctm() << kDesktop << kTouch << -1 << true << false;
    QTest::newRow("offset output") << Ctm::mapToOutput(kTouch, kDesktop) << kDesktop << kTouch << 1 << false << true;
    QTest::newRow("first output") << Ctm::mapToOutput(kMain, kDesktop) << kDesktop << kMain << 0 << false << true;
    // Covers 1600 x 540 pixels from the top left corner, which is neither a monitor nor the whole
    // desktop.
    QTest::newRow("scaled") << Ctm::scale(0.5, 0.5) << kDesktop << kTouch << -1 << false << false;
    // The right-hand factor applies first: the square is turned within 0..1 and then laid on the
    // monitor. Its corners still meet the monitor's, so the index is 1, yet there is a rotation to
    // undo.
    QTest::newRow("rotated 90") << Ctm::mapToOutput(kTouch, kDesktop) * rotate90() << kDesktop << kTouch << 1 << false << false;
    QTest::newRow("rotated 180") << Ctm::mapToOutput(kTouch, kDesktop) * rotate180() << kDesktop << kTouch << 1 << false << false;
    QTest::newRow("rotated 270") << Ctm::mapToOutput(kTouch, kDesktop) * rotate270() << kDesktop << kTouch << 1 << false << false;
    QTest::newRow("reflected") << Ctm::mapToOutput(kTouch, kDesktop) * reflectX() << kDesktop << kTouch << 1 << false << false;
    QTest::newRow("portrait kiosk rotated 90") << rotate90() << QSize(1080, 1920) << QRect(0, 0, 1080, 1920) << -1 << true
                                               << false;
    Q_UNUSED(two);
}

void TestDeviceMapping::undo()
{
    QFETCH(Ctm, ctm);
    QFETCH(QSize, desktop);
    QFETCH(QRect, monitor);
    QFETCH(int, spans);
    QFETCH(bool, wholeDesktop);
    QFETCH(bool, identity);

    const MonitorList list = desktop == kDesktop ? twoMonitors() : MonitorList{{QStringLiteral("ONLY"), monitor, {}, true}};
    // The spans column counts only for rows on kDesktop. On any other desktop the list holds a
    // single monitor covering it, so a CTM that spans the desktop must find index 0, whatever the
    // row says.
    QCOMPARE(devicemap::mappedMonitor(ctm, desktop, list), desktop == kDesktop ? spans : (wholeDesktop ? 0 : -1));
    QCOMPARE(devicemap::spansDesktop(ctm, desktop), wholeDesktop);

    // The panel's counts (as a fraction of its range) come back from the
    // monitor pixel X put the touch on, scaled to the monitor's size.
    const FitSpace space(monitor, desktop, ctm, ctm);
    QCOMPARE(space.isIdentity(), identity);
    for (const QPointF unit : {QPointF(0.1, 0.2), QPointF(0.5, 0.5), QPointF(0.9, 0.75), QPointF(0.3, 0.95)}) {
        // In the rotated 90 row, (0.1, 0.2) turns into (0.8, 0.1) and lands on pixel (1024, 80) of
        // kTouch; touch must lead back to (128, 160), which is 0.1 * 1280 and 0.2 * 800.
        const QPointF local = toLocal(ctm, unit, desktop, monitor);
        const QPointF back = space.touch(local);
        QVERIFY2(qAbs(back.x() - unit.x() * monitor.width()) < 1e-6 && qAbs(back.y() - unit.y() * monitor.height()) < 1e-6,
                 qPrintable(QStringLiteral("%1,%2 -> %3,%4").arg(local.x()).arg(local.y()).arg(back.x()).arg(back.y())));
        // A target drawn where X puts those counts needs exactly them.
        const QPointF t = space.target(local);
        QVERIFY(qAbs(t.x() - back.x()) < 1e-6 && qAbs(t.y() - back.y()) < 1e-6);
    }
}

void TestDeviceMapping::fitThroughMapping_data()
{
    QTest::addColumn<Ctm>("ctm");
    QTest::addColumn<QSize>("desktop");
    QTest::addColumn<QRect>("monitor");
    QTest::newRow("offset output") << Ctm::mapToOutput(kTouch, kDesktop) << kDesktop << kTouch;
    QTest::newRow("rotated 90") << Ctm::mapToOutput(kTouch, kDesktop) * rotate90() << kDesktop << kTouch;
    QTest::newRow("rotated 180") << Ctm::mapToOutput(kTouch, kDesktop) * rotate180() << kDesktop << kTouch;
    QTest::newRow("rotated 270") << Ctm::mapToOutput(kTouch, kDesktop) * rotate270() << kDesktop << kTouch;
    QTest::newRow("reflected") << Ctm::mapToOutput(kTouch, kDesktop) * reflectX() << kDesktop << kTouch;
    QTest::newRow("portrait rotated 90") << rotate90() << QSize(1080, 1920) << QRect(0, 0, 1080, 1920);
}

// A panel off by a perspective distortion, nine targets, the fit made on the
// undone pairs: every touch over the monitor lands on its place once X maps
// the calibrated counts.
void TestDeviceMapping::fitThroughMapping()
{
    QFETCH(Ctm, ctm);
    QFETCH(QSize, desktop);
    QFETCH(QRect, monitor);
    const FitSpace space(monitor, desktop, ctm, ctm);
    Ctm ctmInv;
    QVERIFY(ctm.inverted(&ctmInv));
    // True counts (0..1) to the counts the panel sends.
    const Ctm panel({0.93, 0.02, 0.03, -0.01, 1.05, -0.04, 0.02, 0.01, 1});
    const double W = monitor.width(), H = monitor.height();
    // The reverse of toLocal: adds the monitor's corner, divides by the desktop size and goes back
    // through the CTM.
    const auto trueCounts = [&](const QPointF &local) {
        QPointF n;
        ctmInv.map(QPointF((local.x() + monitor.x()) / desktop.width(), (local.y() + monitor.y()) / desktop.height()), &n);
        return n;
    };
    std::vector<double> tx, ty, ux, uy;
    for (double fx : {0.1, 0.5, 0.9})
        for (double fy : {0.1, 0.5, 0.9}) {
            // Plays one touch through the chain: the counts that belong to the target, distorted
            // by the panel, placed by X. Only the pixel X reports and the target enter the fit.
            const QPointF target(fx * W, fy * H);
            QPointF raw;
            QVERIFY(panel.map(trueCounts(target), &raw));
            const QPointF reported = toLocal(ctm, raw, desktop, monitor);
            const QPointF t = space.target(target), u = space.touch(reported);
            tx.push_back(t.x());
            ty.push_back(t.y());
            ux.push_back(u.x());
            uy.push_back(u.y());
        }
    double screen[8] = {W, H};
    // The input points into the vectors' buffers, so they must be complete here; a later push_back
    // could move them.
    s_InputData in{int(tx.size()), screen, tx.data(), ty.data(), ux.data(), uy.data()};
    s_OutputData out{};
    QCOMPARE(CoordCali(&in, &out, 2), 1);
    const double c[8] = {out.Ax, out.Bx, out.Dx, out.Ay, out.By, out.Dy, out.R1, out.R2};
    // In this order the coefficients are the first eight entries of a row-major matrix whose last
    // is 1, with R1 and R2 as the divisor's row, so Ctm::map can apply the calibration.
    const Ctm f({c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], 1});
    double worst = 0;
    // Seven steps each way from 0.05 to 0.95, so the check also covers places between the nine
    // targets and a little outside them.
    for (double fx = 0.05; fx < 1; fx += 0.15)
        for (double fy = 0.05; fy < 1; fy += 0.15) {
            const QPointF where(fx * W, fy * H);
            QPointF raw, sent;
            QVERIFY(panel.map(trueCounts(where), &raw));
            // The coefficients work on counts of 0..4095 while panel and CTM use 0..1, hence the
            // scaling before and after.
            QVERIFY(f.map(raw * 4095.0, &sent));
            const QPointF landed = toLocal(ctm, sent / 4095.0, desktop, monitor);
            worst = qMax(worst, std::hypot(landed.x() - where.x(), landed.y() - where.y()));
        }
    QVERIFY2(worst < 0.5, qPrintable(QString::number(worst)));

    // The residuals in monitor pixels from the pixel-space equivalent.
    double pix[8];
    // Checks only that an equivalent exists; the values in pix are not compared.
    QVERIFY(space.pixelCoefficients(c, W, H, pix));
}

void TestDeviceMapping::advice()
{
    TouchDevice d;
    d.found = true;
    d.name = QStringLiteral("KORVEL it's touch");
    d.ctm = Ctm();
    const MonitorList list = twoMonitors();
    const TouchMonitor tm(list[1], kDesktop, d, TouchMonitor::Mode::Monitor, list);
    QCOMPARE(tm.mapping(), TouchMonitor::Mapping::WholeDesktop);
    QVERIFY(!tm.fitSpace().isIdentity());
    const QStringList lines = tm.advice();
    // Inside single quotes a shell cannot escape an apostrophe, so the quote is closed, an escaped
    // one added and the quote opened again.
    QVERIFY2(lines.join('\n').contains("xinput map-to-output 'KORVEL it'\\''s touch' 'TOUCH'"), qPrintable(lines.join('\n')));
    QVERIFY(lines.join('\n').contains("Option \"TransformationMatrix\" \"0.4 0 0.6 0 0.740741 0 0 0 1\""));
    QVERIFY(tm.warning().contains("whole desktop"));

    // tm holds its own copy of the device, so changing d affects only the monitor built next.
    d.ctm = Ctm::mapToOutput(kTouch, kDesktop);
    const TouchMonitor mapped(list[1], kDesktop, d, TouchMonitor::Mode::Monitor, list);
    QCOMPARE(mapped.mapping(), TouchMonitor::Mapping::ThisMonitor);
    QVERIFY(mapped.warning().isEmpty());
    QVERIFY(mapped.fitSpace().isIdentity());
}


// No application object is created; the tests do arithmetic and build text, without windows or an
// event loop.
QTEST_APPLESS_MAIN(TestDeviceMapping)
#include "tst_devicemapping.moc"
