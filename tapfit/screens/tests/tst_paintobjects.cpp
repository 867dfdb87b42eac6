// The screens the builder makes for each mode, their geometry and what the
// paint test and the elements draw.
#include "SettingsFixture.h"
#include "tapfit_base/TestMgr.h"
#include "tapfit_base/TouchStore.h"
#include "tapfit_base/parameter.h"
#include "tapfit_screens/PaintTest.h"
#include "tapfit_screens/paintBackground.h"
#include "tapfit_screens/paintObjectBuilder.h"
#include "tapfit_screens/paintObjectHolder.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QtTest>
#include <memory>

namespace {

// Gives null when the element is of another class. The index has to lie within the list, which is
// empty for modes without elements.
paintBackground *element(IpaintTest *test, int i)
{
    return dynamic_cast<paintBackground *>(test->elements().at(i));
}

// The screen painted once into an image, as the window paints it.
QImage render(IpaintTable *table, int W, int H)
{
    QImage img(W, H, QImage::Format_ARGB32_Premultiplied);
    // White beforehand, so pixels that nothing paints count as no ink in inkBox.
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPaintEvent ev(QRect(0, 0, W, H));
    table->paint(&p, &ev);
    p.end();
    return img;
}

// Bounding box of the pixels in `area` that are not white.
QRect inkBox(const QImage &img, const QRect &area, int darkerThan = 255)
{
    // A null rectangle united with another gives the other, so the first inked pixel starts the
    // box. An area without ink returns QRect(), which the tests compare against.
    QRect box;
    // QRect's bottom and right are the last row and column inside it, hence the <= in both loops.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            // One channel below the limit is enough. With 255 the faintest tint counts; with 60 a
            // button fill of (175, 175, 95) does not, which leaves the dark label ink.
            const QColor c = img.pixelColor(x, y);
            if (c.red() < darkerThan || c.green() < darkerThan || c.blue() < darkerThan)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// The margin of 3 per channel takes up rounding when a translucent colour is blended over white.
bool near(const QColor &c, int r, int g, int b)
{
    return qAbs(c.red() - r) <= 3 && qAbs(c.green() - g) <= 3 && qAbs(c.blue() - b) <= 3;
}

} // namespace

// Qt Test calls init and cleanup around each test function and each of its data rows, so every run
// gets a fresh folder and fresh settings. The mode in TestMgr is not reset there, so a test that
// paints elements has to set it itself.
class TestPaintObjects : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void elements_data();
    void elements();
    void referenceLines();
    void noElementsForOtherModes_data();
    void noElementsForOtherModes();
    void unsetTarget_data();
    void unsetTarget();
    void holderReplacesScreen();
    void buttonsAtTheirPlaces();
    void noButtonsWhileRunGoesOn();
    void bandOnlyWithCentreMark();
    void elementsPaintNothingInOtherModes();

private:
    std::unique_ptr<SettingsFixture> m_fx;
};

void TestPaintObjects::init()
{
    m_fx.reset(new SettingsFixture);
    m_fx->useSettings(SettingsFixture::targetIni(10, 10), 1920, 1080);
    TouchStore::instance()->resetForTest();
    // The shared instance outlives a single test. A flag left set by buttonsAtTheirPlaces would
    // make createTest show the buttons in the tests after it.
    paintBackground::instance()->setCalibrationDone(false);
}

void TestPaintObjects::cleanup()
{
    // Has to happen here and not through the reset in init. There the new fixture would be
    // constructed first, and the old one's destructor would then switch the working directory
    // back, away from the new folder.
    m_fx.reset();
}

void TestPaintObjects::elements_data()
{
    QTest::addColumn<ScreenMode>("mode");
    QTest::addColumn<double>("W");
    QTest::addColumn<double>("H");
    QTest::addColumn<QPointF>("target");
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<int>("targetWidth");
    // The last column follows the screen width as the whole part of 3 * W / 478: 12 at 1920, 5 at
    // 800 and 8 at 1366.
    QTest::newRow("13 1920") << ScreenMode::Calibration << 1920.0 << 1080.0 << QPointF(192, 108) << QPointF(960, 540) << 12;
    QTest::newRow("12 1920") << ScreenMode::InvyCheck << 1920.0 << 1080.0 << QPointF(960, 999) << QPointF(960, 180) << 12;
    QTest::newRow("11 1920") << ScreenMode::InvxCheck << 1920.0 << 1080.0 << QPointF(48, 540) << QPointF(1600, 540) << 12;
    QTest::newRow("10 1920") << ScreenMode::SwapCheck << 1920.0 << 1080.0 << QPointF(48, 540) << QPointF(960, 540) << 12;
    QTest::newRow("13 800") << ScreenMode::Calibration << 800.0 << 600.0 << QPointF(80, 60) << QPointF(400, 300) << 5;
    QTest::newRow("12 800") << ScreenMode::InvyCheck << 800.0 << 600.0 << QPointF(400, 555) << QPointF(400, 100) << 5;
    // The f suffixes matter: the elements store float, and a float widened to double differs from
    // the double 34.15 by more than the comparison of two QPointF values allows.
    QTest::newRow("11 1366") << ScreenMode::InvxCheck << 1366.0 << 768.0 << QPointF(34.15f, 384) << QPointF(1138.3334f, 384) << 8;
}

void TestPaintObjects::elements()
{
    QFETCH(ScreenMode, mode);
    QFETCH(double, W);
    QFETCH(double, H);
    QFETCH(QPointF, target);
    QFETCH(QPointF, centre);
    QFETCH(int, targetWidth);

    // Before createTest, because the builder reads the screen size while it makes the elements.
    parameter::instance()->setScreenSize(W, H);
    std::unique_ptr<PaintTest> test(paintObjectBuilder::createTest(mode));
    QCOMPARE(test->id(), mode);
    QCOMPARE(test->elements().size(), 4);

    const paintBackground *line0 = element(test.get(), 0);
    const paintBackground *line1 = element(test.get(), 1);
    const paintBackground *t = element(test.get(), 2);
    const paintBackground *c = element(test.get(), 3);
    QVERIFY(line0 && line1 && t && c);

    QCOMPARE(QPointF(line0->lineX1(), line0->lineY1()), QPointF(0, H / 2));
    QCOMPARE(QPointF(line0->lineX2(), line0->lineY2()), QPointF(W, H / 2));
    QCOMPARE(line0->lineKind(), 0);
    QCOMPARE(line0->elementId(), 0);
    QCOMPARE(line0->lineSlope(), 0.0f);
    QCOMPARE(QPointF(line1->lineX1(), line1->lineY1()), QPointF(W / 2, 0));
    QCOMPARE(QPointF(line1->lineX2(), line1->lineY2()), QPointF(W / 2, H - 1));
    QCOMPARE(line1->lineKind(), 1);
    QCOMPARE(line1->elementId(), 1);
    // A vertical line takes 1 for the run.
    QCOMPARE(line1->lineSlope(), float(H - 1));
    for (const paintBackground *l : {line0, line1}) {
        // Line width and margin are both 0 with these settings, so 2 * 0 + 0 gives 0. A QPen of
        // width 0 is cosmetic and draws one pixel wide whatever the transform.
        QCOMPARE(l->markSize(), 0);
        QCOMPARE(l->linePenWidth(), 0);
        QCOMPARE(l->linePen().width(), 0);
        // Both roundings count: at width 1366 the inner value 285.77 is cut to 285, and 2.85 is
        // then cut to 2. At 1920 the result is 4, at 800 it is 1.
        QCOMPARE(l->lineStep(), int(std::floor(std::floor(100 * W / 478) / 100)));
        QCOMPARE(QPointF(l->targetX(), l->targetY()), QPointF(-200, -200));
        QVERIFY(!l->hasCentreMark());
    }

    QCOMPARE(QPointF(t->targetX(), t->targetY()), target);
    // The target margin is 0, so the mark size is the pen width alone.
    QCOMPARE(t->markSize(), targetWidth);
    QCOMPARE(t->targetPenWidth(), targetWidth);
    QCOMPARE(t->targetPen().width(), targetWidth);
    // The builder sets only the target pen on this element; its line pen keeps the default width.
    QCOMPARE(t->linePen().width(), 1);
    QCOMPARE(t->elementId(), 0);
    QVERIFY(!t->hasCentreMark());
    QVERIFY(t->notice().isEmpty());

    QVERIFY(c->hasCentreMark());
    QCOMPARE(QPointF(c->centreMarkX(), c->centreMarkY()), centre);
    QCOMPARE(QPointF(c->targetX(), c->targetY()), QPointF(-200, -200));
    // Class defaults, as the builder gives this element nothing but its position. The step of 4 is
    // therefore expected at 800 and 1366 as well, where the lines have 1 and 2.
    QCOMPARE(c->markSize(), 10);
    QCOMPARE(c->lineStep(), 4);
    QCOMPARE(c->targetPen().width(), 1);

    // Element defaults: pens as the screens draw them.
    QCOMPARE(c->targetPen().color(), QColor(Qt::green));
    QCOMPARE(c->targetPen().style(), Qt::SolidLine);
    QCOMPARE(c->linePen().color(), QColor(Qt::black));
    QCOMPARE(c->linePen().style(), Qt::DashLine);
    QCOMPARE(c->linePen().capStyle(), Qt::SquareCap);
    QCOMPARE(c->linePen().joinStyle(), Qt::BevelJoin);
    QCOMPARE(c->highlightPen().color(), QColor(Qt::red));
    // Expected to stay 12 at every screen width in the rows, unlike the target pen.
    QCOMPARE(c->highlightPen().width(), 12);
}

void TestPaintObjects::referenceLines()
{
    const QList<refLine> lines = paintObjectBuilder::referenceLines();
    QCOMPARE(lines.size(), 2);
    // The record ids are doubles, and QCOMPARE needs both sides to be of the same type.
    QCOMPARE(lines.at(0).id, 0.0);
    QCOMPARE(lines.at(1).id, 1.0);
    QCOMPARE(lines.at(1).y2, 1079.0);
    for (const refLine &l : lines) {
        QCOMPARE(l.width, 0.0);
        QCOMPARE(l.margin, 0.0);
        // 100 * 1920 / 478 is 401.67, rounded down. buildElements later divides this by 100 to get
        // the element's step of 4.
        QCOMPARE(l.step, 401.0);
    }
    const QList<targetMark> t = paintObjectBuilder::targetMarks(ScreenMode::Calibration);
    QCOMPARE(t.size(), 1);
    QCOMPARE(t.first().width, 12.0);
    QCOMPARE(t.first().margin, 0.0);
    QCOMPARE(parameter::scaled(3), 12.0);
}

void TestPaintObjects::noElementsForOtherModes_data()
{
    QTest::addColumn<ScreenMode>("mode");
    QTest::newRow("-1") << ScreenMode::NoChoice;
    QTest::newRow("0") << ScreenMode::Unset;
    QTest::newRow("3") << screenModeFromId(3);
    // 9 and 14 lie just outside the range 10 to 13 that hasElements accepts, so these two rows
    // test its ends.
    QTest::newRow("9") << screenModeFromId(9);
    QTest::newRow("14") << ScreenMode::Verification;
    QTest::newRow("101") << ScreenMode::Settings;
}

void TestPaintObjects::noElementsForOtherModes()
{
    QFETCH(ScreenMode, mode);
    std::unique_ptr<PaintTest> test(paintObjectBuilder::createTest(mode));
    QCOMPARE(test->id(), mode);
    QVERIFY(test->elements().isEmpty());
    TestMgr::instance()->setMode(mode);
    const QImage img = render(test.get(), 1920, 1080);
    // init has cleared calibrationDone, so the screen was built without buttons and has to stay
    // white all over.
    QCOMPARE(inkBox(img, img.rect()), QRect());
}

void TestPaintObjects::unsetTarget_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QStringList>("named");
    // Settings that are present and not zero, which the notice must not blame.
    QTest::addColumn<QStringList>("notNamed");
    QTest::newRow("no file") << QString() << QStringList{"PJT_Setting.ini", "TARGET_X", "TARGET_Y"}
                             << QStringList{};
    QTest::newRow("x zero") << SettingsFixture::targetIni(0, 10)
                            << QStringList{"PJT_Setting.ini", "TARGET_X"} << QStringList{"TARGET_Y"};
    QTest::newRow("y missing") << QStringLiteral("[TargetItem]\nTARGET_X=10\n")
                               << QStringList{"PJT_Setting.ini", "TARGET_Y"} << QStringList{"TARGET_X"};
}

void TestPaintObjects::unsetTarget()
{
    QFETCH(QString, ini);
    QFETCH(QStringList, named);
    QFETCH(QStringList, notNamed);

    m_fx->useSettings(ini, 1920, 1080);
    QVERIFY(paintObjectBuilder::targetMarks(ScreenMode::Calibration).isEmpty());
    std::unique_ptr<PaintTest> test(paintObjectBuilder::createTest(ScreenMode::Calibration));
    // The list keeps its length without a target, so index 2 is still the target element.
    QCOMPARE(test->elements().size(), 4);
    const paintBackground *t = element(test.get(), 2);
    // No target on the screen, and nothing divided by zero.
    QCOMPARE(QPointF(t->targetX(), t->targetY()), QPointF(-200, -200));
    for (const QString &s : named)
        QVERIFY2(t->notice().contains(s), qPrintable(t->notice()));
    for (const QString &s : notNamed)
        QVERIFY2(!t->notice().contains(s), qPrintable(t->notice()));

    // The line shows on the screen: red ink along the bottom.
    TestMgr::instance()->setMode(ScreenMode::Calibration);
    const QImage img = render(test.get(), 1920, 1080);
    int red = 0;
    for (int y = 1000; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x) {
            const QColor c = img.pixelColor(x, y);
            // The condition adds 0 or 1, so the sum is a pixel count. Antialiased edges blended
            // towards white have too much green and blue to be counted.
            red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    QVERIFY(red > 50);

    // The check screens keep their own targets.
    std::unique_ptr<PaintTest> check(paintObjectBuilder::createTest(ScreenMode::InvyCheck));
    QCOMPARE(QPointF(element(check.get(), 2)->targetX(), element(check.get(), 2)->targetY()),
             QPointF(960, 999));
    // buildElements passes the notice on for mode 13 only, so the same bad settings say nothing
    // here.
    QVERIFY(element(check.get(), 2)->notice().isEmpty());
}

void TestPaintObjects::holderReplacesScreen()
{
    paintObjectHolder holder;
    QVERIFY(!holder.held());
    // An empty holder paints nothing.
    QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
    // Red, so that even a plain white fill would show.
    img.fill(Qt::red);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&img);
        QPaintEvent ev(img.rect());
        holder.paint(&p, &ev);
    }
    QCOMPARE(img.pixelColor(10, 10), QColor(Qt::red));

    // Calibration stands first and last, so the holder is also seen going back to an earlier mode
    // after its screen has been deleted.
    for (ScreenMode mode : {ScreenMode::Calibration, ScreenMode::SwapCheck, ScreenMode::InvxCheck,
                            ScreenMode::InvyCheck, ScreenMode::Unset, ScreenMode::Calibration}) {
        holder.reset(mode);
        auto *test = dynamic_cast<PaintTest *>(holder.held());
        QVERIFY(test);
        QCOMPARE(test->id(), mode);
        QCOMPARE(test->elements().size(), paintObjectBuilder::hasElements(mode) ? 4 : 0);
    }
}

void TestPaintObjects::buttonsAtTheirPlaces()
{
    // Has to come before createTest, which copies the flag into the new screen; setting it
    // afterwards would not bring up the buttons there.
    paintBackground::instance()->setCalibrationDone(true);
    std::unique_ptr<PaintTest> test(paintObjectBuilder::createTest(ScreenMode::Unset));
    const QImage img = render(test.get(), 1920, 1080);

    // Nothing but the two buttons on the white screen.
    const QRect exitArea(330, 390, 300, 300);
    // Both areas leave 100 pixels around their button: 1290 is 1390 - 100, and 390 is 490 - 100.
    const QRect retryArea(1290, 390, 300, 300);
    // Equal boxes mean that no ink lies above, below, left or right of the pair of buttons.
    QCOMPARE(inkBox(img, img.rect()), inkBox(img, exitArea) | inkBox(img, retryArea));

    // The bevels: squares of 100 at (430, 490) and (1390, 490); antialiased
    // lines may spread half a pixel outwards.
    const QRect exitBox = inkBox(img, exitArea);
    const QRect retryBox = inkBox(img, retryArea);
    // Together the two conditions fix the left edge at 429 and the top at 489. The right edge may
    // be 529 or 530 and the bottom 589 or 590.
    QVERIFY2(exitBox.adjusted(1, 1, 0, 0).contains(QRect(430, 490, 100, 100))
                 && QRect(429, 489, 102, 102).contains(exitBox),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(exitBox.x()).arg(exitBox.y()).arg(exitBox.width()).arg(exitBox.height())));
    // The same size and height, half the screen width apart: 430 + 960 is 1390.
    QCOMPARE(retryBox, exitBox.translated(960, 0));

    // The fills, translucent over white.
    QVERIFY(near(img.pixelColor(438, 500), 175, 175, 95));
    // The samples lie left of the label or below its baseline, so no text ink falsifies the fill
    // colour.
    QVERIFY(near(img.pixelColor(520, 580), 175, 175, 95));
    QVERIFY(near(img.pixelColor(1398, 500), 95, 175, 175));
    QVERIFY(near(img.pixelColor(1480, 580), 95, 175, 175));

    // The labels start at (448, 552) and (1396, 552): dark ink from there
    // on, standing on the baseline.
    const QRect exitText = inkBox(img, QRect(432, 492, 96, 96), 60);
    const QRect retryText = inkBox(img, QRect(1392, 492, 96, 96), 60);
    QVERIFY(!exitText.isEmpty() && !retryText.isEmpty());
    // A glyph may begin a little right of its origin, depending on the font, so up to 4 pixels are
    // allowed.
    QVERIFY2(exitText.left() >= 448 && exitText.left() <= 452, qPrintable(QString::number(exitText.left())));
    QVERIFY2(retryText.left() >= 1396 && retryText.left() <= 1400, qPrintable(QString::number(retryText.left())));
    QVERIFY(exitText.bottom() <= 552 && exitText.bottom() >= 550);
    QVERIFY(retryText.bottom() <= 552 && retryText.bottom() >= 550);
    QVERIFY(retryText.width() > exitText.width());
}

void TestPaintObjects::noButtonsWhileRunGoesOn()
{
    TestMgr::instance()->setMode(ScreenMode::Calibration);
    std::unique_ptr<PaintTest> test(paintObjectBuilder::createTest(ScreenMode::Calibration));
    const QImage img = render(test.get(), 1920, 1080);
    // The elements still paint (the opening text and the number), but no
    // button fill.
    QVERIFY(!inkBox(img, QRect(700, 150, 800, 250), 100).isEmpty());
    // The same two pixels carry the fills in buttonsAtTheirPlaces, so the colours tested here
    // would appear if the buttons were drawn.
    QVERIFY(!near(img.pixelColor(438, 500), 175, 175, 95));
    QVERIFY(!near(img.pixelColor(1398, 500), 95, 175, 175));
}

void TestPaintObjects::bandOnlyWithCentreMark()
{
    TestMgr::instance()->setMode(ScreenMode::InvyCheck);
    // Made by hand and not by the builder: this element has only a target centre and the next only
    // a centre mark, so the circle and the band are tested apart.
    paintBackground noMark;
    noMark.setTargetCentre(960, 999);
    QImage img = render(&noMark, 1920, 1080);
    // Only the circle below the target centre: nothing above it.
    QCOMPARE(inkBox(img, QRect(0, 0, 1920, 990)), QRect());
    const QRect circle = inkBox(img, img.rect());
    // 29 pixels to either side of the target's x of 960.
    QVERIFY(circle.left() >= 931 && circle.right() <= 989);
    QVERIFY(circle.top() >= 997);

    paintBackground marked;
    marked.setCentreMark(960, 180);
    img = render(&marked, 1920, 1080);
    // Translucent blue over the top third, edge to edge.
    const QColor inBand = img.pixelColor(960, 200);
    // Blue at about half opacity over white: red and green drop from 255 to 127 while blue stays
    // at 255.
    QVERIFY2(near(inBand, 127, 127, 255), qPrintable(inBand.name()));
    QVERIFY(near(img.pixelColor(5, 5), 127, 127, 255));
    // A third of 1080 is 360, so y = 200 above is inside the band and y = 400 is below it.
    QCOMPARE(img.pixelColor(960, 400), QColor(Qt::white));
}

void TestPaintObjects::elementsPaintNothingInOtherModes()
{
    paintBackground e;
    e.setTargetCentre(192, 108);
    // With both positions set, only the mode can keep the element from painting.
    e.setCentreMark(960, 540);
    for (ScreenMode mode : {ScreenMode::Unset, ScreenMode::SwapCheck, ScreenMode::InvxCheck, ScreenMode::Verification}) {
        TestMgr::instance()->setMode(mode);
        // The smaller image still takes in the target centre and the top 360 rows where mode 12
        // has its band.
        const QImage img = render(&e, 640, 480);
        QCOMPARE(inkBox(img, img.rect()), QRect());
    }
}

// Supplies main with an application object, which QPainter needs for drawing text.
QTEST_MAIN(TestPaintObjects)
#include "tst_paintobjects.moc"
