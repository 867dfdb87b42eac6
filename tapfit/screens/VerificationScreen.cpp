#include "VerificationScreen.h"

#include "ButtonLayout.h"
#include "TargetRing.h"
#include "VerificationRun.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPalette>
#include <qdrawutil.h>

namespace {

int pix(double v)
{
    return static_cast<int>(v);
}

void font(QPainter *painter, int pointSize)
{
    QFont f = painter->font();
    f.setPointSize(pointSize);
    f.setWeight(63);
    painter->setFont(f);
}

QString num(double v)
{
    return QString::number(v, 'g', 6);
}

void button(QPainter *painter, ButtonLayout::Centre c, const QColor &fill, const QString &label, int pointSize = 15)
{
    const double R = ButtonLayout::kHalfSize;
    const QBrush brush(fill, Qt::SolidPattern);
    qDrawWinButton(painter, QRect(pix(c.x - R), pix(c.y - R), pix(2 * R), pix(2 * R)), QPalette(), false, &brush);
    font(painter, pointSize);
    painter->setPen(Qt::black);
    const QRect box(pix(c.x - R), pix(c.y - R), pix(2 * R), pix(2 * R));
    painter->drawText(box, Qt::AlignCenter, label);
}

} // namespace

namespace VerificationScreen {

void paint(QPainter *painter, const VerificationRun &run, double W, double H)
{
    painter->save();
    const double r = TargetRing::radius(H);
    if (!run.done()) {
        double x = 0, y = 0;
        VerificationRun::crossAt(run.current(), W, H, x, y);
        painter->setPen(QPen(QBrush(Qt::red), 3));
        painter->drawLine(QPoint(pix(x - 2 * r), pix(y)), QPoint(pix(x + 2 * r), pix(y)));
        painter->drawLine(QPoint(pix(x), pix(y - 2 * r)), QPoint(pix(x), pix(y + 2 * r)));
        painter->setPen(Qt::black);
        font(painter, 30);
        painter->drawText(QPoint(pix(4 * W / 12), pix(2 * W / 30)),
                          QStringLiteral("Touch the centre of the cross (%1 of %2)")
                              .arg(run.current() + 1)
                              .arg(VerificationRun::kChecks));
        if (run.strayDistance() > 0) {
            painter->setPen(Qt::red);
            font(painter, 20);
            painter->drawText(QPoint(pix(4 * W / 12), pix(3 * W / 30)),
                              QStringLiteral("That touch landed %1 px from the cross: touch the cross again")
                                  .arg(QString::number(run.strayDistance(), 'f', 0)));
        }
        painter->restore();
        return;
    }

    const calreport::Verification &v = run.result();
    painter->setPen(Qt::black);
    font(painter, 30);
    painter->drawText(QPoint(pix(4 * W / 12), pix(2 * W / 30)), QStringLiteral("Verification of the new calibration"));
    for (int i = 0; i < int(v.checks.size()); ++i) {
        const calreport::VerificationCheck &c = v.checks[std::size_t(i)];
        font(painter, 15);
        QString row = QStringLiteral("Check[%1] : cross(%2 , %3)  Touch(%4 , %5)  error %6 px")
                          .arg(i + 1)
                          .arg(num(c.crossX), num(c.crossY), num(c.touchX), num(c.touchY))
                          .arg(QString::number(c.errorPx, 'f', 1));
        if (v.mmPerPx > 0)
            row += QStringLiteral(" (%1 mm)").arg(QString::number(c.errorPx * v.mmPerPx, 'f', 1));
        painter->setPen(c.errorPx > v.limitPx ? QColor(Qt::red) : QColor(Qt::black));
        painter->drawText(QPoint(pix(4 * W / 12), pix((i + 3) * W / 30)), row);
    }
    font(painter, 20);
    painter->setPen(v.pass ? QColor(0, 128, 0) : QColor(Qt::red));
    QString verdict = QString::fromStdString(calreport::verdictLine(v));
    if (v.mmPerPx > 0)
        verdict += QStringLiteral("  (worst %1 mm)").arg(QString::number(v.worstPx * v.mmPerPx, 'f', 1));
    // Below the two buttons.
    painter->drawText(QPoint(pix(4 * W / 12), pix(H / 2 + ButtonLayout::kHalfSize + W / 30)), verdict);
    if (!v.pass) {
        font(painter, 15);
        painter->drawText(QPoint(pix(4 * W / 12), pix(H / 2 + ButtonLayout::kHalfSize + 2 * W / 30)),
                          QString::fromStdString(calreport::failureLine(v)));
        if (run.restoreShown()) {
            painter->setPen(Qt::black);
            painter->drawText(QPoint(pix(4 * W / 12), pix(H / 2 + ButtonLayout::kHalfSize + 3 * W / 30)),
                              QStringLiteral("RESTORE puts back ") + QString::fromStdString(run.restoreOffered()));
        }
    }

    button(painter, ButtonLayout::exitCentre(W, H), QColor(128, 128, 0, 160), QStringLiteral("DONE"));
    button(painter, ButtonLayout::retryCentre(W, H), QColor(0, 128, 128, 160), QStringLiteral("RETRY"));
    if (run.restoreShown())
        button(painter, ButtonLayout::restoreCentre(W, H), QColor(160, 96, 0, 160), QStringLiteral("RESTORE"),
               12); // seven letters: the size of the others would not fit the square
    painter->restore();
}

} // namespace VerificationScreen
