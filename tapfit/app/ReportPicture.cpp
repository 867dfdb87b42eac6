#include "ReportPicture.h"

#include "CalibrationPlace.h"
#include "SafeFile.h"

#include <QBuffer>
#include <QDir>
#include <QFont>
#include <QPainter>
#include <QtMath>

#include <cmath>

namespace ReportPicture {

namespace {

// The picture's longer side; the screen is scaled to fit with a margin.
constexpr int kLongSide = 1200;
constexpr int kMargin = 40;

void arrow(QPainter &p, const QPointF &from, const QPointF &to)
{
    p.drawLine(from, to);
    const QLineF l(to, from);
    if (l.length() < 1)
        return;
    const double a = std::atan2(from.y() - to.y(), from.x() - to.x());
    const double head = 9;
    p.drawLine(to, to + QPointF(head * std::cos(a + 0.4), head * std::sin(a + 0.4)));
    p.drawLine(to, to + QPointF(head * std::cos(a - 0.4), head * std::sin(a - 0.4)));
}

} // namespace

QImage draw(const calreport::ReportInput &in, const calreport::PointErrors &errors,
            const calreport::Verification *v)
{
    const double W = in.screenW > 0 ? in.screenW : 1920;
    const double H = in.screenH > 0 ? in.screenH : 1080;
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

    p.setPen(QPen(Qt::black, 2));
    p.drawRect(QRectF(at(0, 0), at(W, H)));
    QFont f = p.font();
    f.setPixelSize(13);
    p.setFont(f);

    for (std::size_t k = 0; k < in.pairs.size(); ++k) {
        const calreport::PointPair &pp = in.pairs[k];
        const QPointF target = at(pp.targetX, pp.targetY);
        const double err = k < errors.errorPx.size() ? errors.errorPx[k] : std::nan("");
        const bool off = std::find(errors.outliers.begin(), errors.outliers.end(), int(k)) != errors.outliers.end();
        p.setPen(QPen(QColor(0, 140, 0), 2));
        p.drawEllipse(target, 8, 8);
        p.drawLine(target - QPointF(12, 0), target + QPointF(12, 0));
        p.drawLine(target - QPointF(0, 12), target + QPointF(0, 12));
        // From the raw touch to where it belongs.
        p.setPen(QPen(QColor(90, 90, 90), 1.5));
        arrow(p, at(pp.touchX, pp.touchY), target);
        const bool near = std::find(errors.near.begin(), errors.near.end(), int(k)) != errors.near.end();
        p.setPen(off ? QColor(Qt::red) : near ? QColor(200, 120, 0) : QColor(Qt::black));
        const QString label = std::isnan(err) ? QStringLiteral("%1: error ?").arg(k + 1)
                                              : QStringLiteral("%1: error %2 px").arg(k + 1).arg(err, 0, 'f', 1);
        p.drawText(target + QPointF(12, -12), label);
    }

    if (v) {
        for (std::size_t k = 0; k < v->checks.size(); ++k) {
            const calreport::VerificationCheck &c = v->checks[k];
            const QPointF cross = at(c.crossX, c.crossY);
            p.setPen(QPen(QColor(0, 0, 200), 2));
            p.drawLine(cross - QPointF(10, 10), cross + QPointF(10, 10));
            p.drawLine(cross - QPointF(10, -10), cross + QPointF(10, -10));
            const QPointF tip = cross + QPointF((c.touchX - c.crossX) * kVerifyMagnification * scale,
                                                (c.touchY - c.crossY) * kVerifyMagnification * scale);
            p.setPen(QPen(c.errorPx > v->limitPx ? QColor(Qt::red) : QColor(0, 0, 200), 2));
            arrow(p, cross, tip);
            p.drawText(cross + QPointF(12, 22), QStringLiteral("check %1: %2 px").arg(k + 1).arg(c.errorPx, 0, 'f', 2));
        }
    }

    p.setPen(Qt::black);
    f.setPixelSize(15);
    p.setFont(f);
    QString legend = QStringLiteral("%1 x %2 screen. Green: targets, grey arrows: touch before calibration -> target, "
                                    "error: leave-one-out.")
                         .arg(W)
                         .arg(H);
    p.drawText(QPointF(kMargin, ih - 38 - extra), legend);
    for (std::size_t k = 0; k < in.display.size(); ++k)
        p.drawText(QPointF(kMargin, ih - extra + 20 * double(k)), QString::fromStdString(in.display[k]));
    if (v)
        p.drawText(QPointF(kMargin, ih - 16 - extra),
                   QStringLiteral("Blue crosses: verification, error vectors x%1. %2")
                       .arg(kVerifyMagnification)
                       .arg(QString::fromStdString(calreport::verdictLine(*v))));
    p.end();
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
    const calreport::PointErrors errors = calreport::leaveOneOutErrors(in.pairs, in.screenW, in.screenH, outlierPx);
    const QImage img = draw(in, errors, v);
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
