// The calibration window's texts fit the screen at any size: on 1920 x 1080
// and 1280 x 800 screens and at 150 % and 200 % (the logical sizes those
// give), no text leaves the screen, runs over a button or over another
// text, the result table's title keeps off the dashed frame and its
// counter off the rows. The layout is checked with the fonts' real ink at
// the size each text is drawn; then whole runs and verifications are
// drawn in the window and what they laid out is checked.
#include "SettingsFixture.h"
#include "tapfit_app/dialog.h"
#include "tapfit_app/MainWindow.h"
#include "tapfit_app/MenuFit.h"
#include "tapfit_base/parameter.h"
#include "tapfit_base/TouchStore.h"
#include "tapfit_screens/ButtonLayout.h"
#include "tapfit_screens/OrientationLog.h"
#include "tapfit_screens/paintBackground.h"
#include "tapfit_screens/PaintTest.h"
#include "tapfit_screens/ScreenLayout.h"
#include "tapfit_screens/TargetGeometry.h"
#include "tapfit_screens/TextInk.h"
#include "tapfit_screens/VerificationRun.h"
#include "tapfit_screens/VerificationScreen.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QTouchDevice>
#include <QWindow>
#include <QtTest>

#include <cmath>
#include <memory>

using ScreenLayout::Box;
using ScreenLayout::Placed;

namespace {

struct Drawn
{
    QString what;
    Box box;
};

QString show(const Box &b)
{
    return QStringLiteral("(%1, %2)-(%3, %4)").arg(b.left).arg(b.top).arg(b.right).arg(b.bottom);
}

// Where the text's ink lands when drawn as the screens draw it: at whole
// pixels, in the font at the placed size.
Box ink(int pointSize, const Placed &p, const QString &text)
{
    const QFont f = TextInk::font(QApplication::font(), pointSize, p.scale);
    const ScreenLayout::Ink i = TextInk::measure(f, text);
    const double x = int(p.x), y = int(p.y);
    return {x, y - i.above, x + i.width, y + i.below};
}

// Every text inside `area`, none over another or over a button.
void checkApart(const QVector<Drawn> &texts, const std::vector<Box> &buttons, const Box &area)
{
    for (int i = 0; i < texts.size(); ++i) {
        const Drawn &a = texts.at(i);
        QVERIFY2(a.box.inside(area), qPrintable(a.what + " " + show(a.box) + " leaves " + show(area)));
        for (const Box &b : buttons)
            QVERIFY2(!a.box.overlaps(b), qPrintable(a.what + " " + show(a.box) + " over the button " + show(b)));
        for (int k = i + 1; k < texts.size(); ++k)
            QVERIFY2(!a.box.overlaps(texts.at(k).box),
                     qPrintable(a.what + " " + show(a.box) + " over " + texts.at(k).what + " " + show(texts.at(k).box)));
    }
}

QString row(int i, double tx, double ty, double x, double y, const QString &err)
{
    return QStringLiteral("Point[%1] : target(%2 , %3)  Touch(%4 , %5)  error %6 px")
        .arg(i + 1)
        .arg(tx)
        .arg(ty)
        .arg(x)
        .arg(y)
        .arg(err);
}

} // namespace

class TestScreenFit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void tableLayout_data();
    void tableLayout();
    void summaryLayout_data();
    void summaryLayout();
    void runLayout_data();
    void runLayout();
    void drawnRunAndVerification_data();
    void drawnRunAndVerification();
    void unchangedWhereItFit();
    void menuFit_data();
    void menuFit();
    void menuOnItsScreen();

private:
    void sizes();
    void open(double W, double H);
    void tap(const QPoint &p);
    void shot(const QString &name);

    QTouchDevice *m_device = nullptr;
    std::unique_ptr<SettingsFixture> m_fx;
    std::unique_ptr<MainWindow> m_window;
};

void TestScreenFit::initTestCase()
{
    m_device = QTest::createTouchDevice();
}

void TestScreenFit::cleanup()
{
    m_window.reset();
    OrientationLog::select(ScreenMode::Unset);
    m_fx.reset();
}

// Logical sizes: 1920 x 1080 at 100, 150 and 200 %, 1280 x 800 at 100 and
// 200 %, and two older screens.
void TestScreenFit::sizes()
{
    QTest::addColumn<double>("W");
    QTest::addColumn<double>("H");
    QTest::newRow("1920x1080") << 1920.0 << 1080.0;
    QTest::newRow("1920x1080 at 150 %") << 1280.0 << 720.0;
    QTest::newRow("1920x1080 at 200 %") << 960.0 << 540.0;
    QTest::newRow("1280x800") << 1280.0 << 800.0;
    QTest::newRow("1280x800 at 200 %") << 640.0 << 400.0;
    QTest::newRow("1024x768") << 1024.0 << 768.0;
    QTest::newRow("800x600") << 800.0 << 600.0;
}

void TestScreenFit::tableLayout_data()
{
    sizes();
}

// Nine rows with the widest numbers the files hold, both red lines, the
// counter and its label: inside the frame (the title below its top line),
// each apart, none over EXIT or RETRY; the real ink within the boxes laid out.
void TestScreenFit::tableLayout()
{
    QFETCH(double, W);
    QFETCH(double, H);
    const double x0 = W / 10, y0 = H / 10;
    const QString title = QStringLiteral("Please touch BUTTON to 'EXIT' or 'RETRY'");
    QStringList rows;
    for (int i = 0; i < 9; ++i)
        rows << row(i, 1728, 1728, 4095.5, 4095.25, QStringLiteral("1000.0"));
    const QStringList notes{QStringLiteral("EXIT sent nothing: a point is off."),
                            QStringLiteral("Point 5 is 1234.5 px off the others' fit: touch RETRY")};
    const QString counter = QStringLiteral("0");

    ScreenLayout::TableInput in;
    in.W = W;
    in.H = H;
    in.x0 = x0;
    in.y0 = y0;
    const QFont base = QApplication::font();
    in.title = TextInk::measure(base, 30, title);
    for (const QString &r : rows)
        in.rows.push_back(TextInk::measure(base, 15, r));
    for (const QString &n : notes)
        in.notes.push_back(TextInk::measure(base, 15, n));
    in.counter = TextInk::measure(base, 120, counter);
    in.counterLabel = TextInk::measure(base, 15, paintBackground::counterLabelText());
    in.buttons = ButtonLayout::boxes(W, H);
    const ScreenLayout::TableLayout l = ScreenLayout::table(in);

    QVector<Drawn> texts;
    auto add = [&](const QString &what, int pt, const Placed &p, const QString &text) {
        const Box real = ink(pt, p, text);
        QVERIFY2(real.inside(p.box.grown(1)), qPrintable(what + " drawn " + show(real) + " laid " + show(p.box)));
        texts << Drawn{what, real};
    };
    add("title", 30, l.title, title);
    QCOMPARE(int(l.rows.size()), 9);
    for (int i = 0; i < 9; ++i)
        add(QStringLiteral("row %1").arg(i + 1), 15, l.rows[std::size_t(i)], rows.at(i));
    for (int k = 0; k < 2; ++k)
        add(QStringLiteral("note %1").arg(k + 1), 15, l.notes[std::size_t(k)], notes.at(k));
    add("counter", 120, l.counter, counter);
    add("counter label", 15, l.counterLabel, paintBackground::counterLabelText());
    checkApart(texts.mid(0, 1), in.buttons, Box{0, 0, W, H});
    checkApart(texts.mid(1), in.buttons, Box{x0, y0, W - x0, H - y0});
    checkApart(texts, in.buttons, Box{0, 0, W, H});
    QVERIFY2(l.title.box.bottom < y0 || l.title.box.top > y0, "the title runs through the frame");
    // In order, top to bottom; the label under its counter.
    for (int i = 1; i < 9; ++i)
        QVERIFY(l.rows[std::size_t(i)].y > l.rows[std::size_t(i - 1)].y);
    QVERIFY(l.notes[0].y > l.rows[8].y && l.notes[1].y > l.notes[0].y);
    QVERIFY(l.counterLabel.box.top >= l.counter.box.bottom);
    // Readable: at least half the size the screen's share gives.
    QVERIFY(l.rows[0].scale >= 0.5 * ScreenLayout::textScale(W, H));
}

void TestScreenFit::summaryLayout_data()
{
    QTest::addColumn<double>("W");
    QTest::addColumn<double>("H");
    QTest::addColumn<double>("mmPerPx");
    QTest::addColumn<double>("error");
    const struct
    {
        const char *name;
        double W, H;
    } screens[] = {{"1920x1080", 1920, 1080}, {"1920x1080 at 150 %", 1280, 720}, {"1920x1080 at 200 %", 960, 540},
                   {"1280x800", 1280, 800},   {"1280x800 at 200 %", 640, 400},   {"800x600", 800, 600}};
    for (const auto &s : screens) {
        QTest::addRow("%s, mm", s.name) << s.W << s.H << 0.25 << 0.4;
        QTest::addRow("%s, px alone", s.name) << s.W << s.H << 0.0 << 0.4;
        QTest::addRow("%s, FAIL far off", s.name) << s.W << s.H << 0.25 << 1234.56;
    }
}

// The summary's title, five rows and verdict: on the screen, apart, off
// DONE and RETRY.
void TestScreenFit::summaryLayout()
{
    QFETCH(double, W);
    QFETCH(double, H);
    QFETCH(double, mmPerPx);
    QFETCH(double, error);

    VerificationRun run;
    run.reset(W, H, 4, mmPerPx);
    run.offerRestore("the calibration of 2026-12-17 15:00:00");
    for (int k = 0; k < VerificationRun::kChecks; ++k) {
        double x = 0, y = 0;
        VerificationRun::crossAt(k, W, H, x, y);
        const double tx = x + error * 0.6 + k * 0.01, ty = y + error * 0.8;
        if (!run.take(tx, ty, VerificationRun::kTouchEnd)) {
            // Far off its cross: asked again, and taken when the touch lands
            // there again.
            QVERIFY(std::hypot(tx - x, ty - y) > run.strayPx());
            QVERIFY(run.take(tx + 1, ty, VerificationRun::kTouchEnd));
        }
    }
    QVERIFY(run.done());
    const VerificationScreen::Texts t = VerificationScreen::texts(run);
    const ScreenLayout::SummaryLayout l = VerificationScreen::summaryLayout(QApplication::font(), t, W, H);
    QVector<Drawn> texts;
    texts << Drawn{"title", ink(30, l.title, t.title)};
    for (int i = 0; i < t.rows.size(); ++i)
        texts << Drawn{QStringLiteral("row %1").arg(i + 1), ink(15, l.rows[std::size_t(i)], t.rows.at(i))};
    texts << Drawn{"verdict", ink(20, l.verdict, t.verdict)};
    for (int k = 0; k < t.notes.size(); ++k)
        texts << Drawn{QStringLiteral("note %1").arg(k + 1), ink(15, l.notes[std::size_t(k)], t.notes.at(k))};
    // A FAIL names the cross and offers RESTORE beside RETRY.
    QCOMPARE(t.notes.size(), error > 4 ? 2 : 0);
    const std::vector<Box> buttons = VerificationScreen::buttons(t, W, H);
    QCOMPARE(int(buttons.size()), error > 4 ? 3 : 2);
    for (const Box &b : buttons)
        QVERIFY2(b.inside(Box{0, 0, W, H}), qPrintable("a button off the screen " + show(b)));
    for (std::size_t i = 0; i < buttons.size(); ++i)
        for (std::size_t k = i + 1; k < buttons.size(); ++k)
            QVERIFY(!buttons[i].overlaps(buttons[k]));
    checkApart(texts, buttons, Box{0, 0, W, H});
    // The verdict stays below the buttons.
    QVERIFY(l.verdict.box.top > H / 2 + ButtonLayout::kHalfSize);

    const QString crosses = VerificationScreen::crossesTitle(0);
    const Placed c = ScreenLayout::crossesTitle(W, H, TextInk::measure(QApplication::font(), 30, crosses));
    const Box real = ink(30, c, crosses);
    QVERIFY2(real.inside(Box{0, 0, W, H}), qPrintable(show(real)));
    double x = 0, y = 0;
    VerificationRun::crossAt(0, W, H, x, y);
    QVERIFY2(real.bottom < y - 2 * H / 40, "the line over the first cross");
}

void TestScreenFit::runLayout_data()
{
    sizes();
}

// While targets are taken: the opening line and the counter apart and on
// the screen; each target's caption on the screen, off its circle and off
// the counter.
void TestScreenFit::runLayout()
{
    QFETCH(double, W);
    QFETCH(double, H);
    const QFont base = QApplication::font();
    const QString opening = QStringLiteral("Please touch 'any place' to initial...");
    ScreenLayout::RunInput in;
    in.W = W;
    in.H = H;
    in.opening = TextInk::measure(base, 30, opening);
    in.counter = TextInk::measure(base, 120, QStringLiteral("10"));
    in.openingShown = true;
    ScreenLayout::RunLayout l = ScreenLayout::run(in);
    checkApart({Drawn{"opening", ink(30, l.opening, opening)}, Drawn{"counter 10", ink(120, l.counter, "10")}}, {},
               Box{0, 0, W, H});

    in.counter = TextInk::measure(base, 120, QStringLiteral("8"));
    in.openingShown = false;
    l = ScreenLayout::run(in);
    const Box counter = ink(120, l.counter, "8");
    const double r = TargetGeometry::radius(H);
    for (int n = 1; n <= 9; ++n) {
        const TargetGeometry::Spot t = TargetGeometry::target(n, W / 10, H / 10, W, H);
        const QString lines[3] = {QStringLiteral("Touch 'red' circle center"),
                                  QStringLiteral("Touch : %1 , %2").arg(t.x + 0.5).arg(t.y + 0.25),
                                  QStringLiteral("Target : %1 , %2").arg(t.x).arg(t.y)};
        std::vector<ScreenLayout::Ink> inks;
        for (const QString &s : lines)
            inks.push_back(TextInk::measure(TextInk::font(base, 20), s));
        const double scale = ScreenLayout::captionScale(W, H, inks);
        const TargetGeometry::Caption c = TargetGeometry::caption(n, t.x, t.y, r);
        QVector<Drawn> texts;
        for (int k = 0; k < 3; ++k) {
            Placed p;
            p.x = c.left;
            p.y = c.baselines[k];
            p.scale = scale;
            texts << Drawn{QStringLiteral("target %1 line %2").arg(n).arg(k + 1), ink(20, p, lines[k])};
        }
        // The counter shows with targets 1 to 8 (9 touches left to 1).
        if (n < 9)
            texts << Drawn{"counter", counter};
        checkApart(texts, {Box{t.x - r, t.y - r, t.x + r, t.y + r}}, Box{0, 0, W, H});
    }
}

void TestScreenFit::open(double W, double H)
{
    m_fx.reset(new SettingsFixture);
    m_fx->useSettings(SettingsFixture::targetIni(10, 10), W, H);
    TouchStore::instance()->resetForTest();
    paintBackground::instance()->setCalibrationDone(false);
    m_window.reset(new MainWindow(nullptr, false));
    m_window->setMode(ScreenMode::Calibration);
    m_window->setWindowState(Qt::WindowNoState);
    m_window->setGeometry(0, 0, int(W), int(H));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestScreenFit::tap(const QPoint &p)
{
    QTest::touchEvent(m_window.get(), m_device).press(0, p, m_window.get());
    m_window->repaint();
    QTest::touchEvent(m_window.get(), m_device).release(0, p, m_window.get());
    m_window->repaint();
    m_window->repaint();
}

// With PAD_SCREENFIT_SHOTS naming a folder, the frames are kept there to
// look at.
void TestScreenFit::shot(const QString &name)
{
    const QString dir = qEnvironmentVariable("PAD_SCREENFIT_SHOTS");
    if (dir.isEmpty())
        return;
    const QImage img = m_window->windowHandle()->screen()->grabWindow(m_window->winId()).toImage();
    img.save(QDir(dir).filePath(name + ".png"));
}

void TestScreenFit::drawnRunAndVerification_data()
{
    sizes();
}

// A whole run drawn in the window, then the verification: the result table
// as it was laid out and the summary, checked as above.
void TestScreenFit::drawnRunAndVerification()
{
    QFETCH(double, W);
    QFETCH(double, H);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_').remove('%');
    open(W, H);
    tap(QPoint(int(W * 0.3), int(H * 0.35)));
    shot(tag + "-1-target");
    const int x0 = int(W / 10), y0 = int(H / 10);
    const int xs[3] = {x0, int(W / 2), int(W) - x0};
    const int ys[3] = {y0, int(H / 2), int(H) - y0};
    for (int n = 0; n < 9; ++n)
        tap(QPoint(xs[n / 3] + 3, ys[n % 3] - 2));
    QVERIFY(paintBackground::instance()->calibrationDone());
    shot(tag + "-2-table");

    auto *test = dynamic_cast<PaintTest *>(m_window->holder().held());
    QVERIFY(test);
    auto *target = dynamic_cast<paintBackground *>(test->elements().value(2));
    QVERIFY(target);
    const ScreenLayout::TableLayout &l = target->tableLayout();
    QCOMPARE(int(l.rows.size()), 9);
    QVector<Drawn> texts{{"counter", l.counter.box}, {"counter label", l.counterLabel.box}};
    for (std::size_t i = 0; i < l.rows.size(); ++i)
        texts << Drawn{QStringLiteral("row %1").arg(i + 1), l.rows[i].box};
    checkApart(texts, ButtonLayout::boxes(W, H), Box{double(x0), double(y0), W - x0, H - y0});
    texts << Drawn{"title", l.title.box};
    checkApart(texts, ButtonLayout::boxes(W, H), Box{0, 0, W, H});
    QVERIFY(l.title.box.bottom < y0 || l.title.box.top > y0);

    // A touch on a row as drawn lights its target again.
    const Placed &fifth = l.rows[4];
    tap(QPoint(int(fifth.x) + 10, int(fifth.y) - 3));
    QCOMPARE(target->run().retake(), 5);
    tap(QPoint(xs[1], ys[1]));
    QCOMPARE(target->run().retake(), 0);
    QVERIFY(paintBackground::instance()->calibrationDone());

    // As after the write-back: the run's buttons go, the crosses come.
    paintBackground::instance()->setCalibrationDone(false);
    TouchStore::instance()->clearPoints();
    m_window->startVerification(4, 0.25);
    m_window->repaint();
    shot(tag + "-3-cross");
    for (int k = 0; k < VerificationRun::kChecks; ++k) {
        double x = 0, y = 0;
        VerificationRun::crossAt(k, W, H, x, y);
        tap(QPoint(int(x) + 1, int(y) + 2));
    }
    QVERIFY(m_window->verification().done());
    shot(tag + "-4-summary");
    const VerificationScreen::Texts t = VerificationScreen::texts(m_window->verification());
    const ScreenLayout::SummaryLayout s = VerificationScreen::summaryLayout(m_window->font(), t, W, H);
    QVector<Drawn> summary{{"title", s.title.box}, {"verdict", s.verdict.box}};
    for (std::size_t i = 0; i < s.rows.size(); ++i)
        summary << Drawn{QStringLiteral("row %1").arg(i + 1), s.rows[i].box};
    checkApart(summary, ButtonLayout::boxes(W, H), Box{0, 0, W, H});
}

// On 1920 x 1080 every text that fit keeps its size and place; only the
// table's title (it crossed the frame), its rows (under the title) and its
// counter (over rows 2 to 4) move.
void TestScreenFit::unchangedWhereItFit()
{
    const double W = 1920, H = 1080;
    const QFont base = QApplication::font();
    ScreenLayout::RunInput in;
    in.W = W;
    in.H = H;
    in.opening = TextInk::measure(base, 30, QStringLiteral("Please touch 'any place' to initial..."));
    in.counter = TextInk::measure(base, 120, QStringLiteral("8"));
    const ScreenLayout::RunLayout run = ScreenLayout::run(in);
    QCOMPARE(run.opening.scale, 1.0);
    QCOMPARE(QPoint(int(run.opening.x), int(run.opening.y)), QPoint(738, 256));
    QCOMPARE(run.counter.scale, 1.0);
    QCOMPARE(QPoint(int(run.counter.x), int(run.counter.y)), QPoint(886, 384));

    VerificationRun v;
    v.reset(W, H, 4, 0.25);
    for (int k = 0; k < VerificationRun::kChecks; ++k) {
        double x = 0, y = 0;
        VerificationRun::crossAt(k, W, H, x, y);
        v.take(x, y, VerificationRun::kTouchEnd);
    }
    const ScreenLayout::SummaryLayout s =
        VerificationScreen::summaryLayout(base, VerificationScreen::texts(v), W, H);
    QCOMPARE(QPoint(int(s.title.x), int(s.title.y)), QPoint(640, 128));
    QCOMPARE(s.title.scale, 1.0);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(QPoint(int(s.rows[std::size_t(i)].x), int(s.rows[std::size_t(i)].y)), QPoint(640, (i + 3) * 64));
        QCOMPARE(s.rows[std::size_t(i)].scale, 1.0);
    }
    QCOMPARE(QPoint(int(s.verdict.x), int(s.verdict.y)), QPoint(640, 654));
    QCOMPARE(s.verdict.scale, 1.0);

    // The table's rows stay where they were (their touches too); the title
    // goes above the frame's line (y 108), the counter beside the rows.
    ScreenLayout::TableInput t;
    t.W = W;
    t.H = H;
    t.x0 = 192;
    t.y0 = 108;
    t.title = TextInk::measure(base, 30, QStringLiteral("Please touch BUTTON to 'EXIT' or 'RETRY'"));
    for (int i = 0; i < 9; ++i)
        t.rows.push_back(TextInk::measure(base, 15, row(i, 1728, 972, 1527, 882, QStringLiteral("1.0"))));
    t.counter = TextInk::measure(base, 120, QStringLiteral("0"));
    t.counterLabel = TextInk::measure(base, 15, paintBackground::counterLabelText());
    t.buttons = ButtonLayout::boxes(W, H);
    const ScreenLayout::TableLayout l = ScreenLayout::table(t);
    QCOMPARE(l.pitch, 64.0);
    for (int i = 0; i < 9; ++i) {
        QCOMPARE(QPoint(int(l.rows[std::size_t(i)].x), int(l.rows[std::size_t(i)].y)), QPoint(640, (i + 3) * 64));
        QCOMPARE(l.rows[std::size_t(i)].scale, 1.0);
        // The rows' touch bands as they always were.
        QCOMPARE(ScreenLayout::rowAt(l, 800, (i + 2.2) * 64, W * 3 / 4 - 60), i);
        QCOMPARE(ScreenLayout::rowAt(l, 800, (i + 3.2) * 64 - 0.01, W * 3 / 4 - 60), i);
    }
    QCOMPARE(ScreenLayout::rowAt(l, 639, 6.7 * 64, W * 3 / 4 - 60), -1);
    QCOMPARE(QPoint(int(l.title.x), int(l.title.y)), QPoint(640, 99));
    QVERIFY(l.title.box.bottom < 108);
    QVERIFY(l.counter.box.right < 640 && l.counterLabel.box.bottom < H / 2 - ButtonLayout::kHalfSize);
}

void TestScreenFit::menuFit_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("moved");

    QTest::newRow("1920x1080: as drawn, where it is") << QRect(0, 0, 1920, 1080) << QPoint(0, 0) << 1.0 << false;
    QTest::newRow("1280x800") << QRect(0, 0, 1280, 800) << QPoint(300, 80) << 1.0 << false;
    QTest::newRow("1280x720 (150 %)") << QRect(0, 0, 1280, 720) << QPoint(0, 0) << 1.0 << false;
    QTest::newRow("960x540 (200 %)") << QRect(0, 0, 960, 540) << QPoint(0, 0) << (540.0 - 48) / 639 << true;
    QTest::newRow("640x400 (1280x800 at 200 %)") << QRect(0, 0, 640, 400) << QPoint(0, 0) << (400.0 - 48) / 639
                                                 << true;
    QTest::newRow("a panel at the top") << QRect(0, 32, 960, 508) << QPoint(0, 0) << (508.0 - 48) / 639 << true;
    QTest::newRow("second monitor, window on the first") << QRect(1920, 0, 1280, 800) << QPoint(0, 0) << 1.0 << true;
    QTest::newRow("off the bottom") << QRect(0, 0, 1280, 800) << QPoint(0, 500) << 1.0 << true;
}

// The form scaled to the screen's free area (kept room for a title bar),
// the window inside it; left where it is when it fits as drawn.
void TestScreenFit::menuFit()
{
    QFETCH(QRect, available);
    QFETCH(QPoint, at);
    QFETCH(double, scale);
    QFETCH(bool, moved);

    const MenuFit::Fit f = MenuFit::fit(674, 639, {available.x(), available.y(), available.width(), available.height()},
                                        at.x(), at.y());
    QCOMPARE(f.scale, scale);
    QCOMPARE(f.move, moved);
    const QPoint place = f.move ? QPoint(f.x, f.y) : at;
    const MenuFit::Rect all = MenuFit::scaled({0, 0, 674, 639}, f.scale);
    QVERIFY(available.contains(QRect(place, QSize(all.w, all.h))));
    // "[3]" (Exit) at the bottom of the group box stays inside the window.
    const MenuFit::Rect box = MenuFit::scaled({80, 20, 511, 571}, f.scale);
    const MenuFit::Rect exit = MenuFit::scaled({20, 450, 471, 101}, f.scale);
    QVERIFY(box.y + exit.y + exit.h <= all.h && box.x + exit.x + exit.w <= all.w);
}

// The menu on this screen (800 x 600, smaller than the form with a title
// bar): every button on the screen, its text inside it.
void TestScreenFit::menuOnItsScreen()
{
    dialog menu;
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(menu.formScale() < 1);
    for (QPushButton *b : menu.findChildren<QPushButton *>()) {
        const QRect g(b->mapToGlobal(QPoint(0, 0)), b->size());
        QVERIFY2(free.contains(g), qPrintable(b->text()));
        QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) < b->width(), qPrintable(b->text()));
    }
}

QTEST_MAIN(TestScreenFit)
#include "tst_screenfit.moc"
