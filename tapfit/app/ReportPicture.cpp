/*
 * Paints the calibration report as a picture and stores it as a PNG. write() reads the points from
 * the exchange files, adds the display lines, time and controller, computes the leave-one-out
 * errors and passes them to draw(). There the arrows and crosses are painted first and reported to
 * the label placer, while the labels wait in a list; they are placed once no further arrow or
 * cross can come. The caller's optional layout receives the final positions.
 */
#include "tapfit_app/ReportPicture.h"

#include "CalibrationPlace.h"
#include "tapfit_app/ControllerIdentity.h"
#include "tapfit_app/LabelPlacer.h"
#include "tapfit_base/SafeFile.h"

#include <QBuffer>
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

namespace ReportPicture {

namespace {

// The picture's longer side; the screen is scaled to fit with a margin.
constexpr int kLongSide = 1200;
constexpr int kMargin = 40;
// The title line (date and controller) lies in the top margin, above this.
constexpr int kTitleBottom = 30;

// An arrow as drawn: its shaft and the two strokes of its head at `to`.
std::vector<QLineF> arrowLines(const QPointF &from, const QPointF &to)
{
    std::vector<QLineF> lines{QLineF(from, to)};
    // A shaft under one pixel has no usable direction, so it gets no head.
    if (QLineF(to, from).length() < 1)
        return lines;
    // The angle points from the tip back to the tail, so the strokes lean backwards: an arrow from
    // (0, 0) to (10, 0) gets strokes ending near (1.7, -3.5) and (1.7, 3.5).
    const double a = std::atan2(from.y() - to.y(), from.x() - to.x());
    const double head = 9;
    lines.emplace_back(to, to + QPointF(head * std::cos(a + 0.4), head * std::sin(a + 0.4)));
    lines.emplace_back(to, to + QPointF(head * std::cos(a - 0.4), head * std::sin(a - 0.4)));
    return lines;
}

// A label held back until the lines are known; anchor is the point it belongs to.
struct PendingLabel
{
    QPointF anchor;
    QString text;
    QColor colour;
};

} // namespace

QImage draw(const calreport::ReportInput &in, const calreport::PointErrors &errors,
            const calreport::Verification *v, PictureLayout *layout)
{
    const double W = in.screenW > 0 ? in.screenW : 1920;
    const double H = in.screenH > 0 ? in.screenH : 1080;
    // The longer side fills 1120 of the 1200 pixels: a 2240 x 1400 screen gets scale 0.5 and a
    // picture 1200 wide and 840 high without display lines. The fallback to 1920 x 1080 for a
    // missing size also keeps this from dividing by zero.
    const double scale = (kLongSide - 2 * kMargin) / std::max(W, H);
    const int iw = int(W * scale) + 2 * kMargin;
    // One row more per line about the monitor, its mapping and the flags.
    const int extra = 20 * int(in.display.size());
    const int ih = int(H * scale) + 2 * kMargin + 60 + extra;
    QImage img(iw, ih, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const auto at = [&](double x, double y) { return QPointF(kMargin + x * scale, kMargin + y * scale); };

    const QRectF frame(at(0, 0), at(W, H));
    p.setPen(QPen(Qt::black, 2));
    p.drawRect(frame);
    QFont f = p.font();

    // Labels go between the title and the legend, clear of every line.
    LabelPlacer placer(QRectF(2, kTitleBottom, iw - 4, frame.bottom() + kMargin - kTitleBottom));
    for (const QLineF &edge : {QLineF(frame.topLeft(), frame.topRight()), QLineF(frame.topRight(), frame.bottomRight()),
                               QLineF(frame.bottomRight(), frame.bottomLeft()),
                               QLineF(frame.bottomLeft(), frame.topLeft())})
        placer.avoidLine(edge);
    std::vector<QLineF> drawnLines;
    // Painting and avoiding go together here; an arrow drawn past this helper would be unknown to
    // the placer, and a label could land on it.
    const auto drawArrow = [&](const QPointF &from, const QPointF &to) {
        for (const QLineF &l : arrowLines(from, to)) {
            p.drawLine(l);
            placer.avoidLine(l);
            drawnLines.push_back(l);
        }
    };
    std::vector<PendingLabel> labels;

    for (std::size_t k = 0; k < in.pairs.size(); ++k) {
        const calreport::PointPair &pp = in.pairs[k];
        const QPointF target = at(pp.targetX, pp.targetY);
        // The error list may be shorter than the pairs; such a point gets NaN, shown as a question
        // mark instead of a number.
        const double err = k < errors.errorPx.size() ? errors.errorPx[k] : std::nan("");
        const bool off = std::find(errors.outliers.begin(), errors.outliers.end(), int(k)) != errors.outliers.end();
        p.setPen(QPen(QColor(0, 140, 0), 2));
        p.drawEllipse(target, 8, 8);
        p.drawLine(target - QPointF(12, 0), target + QPointF(12, 0));
        p.drawLine(target - QPointF(0, 12), target + QPointF(0, 12));
        placer.avoidRect(QRectF(target - QPointF(12, 12), QSizeF(24, 24)));
        // From the raw touch to where it belongs.
        p.setPen(QPen(QColor(90, 90, 90), 1.5));
        drawArrow(at(pp.touchX, pp.touchY), target);
        const bool near = std::find(errors.near.begin(), errors.near.end(), int(k)) != errors.near.end();
        // Being an outlier wins over being near: red before orange, black for the rest.
        const QColor colour = off ? QColor(Qt::red) : near ? QColor(200, 120, 0) : QColor(Qt::black);
        const QString text = std::isnan(err) ? QStringLiteral("%1: leave-one-out ?").arg(k + 1)
                                             : QStringLiteral("%1: leave-one-out %2 px").arg(k + 1).arg(err, 0, 'f', 1);
        labels.push_back({target, text, colour});
    }

    if (v) {
        for (std::size_t k = 0; k < v->checks.size(); ++k) {
            const calreport::VerificationCheck &c = v->checks[k];
            const QPointF cross = at(c.crossX, c.crossY);
            p.setPen(QPen(QColor(0, 0, 200), 2));
            p.drawLine(cross - QPointF(10, 10), cross + QPointF(10, 10));
            p.drawLine(cross - QPointF(10, -10), cross + QPointF(10, -10));
            placer.avoidRect(QRectF(cross - QPointF(10, 10), QSizeF(20, 20)));
            // The error is multiplied, so the tip is not the place touched: 3 px at scale 0.5 is
            // drawn 1.5 times kVerifyMagnification long. The cross itself keeps its true place.
            const QPointF tip = cross + QPointF((c.touchX - c.crossX) * kVerifyMagnification * scale,
                                                (c.touchY - c.crossY) * kVerifyMagnification * scale);
            const QColor colour = c.errorPx > v->limitPx ? QColor(Qt::red) : QColor(0, 0, 200);
            p.setPen(QPen(colour, 2));
            drawArrow(cross, tip);
            labels.push_back({cross, QStringLiteral("check %1: %2 px").arg(k + 1).arg(c.errorPx, 0, 'f', 2), colour});
        }
    }

    // Every line is known: each label takes the nearest spot none crosses.
    f.setPixelSize(13);
    p.setFont(f);
    const QFontMetricsF metrics(f);
    for (const PendingLabel &l : labels) {
        const QSizeF size(metrics.horizontalAdvance(l.text) + 4, metrics.height() + 2);
        const QRectF box = placer.place(l.anchor, size);
        p.setPen(l.colour);
        p.drawText(box, Qt::AlignCenter, l.text);
        if (layout)
            layout->labels.push_back(box);
    }

    p.setPen(Qt::black);
    f.setPixelSize(15);
    p.setFont(f);
    // When and on which controller, above the frame.
    const QString title = QStringLiteral("Calibration of %1, controller %2")
                              .arg(QString::fromStdString(in.time.empty() ? std::string("(time unknown)") : in.time),
                                   QString::fromStdString(in.controller.empty() ? std::string("unknown") : in.controller)
                                       .simplified());
    const QRectF titleBox(kMargin, 4, iw - 2 * kMargin, kTitleBottom - 6);
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, title);
    QString legend = QStringLiteral("%1 x %2 screen. Green: targets, grey arrows: touch before calibration -> target, "
                                    "labels: leave-one-out error.")
                         .arg(W)
                         .arg(H);
    // Text rows are measured from the lower edge, and extra lifts the first two above the display
    // lines. For the 2240 x 1400 screen with two such lines, ih is 880: legend at 798,
    // verification at 819, display lines at 840 and 860.
    p.drawText(QPointF(kMargin, ih - 42 - extra), legend);
    for (std::size_t k = 0; k < in.display.size(); ++k)
        p.drawText(QPointF(kMargin, ih - extra + 20 * double(k)), QString::fromStdString(in.display[k]));
    if (v)
        p.drawText(QPointF(kMargin, ih - 21 - extra),
                   QStringLiteral("Blue crosses: verification, error vectors x%1. %2")
                       .arg(kVerifyMagnification)
                       .arg(QString::fromStdString(calreport::verdictLine(*v))));
    // Painting ends before img is returned, as copying a QImage under an active painter makes a
    // deep copy.
    p.end();
    if (layout) {
        layout->frame = frame;
        layout->title = titleBox;
        layout->titleText = title;
        layout->lines = drawnLines;
    }
    return img;
}

bool write(const QString &dir, const calreport::Verification *v, double outlierPx, QString *error)
{
    calreport::ReportInput in;
    std::string why;
    if (!calreport::readExchangePoints(dir.toStdString(), in, &why)) {
        if (error)
            *error = QString::fromStdString(why);
        return false;
    }
    for (const QString &line : CalibrationPlace::lines())
        in.display.push_back(line.simplified().toStdString());
    // The time is that of the drawing, not one read from the points.
    in.time = calreport::timeText(std::time(nullptr));
    in.controller = controllerIdentityText();
    const calreport::PointErrors errors = calreport::leaveOneOutErrors(in.pairs, in.screenW, in.screenH, outlierPx);
    const QImage img = draw(in, errors, v);
    // Encoded in memory first: a failed read or encoding returns before the output file is
    // touched.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!img.save(&buffer, "PNG")) {
        if (error)
            *error = QStringLiteral("the picture could not be encoded");
        return false;
    }
    return safefile::replace(QDir(dir).filePath(QStringLiteral("output/report.png")), png, error);
}

} // namespace ReportPicture
