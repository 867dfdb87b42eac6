/*
 * Draws one element of the calibration window, either the calibration run or the Y inversion
 * check, as the current mode of TestMgr selects on each paint. The run itself is not advanced
 * here: painting reads the last frame decided by the sampler, so the sampler has to be stepped
 * before the paint. One result flows back, the table layout just drawn, which the sampler keeps
 * for judging touches on the rows. Stored places are device pixels and are divided by the pixel
 * ratio before use, while the numbers shown in texts stay in device pixels. Pen, brush and font
 * live on the painter and carry over between steps, so the drawing order matters.
 */
#include "tapfit_screens/paintBackground.h"

#include "tapfit_screens/ButtonLayout.h"
#include "tapfit_screens/ScreenLayout.h"
#include "tapfit_screens/TargetGeometry.h"
#include "tapfit_screens/TextInk.h"
#include "tapfit_base/TestMgr.h"
#include "tapfit_base/parameter.h"

#include <QBrush>
#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QPoint>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace {

// Drawing coordinates are whole pixels, truncated toward zero.
int pix(double v)
{
    // The cast drops the fraction, so 2.9 becomes 2 and -0.5 becomes 0.
    return static_cast<int>(v);
}

// The run's places are device pixels; the painter's are logical ones.
double ratio()
{
    // At a ratio of 2, a target centre stored as 400 is drawn at 200.
    return parameter::instance()->pixelRatio();
}

// Six significant digits, not six decimals: 960 prints as 960, 1234.5678 as 1234.57, and 1000000
// switches to 1e+06.
QString num(double v)
{
    return QString::number(v, 'g', 6);
}

} // namespace

// The widths given to the target and line pens match the defaults of m_targetPenWidth and
// m_linePenWidth. The highlight pen has no setter and keeps its width of 12.
paintBackground::paintBackground()
    : m_targetPen(QBrush(Qt::green), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin)
    , m_linePen(QBrush(Qt::black), 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin)
    , m_highlightPen(QBrush(Qt::red), 12, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin)
{
}

paintBackground::~paintBackground() = default;

// Created on the first call. Because the static is a plain pointer, no destructor runs at exit and
// the flags stay readable during shutdown.
paintBackground *paintBackground::instance()
{
    // Lives until the process ends.
    static paintBackground *shared = new paintBackground;
    return shared;
}

// The sampler holds the one copy of the centre, in device pixels; targetX() and targetY() read it
// back from there.
void paintBackground::setTargetCentre(float x, float y)
{
    m_sampler.setTargetCentre(x, y);
}

// The flag is what tells a mark at (0, 0) from no mark at all; the coordinates alone could not.
void paintBackground::setCentreMark(float x, float y)
{
    m_cx = x;
    m_cy = y;
    m_centreMarkSet = true;
}

// The width is held twice, in the member for the getter and in the pen for drawing, so both have
// to change together.
void paintBackground::setTargetPenWidth(int width)
{
    m_targetPenWidth = width;
    m_targetPen.setWidth(width);
}

void paintBackground::setLinePenWidth(int width)
{
    m_linePenWidth = width;
    m_linePen.setWidth(width);
}

void paintBackground::setLine(float x1, float y1, float x2, float y2)
{
    m_lineX1 = x1;
    m_lineY1 = y1;
    m_lineX2 = x2;
    m_lineY2 = y2;
    // A vertical line would divide by zero, so its dx counts as 1: from (10, 0) to (10, 50) the
    // slope becomes 50.
    const float dx = x2 == x1 ? 1.0f : x2 - x1;
    m_lineSlope = (y2 - y1) / dx;
}

void paintBackground::paint(QPainter *painter, QPaintEvent *)
{
    if (!painter)
        return;
    // Both paint routines leave their own pen, brush or font behind. Their early returns come back
    // here, so restore() still runs and the next element starts with the painter as it was.
    painter->save();
    switch (TestMgr::instance()->mode()) {
    case ScreenMode::Calibration:
        paintCalibration(painter);
        break;
    case ScreenMode::InvyCheck:
        paintInvyCheck(painter);
        break;
    default:
        break;
    }
    painter->restore();
}

// The new font is built from the one the painter has now and then stays on the painter. Anything
// measured in the original font has to be measured before the first call.
void paintBackground::selectFont(QPainter *painter, int pointSize, double scale)
{
    m_font = TextInk::font(painter->font(), pointSize, scale);
    painter->setFont(m_font);
}

// This and the next three helpers pass on geometry or text but no pen, brush or font; those are
// set on the painter beforehand. New drawing should go through them too, or it would bypass the
// backdrop when one is set.
void paintBackground::line(QPainter *painter, const QPoint &a, const QPoint &b)
{
    if (m_backdrop)
        m_backdrop->drawLine(a, b);
    else
        painter->drawLine(a, b);
}

void paintBackground::ellipse(QPainter *painter, const QRect &r)
{
    if (m_backdrop)
        m_backdrop->drawEllipse(r);
    else
        painter->drawEllipse(r);
}

void paintBackground::rect(QPainter *painter, const QRect &r)
{
    if (m_backdrop)
        m_backdrop->drawRect(r);
    else
        painter->drawRect(r);
}

void paintBackground::text(QPainter *painter, const QPoint &baseline, const QString &t)
{
    if (m_backdrop)
        m_backdrop->drawText(baseline, t);
    else
        painter->drawText(baseline, t);
}

void paintBackground::paintInvyCheck(QPainter *painter)
{
    const double k = ratio();
    const double H = parameter::instance()->logicalH();
    const double W = parameter::instance()->logicalW();
    const double r = TargetGeometry::radius(H);

    painter->setPen(m_targetPen);
    // The circle hangs below the target centre.
    const double x0 = m_sampler.centreX() / k;
    const double y0 = m_sampler.centreY() / k;
    // The rectangle starts at y0 rather than y0 - r, which puts the circle's middle at y0 + r.
    ellipse(painter, QRect(pix(x0 - r), pix(y0), pix(2 * r), pix(2 * r)));

    // An element that was never given a centre mark has no band.
    if (!m_centreMarkSet)
        return;
    painter->setBrush(QColor(0, 0, 255, 128));
    // The band is as wide as the screen, a third of its height and centred on the mark. With H =
    // 1080, a ratio of 1 and the mark at y = 540, it runs from 360 to 720.
    rect(painter, QRect(pix(m_cx / k - W / 2), pix(m_cy / k - H / 6), pix(W), pix(H / 3)));
}

void paintBackground::paintCalibration(QPainter *painter)
{
    const double k = ratio();
    const double H = parameter::instance()->logicalH();
    const double W = parameter::instance()->logicalW();
    const double r = TargetGeometry::radius(H);
    const double x0 = m_sampler.centreX() / k;
    const double y0 = m_sampler.centreY() / k;
    const TargetSampler::Frame &frame = m_sampler.frame();

    // Frame around the grid, filled faintly.
    painter->setPen(m_linePen);
    // The far corners mirror the target centre: with W = 1920 and x0 = 192 the frame runs from 192
    // to 1728. An unset centre is negative and puts all four edges off the screen.
    const QPoint a(pix(x0), pix(y0));
    const QPoint b(pix(W - x0), pix(y0));
    const QPoint c(pix(W - x0), pix(H - y0));
    const QPoint d(pix(x0), pix(H - y0));
    line(painter, a, b);
    line(painter, b, c);
    line(painter, c, d);
    line(painter, d, a);
    // This brush stays on the painter for the rest of the run's drawing, so shapes drawn later
    // must set their own if they need another fill.
    painter->setBrush(QColor(51, 102, 102, 10));
    rect(painter, QRect(pix(x0), pix(y0), pix(W - 2 * x0), pix(H - 2 * y0)));

    const QString opening = QStringLiteral("Please touch 'any place' to initial...");
    const QString counter = QString::number(frame.remaining);
    ScreenLayout::RunInput in;
    in.W = W;
    in.H = H;
    // Both texts are measured before selectFont() replaces the painter's font, so that they start
    // from the same base.
    in.opening = TextInk::measure(painter->font(), 30, opening);
    in.counter = TextInk::measure(painter->font(), 120, counter);
    in.openingShown = frame.openingText;
    const ScreenLayout::RunLayout layout = ScreenLayout::run(in);
    selectFont(painter, 30, layout.opening.scale);
    if (frame.openingText)
        text(painter, QPoint(pix(layout.opening.x), pix(layout.opening.y)), opening);

    // The table comes before the target pen is set, so its title and ordinary rows take the line
    // pen chosen for the frame.
    if (frame.table)
        drawTable(painter, frame);

    // Each touch point in turn: the circle where a run opened, the target
    // it left showing. The pen carries over from one point to the next.
    painter->setPen(m_targetPen);
    for (const TargetSampler::Mark &mark : frame.marks) {
        if (mark.openingCircle)
            ellipse(painter, QRect(pix(W / 2 - r), pix(H / 2 - r), pix(2 * r), pix(2 * r)));
        if (mark.target)
            drawTarget(painter, mark);
    }

    // With the result table the counter has its place beside it.
    selectFont(painter, 120, layout.counter.scale);
    if (frame.largeNumber && !frame.table)
        text(painter, QPoint(pix(layout.counter.x), pix(layout.counter.y)), counter);

    if (!m_notice.isEmpty())
        drawNotice(painter);
}

void paintBackground::drawTable(QPainter *painter, const TargetSampler::Frame &frame)
{
    // Laid out in logical pixels; the rows name the device pixels of the
    // point files.
    const double k = ratio();
    const double H = parameter::instance()->logicalH();
    const double W = parameter::instance()->logicalW();
    const PointFiles::Table &table = m_sampler.table();
    const calreport::PointErrors &errors = m_sampler.errors();
    // Taken before the first draw, because each draw puts another font on the painter while every
    // measurement has to use this one.
    const QFont base = painter->font();

    const QString title = QStringLiteral("Please touch BUTTON to 'EXIT' or 'RETRY'");
    QStringList rows;
    std::vector<bool> off;
    std::vector<bool> near;
    for (int i = 0; i < table.rows; ++i) {
        QString row = QStringLiteral("Point[") + QString::number(i + 1) + QStringLiteral("] : target(")
            + num(table.values[0][i]) + QStringLiteral(" , ") + num(table.values[1][i])
            + QStringLiteral(")  Touch(") + num(table.values[2][i]) + QStringLiteral(" , ")
            + num(table.values[3][i]) + QStringLiteral(")");
        // The error list may be shorter than the table; a row without a value gets NaN, which the
        // next statement prints as a question mark.
        const double err = i < int(errors.errorPx.size()) ? errors.errorPx[std::size_t(i)] : std::nan("");
        row += std::isnan(err) ? QStringLiteral("  error ? px")
                               : QStringLiteral("  error ") + QString::number(err, 'f', 1) + QStringLiteral(" px");
        rows << row;
        // Outliers and near points are listed by zero-based row index, whereas the row text counts
        // from 1.
        off.push_back(std::find(errors.outliers.begin(), errors.outliers.end(), i) != errors.outliers.end());
        near.push_back(std::find(errors.near.begin(), errors.near.end(), i) != errors.near.end());
    }
    QStringList notes;
    if (!frame.outlierLine.isEmpty()) {
        if (frame.exitRefused)
            notes << QStringLiteral("EXIT sent nothing: a point is off.");
        notes << frame.outlierLine;
    }
    const QString counter = QString::number(frame.remaining);
    const QString counterLabel = counterLabelText();

    ScreenLayout::TableInput in;
    in.W = W;
    in.H = H;
    // The layout wants the top-left corner, and a centre in the right half would give the opposite
    // one. With W = 1920 and a centre at 1800, the smaller value, 120, is used; the next line does
    // the same for y.
    in.x0 = std::min(float(m_sampler.centreX() / k), float(W - m_sampler.centreX() / k));
    in.y0 = std::min(float(m_sampler.centreY() / k), float(H - m_sampler.centreY() / k));
    in.title = TextInk::measure(base, 30, title);
    for (const QString &r : rows)
        in.rows.push_back(TextInk::measure(base, 15, r));
    for (const QString &n : notes)
        in.notes.push_back(TextInk::measure(base, 15, n));
    in.counter = TextInk::measure(base, 120, counter);
    in.counterLabel = TextInk::measure(base, 15, counterLabel);
    in.buttons = ButtonLayout::boxes(W, H);
    m_tableLayout = ScreenLayout::table(in);
    // Has to follow every new layout, so that a touch is matched to the rows where they now stand.
    m_sampler.setDrawnTable(m_tableLayout);
    const ScreenLayout::TableLayout &l = m_tableLayout;

    auto draw = [&](const ScreenLayout::Placed &p, int pointSize, const QString &t) {
        // The layout placed each text for its own scale, so drawing it at another would make it
        // leave the box reserved for it.
        selectFont(painter, pointSize, p.scale);
        text(painter, QPoint(pix(p.x), pix(p.y)), t);
    };
    draw(l.title, 30, title);
    const QPen pen = painter->pen();
    const QPen red(QColor(Qt::red));
    const QPen amber(QColor(200, 120, 0));
    for (int i = 0; i < rows.size(); ++i) {
        // Red is tested first, so a row that is in both lists shows as an outlier.
        painter->setPen(off[std::size_t(i)] ? red : near[std::size_t(i)] ? amber : pen);
        draw(l.rows[std::size_t(i)], 15, rows.at(i));
    }
    painter->setPen(red);
    // This k counts the notes and hides the pixel ratio of the same name.
    for (int k = 0; k < notes.size(); ++k)
        draw(l.notes[std::size_t(k)], 15, notes.at(k));
    painter->setPen(pen);
    if (frame.largeNumber) {
        // The counter's colour is the pen the marks leave, as in the run.
        painter->setPen(m_targetPen);
        draw(l.counter, 120, counter);
        painter->setPen(pen);
        draw(l.counterLabel, 15, counterLabel);
    }
}

QString paintBackground::counterLabelText()
{
    return QStringLiteral("touches left");
}

void paintBackground::drawTarget(QPainter *painter, const TargetSampler::Mark &mark)
{
    const double k = ratio();
    const double H = parameter::instance()->logicalH();
    const double r = TargetGeometry::radius(H);
    // Drawn in logical pixels, named in device ones.
    const double tx = mark.targetX / k;
    const double ty = mark.targetY / k;

    // Otherwise the pen stays as it is: the target pen for the first point.
    if (mark.highlighted)
        painter->setPen(m_highlightPen);
    ellipse(painter, QRect(pix(tx - r), pix(ty - r), pix(2 * r), pix(2 * r)));

    // Left set on return: the caption uses it, and so does the circle of a following mark that is
    // not highlighted.
    painter->setPen(m_linePen);
    line(painter, QPoint(pix(tx - r), pix(ty)), QPoint(pix(tx + r), pix(ty)));
    line(painter, QPoint(pix(tx), pix(ty - r)), QPoint(pix(tx), pix(ty + r)));

    const QString lines[3] = {
        QStringLiteral("Touch 'red' circle center"),
        QStringLiteral("Touch : ") + num(mark.touchX) + QStringLiteral(" , ") + num(mark.touchY),
        QStringLiteral("Target : ") + num(mark.targetX) + QStringLiteral(" , ") + num(mark.targetY),
    };
    // Smaller where the room beside the target is smaller than on 1920 x 1080.
    const QFont nominal = TextInk::font(painter->font(), 20);
    std::vector<ScreenLayout::Ink> inks;
    for (const QString &l : lines)
        inks.push_back(TextInk::measure(nominal, l));
    // One factor serves all three lines, so they keep a common size even if just one of them is
    // too long.
    selectFont(painter, 20, ScreenLayout::captionScale(parameter::instance()->logicalW(), H, inks));
    const TargetGeometry::Caption caption = TargetGeometry::caption(mark.target, tx, ty, r);
    const int left = pix(caption.left);
    for (int k = 0; k < 3; ++k)
        text(painter, QPoint(left, pix(caption.baselines[k])), lines[k]);
}

void paintBackground::drawNotice(QPainter *painter)
{
    const double H = parameter::instance()->logicalH();
    const double W = parameter::instance()->logicalW();
    const double r = TargetGeometry::radius(H);
    // Leaves one radius free on each side, matching the left end at r where the line is drawn.
    const double room = W - 2 * r;

    // The largest size up to 20 points at which the line fits the screen;
    // measured once per screen width.
    if (m_noticeWidth != room) {
        m_noticeWidth = room;
        QFont f = painter->font();
        f.setWeight(63);
        // The fallback when no size from 20 down to 7 fits; 6 itself is not measured, so a very
        // long line can still run past the room.
        m_noticePointSize = 6;
        for (int size = 20; size > 6; --size) {
            f.setPointSize(size);
            if (QFontMetricsF(f).horizontalAdvance(m_notice) <= room) {
                m_noticePointSize = size;
                break;
            }
        }
    }
    selectFont(painter, m_noticePointSize);
    painter->setPen(QPen(QColor(Qt::red)));
    text(painter, QPoint(pix(r), pix(H - 2 * r)), m_notice);
}
