// report.png's layout: the date and the controller in the title, and every
// label clear of the arrows, the frame and the other labels, whatever way
// the touches lie; the label placement alone.
#include "tapfit_app/LabelPlacer.h"
#include "tapfit_app/ReportPicture.h"

#include <QtTest>

#include <cmath>

Q_DECLARE_METATYPE(calreport::ReportInput)

namespace {

// Nine targets at a tenth of the screen from each edge, each touch off by
// (dx, dy) pixels scaled by `spread`.
calreport::ReportInput grid(double w, double h, double dx, double dy, double inset = 0.1)
{
    calreport::ReportInput in;
    in.time = "2026-12-18 06:00:00 +0000";
    in.controller = "type 3 (5 chips), USB F0CA:0C33";
    in.screenW = w;
    in.screenH = h;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            calreport::PointPair p;
            p.targetX = w * (inset + (1 - 2 * inset) / 2 * i);
            p.targetY = h * (inset + (1 - 2 * inset) / 2 * j);
            p.touchX = p.targetX + dx;
            p.touchY = p.targetY + dy;
            in.pairs.push_back(p);
        }
    return in;
}

QList<QLineF> frameEdges(const QRectF &r)
{
    return {QLineF(r.topLeft(), r.topRight()), QLineF(r.topRight(), r.bottomRight()),
            QLineF(r.bottomRight(), r.bottomLeft()), QLineF(r.bottomLeft(), r.topLeft())};
}

} // namespace

class TestReportPicture : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void labelsCrossNothing_data();
    void labelsCrossNothing();
    void placerMovesOffALine();
    void placerStaysInside();
};

void TestReportPicture::labelsCrossNothing_data()
{
    QTest::addColumn<calreport::ReportInput>("input");
    QTest::addColumn<bool>("verified");
    QTest::newRow("small offsets") << grid(1920, 1080, 6, -4) << false;
    // The touches lie up and to the right: every arrow runs through the
    // spot a label would take first.
    QTest::newRow("arrows through the first spot") << grid(1920, 1080, 60, -60) << false;
    QTest::newRow("arrows from the left") << grid(1920, 1080, -150, 30) << false;
    // Targets on the frame itself: their labels must not cross it.
    QTest::newRow("targets on the frame") << grid(1280, 800, 10, 10, 0.0) << false;
    QTest::newRow("portrait") << grid(800, 1280, -40, 80) << false;
    QTest::newRow("with the verification") << grid(1920, 1080, 30, 20) << true;
}

void TestReportPicture::labelsCrossNothing()
{
    QFETCH(calreport::ReportInput, input);
    QFETCH(bool, verified);
    calreport::PointErrors errors = calreport::leaveOneOutErrors(input.pairs, input.screenW, input.screenH, 0);
    calreport::Verification v;
    v.limitPx = 4;
    for (int k = 0; k < 5; ++k) {
        calreport::VerificationCheck c;
        c.crossX = input.screenW * (0.2 + 0.15 * k);
        c.crossY = input.screenH * (k % 2 ? 0.3 : 0.7);
        // Error vectors up to 5 px, drawn ten times as long.
        c.touchX = c.crossX + (k - 2) * 2.5;
        c.touchY = c.crossY - 3;
        v.checks.push_back(c);
    }
    calreport::summarize(v);

    ReportPicture::PictureLayout layout;
    const QImage image = ReportPicture::draw(input, errors, verified ? &v : nullptr, &layout);
    QVERIFY(!image.isNull());
    const int expected = int(input.pairs.size()) + (verified ? int(v.checks.size()) : 0);
    QCOMPARE(int(layout.labels.size()), expected);
    QVERIFY(!layout.lines.empty());

    // The date and the controller, above the frame.
    QVERIFY2(layout.titleText.contains(QString::fromStdString(input.time)), qPrintable(layout.titleText));
    QVERIFY2(layout.titleText.contains(QString::fromStdString(input.controller)), qPrintable(layout.titleText));
    QVERIFY(layout.title.bottom() < layout.frame.top());

    const QRectF picture(0, 0, image.width(), image.height());
    for (std::size_t i = 0; i < layout.labels.size(); ++i) {
        const QRectF &box = layout.labels[i];
        const QString which = QStringLiteral("label %1 at %2,%3").arg(i + 1).arg(box.x()).arg(box.y());
        QVERIFY2(picture.contains(box), qPrintable(which + " leaves the picture"));
        QVERIFY2(!box.intersects(layout.title), qPrintable(which + " covers the title"));
        for (const QLineF &l : layout.lines)
            QVERIFY2(!LabelPlacer::crosses(l, box), qPrintable(which + " crosses an arrow"));
        for (const QLineF &edge : frameEdges(layout.frame))
            QVERIFY2(!LabelPlacer::crosses(edge, box), qPrintable(which + " crosses the frame"));
        for (std::size_t j = 0; j < i; ++j)
            QVERIFY2(!box.intersects(layout.labels[j]), qPrintable(which + " covers another label"));
    }
}

void TestReportPicture::placerMovesOffALine()
{
    LabelPlacer placer(QRectF(0, 0, 400, 400));
    const QPointF anchor(200, 200);
    // A line through the whole upper right quarter, where the first spot is.
    placer.avoidLine(QLineF(anchor, anchor + QPointF(200, -200)));
    placer.avoidLine(QLineF(anchor + QPointF(0, -60), anchor + QPointF(200, -60)));
    const QRectF box = placer.place(anchor, QSizeF(80, 16));
    QCOMPARE(placer.conflicts(box), 1); // itself, now placed
    QVERIFY(!LabelPlacer::crosses(QLineF(anchor, anchor + QPointF(200, -200)), box));
    // Still beside its point.
    QVERIFY(QLineF(anchor, box.center()).length() < 80);
    // A second label of the same point goes elsewhere.
    const QRectF second = placer.place(anchor, QSizeF(80, 16));
    QVERIFY(!second.intersects(box));
}

void TestReportPicture::placerStaysInside()
{
    const QRectF area(0, 0, 300, 200);
    LabelPlacer placer(area);
    for (const QPointF corner : {QPointF(0, 0), QPointF(300, 0), QPointF(0, 200), QPointF(300, 200)}) {
        const QRectF box = placer.place(corner, QSizeF(90, 16));
        QVERIFY2(area.contains(box), qPrintable(QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y())));
    }
}

QTEST_MAIN(TestReportPicture)
#include "tst_reportpicture.moc"
