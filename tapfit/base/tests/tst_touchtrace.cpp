/*
 * Checks how touch points become coloured dots and strokes. Most tests hand made-up points to a
 * touchTrace that paints on a white image, then read back pixels and the stored last positions.
 * The trace remembers one position per finger between calls, with (0, 0) standing for none, so
 * tests of a stroke keep the trace and replace only the image. The last test takes the whole path:
 * simulated touches reach the shared store through a window, and its repaints draw them.
 */
#include "TouchWindow.h"
#include "tapfit_base/TouchStore.h"
#include "tapfit_base/touchTrace.h"

#include <QImage>
#include <QPainter>
#include <QTouchDevice>
#include <QWidget>
#include <QtTest>

namespace {

using TP = QTouchEvent::TouchPoint;

// One event of a single finger; followUp plays a list of these through one trace.
struct Step
{
    Qt::TouchPointState state;
    QPointF pos;
};
using Steps = QVector<Step>;

// Marks a pixel that a row does not check; it lies outside the image, so it cannot clash with a
// real position.
const QPoint kUnchecked(-1, -1);

// A touch point with no contact size: its dot is drawn at pos + 5 * pressure - 5.
TP point(int id, Qt::TouchPointState state, QPointF pos, qreal pressure = 1.0)
{
    TP tp(id);
    tp.setState(state);
    tp.setPos(pos);
    tp.setPressure(pressure);
    return tp;
}

QImage blank(int w = 800, int h = 600)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    return img;
}

// Paints one event's points without going through the store. The painter ends on return, so the
// image can be read straight afterwards. Smoothing blends the rims of the dots, which is why the
// tests look for exact colours only well inside them.
void draw(touchTrace &trace, QImage &img, const QList<TP> &points)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    trace.paintPoints(&p, points);
}

// Counts any pixel that is not pure white, so the blended rim of a dot counts too.
int paintedPixels(const QImage &img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != qRgb(255, 255, 255))
                ++n;
    return n;
}

bool isWhite(const QImage &img, QPoint at)
{
    return img.pixel(at) == qRgb(255, 255, 255);
}

// The calibration window in small: touch events go to the store, every
// repaint hands a painter to the trace.
class TraceWindow : public TouchWindow
{
public:
    // Public so that the test can read the stored positions and colours after a repaint.
    touchTrace trace;
    TraceWindow()
        : TouchWindow(800, 600)
    {
    }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Starts each repaint from white, so a grab shows only what this one call of the trace
        // draws.
        p.fillRect(rect(), Qt::white);
        trace.paint(&p, e);
    }
};

} // namespace

// Lets QTest keep a Steps value in a data column. The macro specialises a Qt template, so it must
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Steps)

class TestTouchTrace : public QObject
{
    Q_OBJECT

private:
    // Used only by touchesOnWindow; the other tests build their points by hand.
    QTouchDevice *m_device = nullptr;

private slots:
    void initTestCase() { m_device = QTest::createTouchDevice(); }
    // Empties the shared store, which emptyStoreDrawsNothing relies on whatever ran before it.
    void init() { TouchStore::instance()->resetForTest(); }

    void construction()
    {
        touchTrace t;
        // One position for each finger id from 0 to 39, all starting as none.
        QCOMPARE(t.lastPoints().size(), 40);
        for (const QPoint &p : t.lastPoints())
            QCOMPARE(p, QPoint(0, 0));
        // Half of this width is the 5 pixels that appear in the expected dot positions.
        QCOMPARE(t.penWidth(), 10.0);
        const QStringList names{"black", "red", "green", "blue", "yellow",
                                "pink", "orange", "grey", "brown", "purple"};
        // Compared first, so that the loop does not read past the end of a shorter list.
        QCOMPARE(t.colours().size(), names.size());
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(t.colours().at(i), QColor(names.at(i)));
    }

    void dotColour_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("colour");
        QTest::newRow("0") << 0 << "black";
        QTest::newRow("1") << 1 << "red";
        QTest::newRow("2") << 2 << "green";
        QTest::newRow("3") << 3 << "blue";
        QTest::newRow("4") << 4 << "yellow";
        QTest::newRow("5") << 5 << "pink";
        QTest::newRow("6") << 6 << "orange";
        QTest::newRow("7") << 7 << "grey";
        QTest::newRow("8") << 8 << "brown";
        QTest::newRow("9") << 9 << "purple";
        // Ten colours serve forty ids, so they repeat: 10 takes colour 0, 23 takes colour 3 and 39
        // takes colour 9.
        QTest::newRow("10") << 10 << "black";
        QTest::newRow("23") << 23 << "blue";
        QTest::newRow("39") << 39 << "purple";
        // No position entry: skipped.
        QTest::newRow("40") << 40 << "";
        QTest::newRow("41") << 41 << "";
        QTest::newRow("1000") << 1000 << "";
        // Must be skipped and not used as an index; its low 24 bits are all set, which is far
        // above 39 as well.
        QTest::newRow("-1") << -1 << "";
        // Ids as Qt delivers them carry the device number in the top byte.
        QTest::newRow("device 2, finger 1") << 0x02000001 << "red";
        // Without the top byte, 0x27 is 39, the last id with an entry; 0x28 in the next row is 40,
        // the first without.
        QTest::newRow("device 3, finger 39") << 0x03000027 << "purple";
        QTest::newRow("device 2, finger 40") << 0x02000028 << "";
    }

    void dotColour()
    {
        QFETCH(int, id);
        QFETCH(QString, colour);
        touchTrace t;
        QImage img = blank();
        // With pressure 1 the two offsets cancel, 200 + 5 - 5 = 200, so the dot is centred on the
        // touch.
        draw(t, img, {point(id, Qt::TouchPointPressed, QPointF(200, 150))});

        if (colour.isEmpty()) {
            QCOMPARE(paintedPixels(img), 0);
            // Has to leave here: a skipped id has no slot, and the lookup at the end would use -1
            // as an index.
            return;
        }
        // Dot of 10 px diameter centred on the touch (pressure 1, no contact size).
        QCOMPARE(QColor(img.pixel(200, 150)), QColor(colour));
        // About 2.8 pixels from the centre, inside the radius of 5; the two white checks below are
        // 12 pixels away.
        QCOMPARE(QColor(img.pixel(198, 152)), QColor(colour));
        QVERIFY(isWhite(img, QPoint(200, 162)));
        QVERIFY(isWhite(img, QPoint(212, 150)));
        const int n = paintedPixels(img);
        // A disc of radius 5 covers about 79 pixels, and the blended rim adds some. The bounds
        // leave room for that but rule out a missing or doubled dot.
        QVERIFY2(n > 60 && n < 130, qPrintable(QString::number(n)));
        QCOMPARE(t.lastPoints().at(touchTrace::slotFor(id)), QPoint(200, 150));
        QCOMPARE(t.colourFor(id), QColor(colour));
    }

    // Ids map to slots by their low 24 bits, and -1 means that the finger has no slot.
    void traceSlots_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("slot");
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("39") << 39 << 39;
        QTest::newRow("40") << 40 << -1;
        QTest::newRow("negative") << -5 << -1;
        QTest::newRow("device 1, finger 1") << 0x01000001 << 1;
        QTest::newRow("device 2, finger 39") << 0x02000027 << 39;
        QTest::newRow("device 2, finger 40") << 0x02000028 << -1;
        // Leaves 0x10000, which is 65536, without the top byte. Keeping only the low 16 bits would
        // wrongly give slot 0.
        QTest::newRow("device 2, finger 0x10000") << 0x02010000 << -1;
    }

    void traceSlots()
    {
        QFETCH(int, id);
        QFETCH(int, slot);
        QCOMPARE(touchTrace::slotFor(id), slot);
    }

    // The expected dot is the centre of the contact area less 5 on both axes. Without an area, a
    // square of 10 times the pressure takes its place, starting at the touch: pressure 1 gives 300
    // + 5 - 5 = 300. The flat area is 20 wide and centred on 300, so its left edge is 290 and the
    // dot is at 290 + 5 - 5 = 290.
    void dotPosition_data()
    {
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<QSizeF>("contact");
        QTest::addColumn<qreal>("pressure");
        QTest::addColumn<QPoint>("dot");
        // The dot sits half a pen width left of and above the area's centre.
        QTest::newRow("contact area") << QPointF(300, 200) << QSizeF(20, 20) << 0.0 << QPoint(295, 195);
        QTest::newRow("no area, pressure 1") << QPointF(300, 200) << QSizeF(0, 0) << 1.0 << QPoint(300, 200);
        QTest::newRow("no area, pressure 0") << QPointF(300, 200) << QSizeF(0, 0) << 0.0 << QPoint(295, 195);
        // 300 + 2.5 - 5 = 297.5, and the fraction is dropped.
        QTest::newRow("no area, half pressure") << QPointF(300, 200) << QSizeF(0, 0) << 0.5 << QPoint(297, 197);
        // 300.9 - 5 = 295.9 becomes 295 and 200.7 - 5 = 195.7 becomes 195; rounding would give 296
        // and 196.
        QTest::newRow("truncated") << QPointF(300.9, 200.7) << QSizeF(4, 4) << 0.0 << QPoint(295, 195);
        // An empty area takes a pressure-sized square at its top left corner.
        QTest::newRow("flat area uses pressure") << QPointF(300, 200) << QSizeF(20, 0) << 1.0 << QPoint(290, 200);
        // 2 - 5 = -3 and 3 - 5 = -2: a position outside the canvas is stored as it is, not
        // clamped.
        QTest::newRow("near the edge") << QPointF(2, 3) << QSizeF(6, 6) << 0.0 << QPoint(-3, -2);
    }

    void dotPosition()
    {
        QFETCH(QPointF, pos);
        QFETCH(QSizeF, contact);
        QFETCH(qreal, pressure);
        QFETCH(QPoint, dot);
        touchTrace t;
        TP tp = point(2, Qt::TouchPointPressed, pos, pressure);
        // Qt centres the contact area on the position, so this must keep pos as the middle of the
        // area.
        tp.setEllipseDiameters(contact);
        QImage img = blank();
        draw(t, img, {tp});
        QCOMPARE(t.lastPoints().at(2), dot);
        // Pixels outside the image cannot be read, so the check moves to the nearest one inside.
        // For (-3, -2) that is (0, 0), about 3.6 pixels from the centre and still within the dot.
        const QPoint onImage(qMax(dot.x(), 0), qMax(dot.y(), 0));
        QCOMPARE(QColor(img.pixel(onImage)), QColor("green"));
    }

    // A move is joined to the last position only if it is less than 300 pixels on both axes; 299
    // and 300 test the limit on each.
    void stroke_data()
    {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<bool>("joined");
        QTest::newRow("short move") << QPointF(100, 100) << QPointF(200, 160) << true;
        QTest::newRow("299 across") << QPointF(100, 100) << QPointF(399, 100) << true;
        QTest::newRow("300 across") << QPointF(100, 100) << QPointF(400, 100) << false;
        QTest::newRow("299 down") << QPointF(100, 100) << QPointF(100, 399) << true;
        QTest::newRow("300 down") << QPointF(100, 100) << QPointF(100, 400) << false;
        // Goes 200 left and 100 up, so the distance has to be taken without its sign.
        QTest::newRow("back left") << QPointF(500, 300) << QPointF(300, 200) << true;
        QTest::newRow("far jump") << QPointF(100, 100) << QPointF(700, 500) << false;
    }

    void stroke()
    {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(bool, joined);
        touchTrace t;
        QImage first = blank();
        // This image is not looked at; the press only makes the trace remember where the stroke
        // starts.
        draw(t, first, {point(1, Qt::TouchPointPressed, from)});

        QImage img = blank();
        draw(t, img, {point(1, Qt::TouchPointMoved, to)});
        const QColor red("red");
        const QPoint mid = ((from + to) / 2).toPoint();
        // The canvas is new, so the old position is red only if the stroke was drawn from it.
        QCOMPARE(QColor(img.pixel(from.toPoint())) == red, joined);
        QCOMPARE(QColor(img.pixel(mid)) == red, joined);
        // The new position is drawn either way (last of 100 dots is next to it).
        QCOMPARE(QColor(img.pixel(to.toPoint())), red);
        // Stored even after a jump that was not joined, so the next move continues from here.
        QCOMPARE(t.lastPoints().at(1), to.toPoint());
        if (!joined) {
            // No more than the upper bound for a single dot in dotColour, so nothing was drawn
            // between the two positions.
            const int n = paintedPixels(img);
            QVERIFY2(n < 130, qPrintable(QString::number(n)));
        }
    }

    // One finger's events, the canvas cleared before the last one, then
    // what that last event drew.
    void followUp_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<Steps>("steps"); // drawn in order; the last on a blank canvas
        QTest::addColumn<QPoint>("last"); // lastPoints() of the finger afterwards
        QTest::addColumn<QPoint>("gap");  // must stay white; kUnchecked: not checked
        QTest::addColumn<QPoint>("dot");  // where the colour must be; kUnchecked: not checked
        QTest::addColumn<QString>("colour");
        QTest::addColumn<bool>("blank"); // the last event draws nothing at all

        // A new press of the same id forgets the earlier position.
        QTest::newRow("press starts a new stroke")
            << 4 << Steps{{Qt::TouchPointPressed, {100, 100}}, {Qt::TouchPointPressed, {200, 100}}} << QPoint(200, 100)
            << QPoint(150, 100) << QPoint(200, 100) << "yellow" << false;
        // The position given with the stationary state is not stored either: the last one stays at
        // (100, 100), not (150, 100).
        QTest::newRow("stationary draws nothing")
            << 3 << Steps{{Qt::TouchPointPressed, {100, 100}}, {Qt::TouchPointStationary, {150, 100}}}
            << QPoint(100, 100) << kUnchecked << kUnchecked << "" << true;
        // The entry returns to (0, 0), the mark for no position.
        QTest::newRow("release draws nothing and forgets")
            << 3 << Steps{{Qt::TouchPointPressed, {100, 100}}, {Qt::TouchPointReleased, {100, 100}}} << QPoint(0, 0)
            << kUnchecked << kUnchecked << "" << true;
        // The move is only 100 pixels, short enough to be joined, so the white middle shows that
        // the release removed the start point.
        QTest::newRow("a move after the release starts afresh")
            << 3
            << Steps{{Qt::TouchPointPressed, {100, 100}}, {Qt::TouchPointReleased, {100, 100}},
                     {Qt::TouchPointMoved, {200, 100}}}
            << QPoint(200, 100) << QPoint(150, 100) << QPoint(200, 100) << "blue" << false;
        // Drawn at (0, 0), which is stored as "no last position".
        QTest::newRow("a press at the origin is no position")
            << 5 << Steps{{Qt::TouchPointPressed, {0, 0}}} << QPoint(0, 0) << kUnchecked << kUnchecked << "" << false;
        // A stroke from the origin would colour (50, 2), halfway along and 2 pixels below its
        // line, so that pixel must stay white. The finger's dot covers (100, 2) in the same way.
        QTest::newRow("a move from the origin starts afresh")
            << 5 << Steps{{Qt::TouchPointPressed, {0, 0}}, {Qt::TouchPointMoved, {100, 0}}} << QPoint(100, 0)
            << QPoint(50, 2) << QPoint(100, 2) << "pink" << false;
        // The second move has no distance to cover. The earlier stroke is not repeated, so its
        // middle at (125, 100) is white on the new canvas.
        QTest::newRow("a stopped finger redraws one dot")
            << 6
            << Steps{{Qt::TouchPointPressed, {100, 100}}, {Qt::TouchPointMoved, {150, 100}},
                     {Qt::TouchPointMoved, {150, 100}}}
            << QPoint(150, 100) << QPoint(125, 100) << QPoint(150, 100) << "orange" << false;
    }

    void followUp()
    {
        QFETCH(int, id);
        QFETCH(Steps, steps);
        QFETCH(QPoint, last);
        QFETCH(QPoint, gap);
        QFETCH(QPoint, dot);
        QFETCH(QString, colour);
        QFETCH(bool, blank);

        touchTrace t;
        // The column variable blank hides the helper function of that name, hence the leading
        // colons.
        QImage img = ::blank();
        for (int i = 0; i < steps.size(); ++i) {
            // Only the canvas is replaced before the last event. The trace must be the same one,
            // as its stored position decides what is drawn.
            if (i == steps.size() - 1)
                img = ::blank();
            draw(t, img, {point(id, steps.at(i).state, steps.at(i).pos)});
        }
        // The ids in these rows are below 40, so each is its own slot.
        QCOMPARE(t.lastPoints().at(id), last);
        if (blank)
            QCOMPARE(paintedPixels(img), 0);
        if (gap != kUnchecked)
            QVERIFY(isWhite(img, gap));
        if (dot != kUnchecked)
            QCOMPARE(QColor(img.pixel(dot)), QColor(colour));
    }

    void fingersKeptApart()
    {
        touchTrace t;
        QImage img = blank();
        draw(t, img, {point(0, Qt::TouchPointPressed, QPointF(100, 100)),
                      point(1, Qt::TouchPointPressed, QPointF(100, 300)),
                      point(40, Qt::TouchPointPressed, QPointF(100, 500))});
        // A clean canvas leaves only what the moves draw.
        img = blank();
        draw(t, img, {point(0, Qt::TouchPointMoved, QPointF(200, 100)),
                      point(1, Qt::TouchPointMoved, QPointF(200, 300)),
                      point(40, Qt::TouchPointMoved, QPointF(200, 500))});
        // Halfway along each finger's own stroke. Sharing one stored position would start the
        // strokes elsewhere and miss these pixels.
        QCOMPARE(QColor(img.pixel(150, 100)), QColor("black"));
        QCOMPARE(QColor(img.pixel(150, 300)), QColor("red"));
        // Finger 40 has no slot, so it draws neither a stroke nor a dot, although 40 would repeat
        // colour 0.
        QVERIFY(isWhite(img, QPoint(150, 500)));
        QVERIFY(isWhite(img, QPoint(200, 500)));
    }

    void emptyStoreDrawsNothing()
    {
        touchTrace t;
        QImage img = blank();
        QPainter p(&img);
        const QPen before(Qt::cyan);
        p.setPen(before);
        // With no points in the store, paint() has to manage without an event and leave the
        // painter's pen alone.
        t.paint(&p, nullptr);
        QCOMPARE(p.pen(), before);
        // The painter must finish before the image's pixels are read.
        p.end();
        QCOMPARE(paintedPixels(img), 0);
    }

    // Through a window: touches reach the store, repaints draw them.
    void touchesOnWindow()
    {
        TraceWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TouchStore *store = TouchStore::instance();

        QTest::touchEvent(&w, m_device).press(0, QPoint(200, 200), &w).press(1, QPoint(600, 400), &w);
        // grab() runs paintEvent at once, so the image and the stored positions both reflect the
        // press.
        QImage img = w.grab().toImage();
        const auto pressed = store->points();
        QCOMPARE(pressed.size(), 2);
        // Qt delivers ids with a device number in them, so the slots are worked out from the
        // stored points and not taken to be 0 and 1.
        const int first = touchTrace::slotFor(pressed.at(0).id());
        const int second = touchTrace::slotFor(pressed.at(1).id());
        // Needed before the lookups below, which use both slots as indexes.
        QVERIFY(first >= 0 && second >= 0 && first != second);
        // Pressure 1 and no contact size: the dot sits on the touch.
        QCOMPARE(w.trace.lastPoints().at(first), QPoint(200, 200));
        QCOMPARE(w.trace.lastPoints().at(second), QPoint(600, 400));
        QCOMPARE(QColor(img.pixel(200, 200)), w.trace.colours().at(first % 10));
        QCOMPARE(QColor(img.pixel(600, 400)), w.trace.colours().at(second % 10));
        QVERIFY(w.trace.colours().at(first % 10) != w.trace.colours().at(second % 10));

        // First finger moves, second rests: a stroke for one, nothing for the other.
        QTest::touchEvent(&w, m_device).move(0, QPoint(300, 250), &w).stationary(1);
        // The stroke shows only in the first repaint after the move, because that repaint also
        // stores the new position.
        img = w.grab().toImage();
        QCOMPARE(w.trace.lastPoints().at(first), QPoint(300, 250));
        // Halfway between (200, 200) and (300, 250), so it is coloured only if the stroke was
        // drawn.
        QCOMPARE(QColor(img.pixel(250, 225)), w.trace.colours().at(first % 10));
        QVERIFY(isWhite(img, QPoint(600, 400)));

        // The next repaint without a new event shows the resting finger once.
        img = w.grab().toImage();
        // The store still holds the move, but the last position now equals it, so only a dot is
        // drawn and the middle of the stroke is white.
        QVERIFY(isWhite(img, QPoint(250, 225)));
        QCOMPARE(QColor(img.pixel(300, 250)), w.trace.colours().at(first % 10));

        QTest::touchEvent(&w, m_device).release(0, QPoint(300, 250), &w).release(1, QPoint(600, 400), &w);
        img = w.grab().toImage();
        // The released points are still in the store; the trace draws nothing for them and forgets
        // both positions.
        QCOMPARE(paintedPixels(img), 0);
        QCOMPARE(w.trace.lastPoints().at(first), QPoint(0, 0));
        QCOMPARE(w.trace.lastPoints().at(second), QPoint(0, 0));

        // Cleared store: nothing drawn.
        store->clearPoints();
        // Now there are no points at all, unlike the grab before, where released ones were passed
        // over.
        img = w.grab().toImage();
        QCOMPARE(paintedPixels(img), 0);
    }
};

// Creates the application object that the windows need. The moc output is included after it
// because the class with Q_OBJECT is defined in a source file.
QTEST_MAIN(TestTouchTrace)
#include "tst_touchtrace.moc"
