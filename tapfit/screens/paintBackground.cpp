#include "paintBackground.h"

#include "TargetGeometry.h"
#include "TestMgr.h"
#include "TouchStore.h"
#include "parameter.h"

#include <QBrush>
#include <QDebug>
#include <QColor>
#include <QFontMetricsF>
#include <QLoggingCategory>
#include <QPainter>
#include <QPoint>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdio>

Q_LOGGING_CATEGORY(lcOrientation, "tapfit.orientation", QtInfoMsg)

namespace {

// Drawing coordinates are whole pixels, truncated toward zero.
int pix(double v)
{
    return static_cast<int>(v);
}

QString num(double v)
{
    return QString::number(v, 'g', 6);
}

} // namespace

paintBackground::paintBackground()
    : m_targetPen(QBrush(Qt::green), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin)
    , m_linePen(QBrush(Qt::black), 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin)
    , m_highlightPen(QBrush(Qt::red), 12, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin)
    , m_run(parameter::instance()->targetCount())
{
    // Every new screen starts from empty point files.
    PointFiles::removeAll();
}

paintBackground::~paintBackground() = default;

paintBackground *paintBackground::instance()
{
    // Lives until the process ends.
    static paintBackground *shared = new paintBackground;
    return shared;
}

void paintBackground::setTargetCentre(float x, float y)
{
    m_x0 = x;
    m_y0 = y;
}

void paintBackground::setCentreMark(float x, float y)
{
    m_cx = x;
    m_cy = y;
    m_centreMarkSet = true;
}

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
    const float dx = x2 == x1 ? 1.0f : x2 - x1;
    m_lineSlope = (y2 - y1) / dx;
}

void paintBackground::paint(QPainter *painter, QPaintEvent *)
{
    if (!painter)
        return;
    painter->save();
    switch (TestMgr::instance()->mode()) {
    case 13:
        paintCalibration(painter);
        break;
    case 12:
        paintInvyCheck(painter);
        break;
    default:
        break;
    }
    painter->restore();
}

void paintBackground::selectFont(QPainter *painter, int pointSize)
{
    m_font = painter->font();
    m_font.setPointSize(pointSize);
    m_font.setWeight(63);
    painter->setFont(m_font);
}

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
    const double H = parameter::instance()->screenH();
    const double W = parameter::instance()->screenW();
    const double r = TargetGeometry::radius(H);

    painter->setPen(m_targetPen);
    // The circle hangs below the target centre.
    ellipse(painter, QRect(pix(m_x0 - r), pix(m_y0), pix(2 * r), pix(2 * r)));

    // An element that was never given a centre mark has no band.
    if (!m_centreMarkSet)
        return;
    painter->setBrush(QColor(0, 0, 255, 128));
    rect(painter, QRect(pix(m_cx - W / 2), pix(m_cy - H / 6), pix(W), pix(H / 3)));
}

void paintBackground::paintCalibration(QPainter *painter)
{
    const double H = parameter::instance()->screenH();
    const double W = parameter::instance()->screenW();
    const double r = TargetGeometry::radius(H);
    const double x0 = m_x0;
    const double y0 = m_y0;

    // Frame around the grid, filled faintly.
    painter->setPen(m_linePen);
    const QPoint a(pix(x0), pix(y0));
    const QPoint b(pix(W - x0), pix(y0));
    const QPoint c(pix(W - x0), pix(H - y0));
    const QPoint d(pix(x0), pix(H - y0));
    line(painter, a, b);
    line(painter, b, c);
    line(painter, c, d);
    line(painter, d, a);
    painter->setBrush(QColor(51, 102, 102, 10));
    rect(painter, QRect(pix(x0), pix(y0), pix(W - 2 * x0), pix(H - 2 * y0)));

    selectFont(painter, 30);
    if (m_run.openingTextShown())
        text(painter, QPoint(pix(5 * W / 13), pix(4 * W / 30)),
                          QStringLiteral("Please touch 'any place' to initial..."));

    if (m_run.resultTableShown())
        drawTable(painter);
    m_run.beginFrame();

    painter->setPen(m_targetPen);
    const int eventType = TouchStore::instance()->lastEventType();
    const QList<QTouchEvent::TouchPoint> points = TouchStore::instance()->points();
    for (const QTouchEvent::TouchPoint &tp : points) {
        const double x = tp.pos().x();
        const double y = tp.pos().y();

        if (m_run.retryHit(x, y, W, H)) {
            instance()->setCalibrationDone(false);
            instance()->setOutlierText(QString());
            instance()->setExitRefused(false);
            m_calibrationDone = 0;
            m_run.restart(parameter::instance()->targetCount());
        } else if (m_run.resultTableShown()) {
            // A row of the table lights its target again.
            const int row = tableRowAt(x, y, W, m_table.rows);
            if (row >= 0 && m_run.takeTableTouch(x, y, eventType) && m_run.startRetake(row + 1)) {
                instance()->setCalibrationDone(false);
                instance()->setExitRefused(false);
                std::printf("point %d: touch its target again\n", row + 1);
                std::fflush(stdout);
            }
        }

        const SamplingRun::Step step = m_run.advance(x, y, eventType, W, H);
        if (step.replace) {
            QString why;
            if (!PointFiles::replacePair(step.replace, step.pair, &why))
                qWarning().noquote() << "point" << step.replace << "not replaced:" << why;
            else
                std::printf("point %d taken again\n", step.replace);
            std::fflush(stdout);
        }
        if (step.openFiles) {
            m_files.openForWriting();
            ellipse(painter, QRect(pix(W / 2 - r), pix(H / 2 - r), pix(2 * r), pix(2 * r)));
        }
        if (step.writePair)
            m_files.appendPair(step.pair);
        if (step.finish) {
            m_files.close();
            instance()->setCalibrationDone(true);
        }

        if (m_run.showsTarget())
            drawTarget(painter, x, y);
    }

    selectFont(painter, 120);
    if (m_run.largeNumberShown())
        text(painter, QPoint(pix(6 * W / 13), pix(6 * W / 30)), QString::number(m_run.remaining()));

    if (!m_notice.isEmpty())
        drawNotice(painter);
}

int paintBackground::tableRowAt(double x, double y, double W, int rows)
{
    if (!(4 * W / 12 <= x && x <= 3 * W / 4 - 60))
        return -1;
    for (int i = 0; i < rows && i < 9; ++i) {
        if ((i + 2.2) * W / 30 <= y && y < (i + 3.2) * W / 30)
            return i;
    }
    return -1;
}

void paintBackground::updateErrors()
{
    std::vector<calreport::PointPair> pairs;
    for (int i = 0; i < m_table.rows; ++i) {
        calreport::PointPair p;
        p.targetX = m_table.values[0][i];
        p.targetY = m_table.values[1][i];
        p.touchX = m_table.values[2][i];
        p.touchY = m_table.values[3][i];
        pairs.push_back(p);
    }
    const parameter *p = parameter::instance();
    // The table is drawn on every frame; the fits only when it changed.
    const std::vector<double> key = {p->screenW(), p->screenH(), p->outlierPx()};
    bool same = key == m_errorsKey && pairs.size() == m_errorsPairs.size();
    for (std::size_t i = 0; same && i < pairs.size(); ++i)
        same = pairs[i].targetX == m_errorsPairs[i].targetX && pairs[i].targetY == m_errorsPairs[i].targetY
            && pairs[i].touchX == m_errorsPairs[i].touchX && pairs[i].touchY == m_errorsPairs[i].touchY;
    if (!same) {
        m_errors = calreport::leaveOneOutErrors(pairs, p->screenW(), p->screenH(), p->outlierPx());
        m_errorsPairs = pairs;
        m_errorsKey = key;
    }
    instance()->setOutlierText(QString::fromStdString(calreport::outlierLine(m_errors)));
}

void paintBackground::drawTable(QPainter *painter)
{
    const double W = parameter::instance()->screenW();
    text(painter, QPoint(pix(4 * W / 12), pix(2 * W / 30)), QStringLiteral("Please touch BUTTON to 'EXIT' or 'RETRY'"));
    PointFiles::readBack(m_table);
    updateErrors();
    const QPen pen = painter->pen();
    const QPen red(QColor(Qt::red));
    for (int i = 0; i < m_table.rows; ++i) {
        selectFont(painter, 15);
        m_text = QStringLiteral("Point[") + QString::number(i + 1) + QStringLiteral("] : target(")
            + num(m_table.values[0][i]) + QStringLiteral(" , ") + num(m_table.values[1][i])
            + QStringLiteral(")  Touch(") + num(m_table.values[2][i]) + QStringLiteral(" , ")
            + num(m_table.values[3][i]) + QStringLiteral(")");
        const double err = i < int(m_errors.errorPx.size()) ? m_errors.errorPx[std::size_t(i)] : std::nan("");
        m_text += std::isnan(err) ? QStringLiteral("  error ? px")
                                  : QStringLiteral("  error ") + QString::number(err, 'f', 1) + QStringLiteral(" px");
        const bool off = std::find(m_errors.outliers.begin(), m_errors.outliers.end(), i) != m_errors.outliers.end();
        painter->setPen(off ? red : pen);
        text(painter, QPoint(pix(4 * W / 12), pix((i + 3) * W / 30)), m_text);
    }
    const QString &line = instance()->outlierText();
    if (!line.isEmpty()) {
        painter->setPen(red);
        double y = (m_table.rows + 3.5) * W / 30;
        if (instance()->exitRefused()) {
            text(painter, QPoint(pix(4 * W / 12), pix(y)), QStringLiteral("EXIT sent nothing: a point is off."));
            y += 0.8 * W / 30;
        }
        text(painter, QPoint(pix(4 * W / 12), pix(y)), line);
    }
    painter->setPen(pen);
}

void paintBackground::drawTarget(QPainter *painter, double touchX, double touchY)
{
    const double H = parameter::instance()->screenH();
    const double W = parameter::instance()->screenW();
    const double r = TargetGeometry::radius(H);
    const int n = m_run.currentTarget();

    const TargetGeometry::Spot spot = TargetGeometry::target(n, m_x0, m_y0, W, H);
    const float tx = static_cast<float>(spot.x);
    const float ty = static_cast<float>(spot.y);
    const bool highlighted = m_run.highlighted(n);

    // Otherwise the pen stays as it is: the target pen for the first point.
    if (highlighted)
        painter->setPen(m_highlightPen);
    m_run.setTargetPosition(tx, ty);
    ellipse(painter, QRect(pix(tx - r), pix(ty - r), pix(2 * r), pix(2 * r)));

    painter->setPen(m_linePen);
    line(painter, QPoint(pix(tx - r), pix(ty)), QPoint(pix(tx + r), pix(ty)));
    line(painter, QPoint(pix(tx), pix(ty - r)), QPoint(pix(tx), pix(ty + r)));

    selectFont(painter, 20);
    const TargetGeometry::Caption caption = TargetGeometry::caption(n, tx, ty, r);
    const int left = pix(caption.left);
    text(painter, QPoint(left, pix(caption.baselines[0])), QStringLiteral("Touch 'red' circle center"));
    m_text = QStringLiteral("Touch : ") + num(touchX) + QStringLiteral(" , ") + num(touchY);
    text(painter, QPoint(left, pix(caption.baselines[1])), m_text);
    m_text = QStringLiteral("Target : ") + num(tx) + QStringLiteral(" , ") + num(ty);
    text(painter, QPoint(left, pix(caption.baselines[2])), m_text);
}

void paintBackground::drawNotice(QPainter *painter)
{
    const double H = parameter::instance()->screenH();
    const double W = parameter::instance()->screenW();
    const double r = TargetGeometry::radius(H);
    const double room = W - 2 * r;

    // The largest size up to 20 points at which the line fits the screen;
    // measured once per screen width.
    if (m_noticeWidth != room) {
        m_noticeWidth = room;
        QFont f = painter->font();
        f.setWeight(63);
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

bool paintBackground::check(CheckRegion::Check which, bool traced, bool &result)
{
    result = false;
    const double H = parameter::instance()->screenH();
    const double W = parameter::instance()->screenW();
    m_region = CheckRegion::forCheck(which, W, H);
    qCDebug(lcOrientation) << "REGIONS_XMIN:" << m_region.xmin;
    qCDebug(lcOrientation) << "REGIONS_YMIN:" << m_region.ymin;
    qCDebug(lcOrientation) << "REGIONS_XMAX:" << m_region.xmax;
    qCDebug(lcOrientation) << "REGIONS_YMAX:" << m_region.ymax;

    const QList<QTouchEvent::TouchPoint> points = TouchStore::instance()->points();
    for (const QTouchEvent::TouchPoint &tp : points) {
        const double x = tp.pos().x();
        const double y = tp.pos().y();
        if (traced) {
            qCDebug(lcOrientation) << "TPX POS:" << x;
            qCDebug(lcOrientation) << "TPY POS:" << y;
        }
        if (m_region.contains(x, y))
            result = true;
    }
    return result;
}

bool paintBackground::getSwap(QPainter *, QPaintEvent *)
{
    return check(CheckRegion::Swap, true, m_swapResult);
}

bool paintBackground::getInvx(QPainter *, QPaintEvent *)
{
    return check(CheckRegion::Invx, true, m_invxResult);
}

bool paintBackground::getInvy(QPainter *, QPaintEvent *)
{
    return check(CheckRegion::Invy, false, m_invyResult);
}
