/*
 * Paints one frame of the verification from the run's state, without changing the run. While
 * crosses remain, it draws the current one with its title and, after a stray, a request to touch
 * again. Afterwards texts() turns the result into strings, summaryLayout() measures them and
 * places them around the buttons, and paint() draws each at its place and scale. The point sizes
 * in summaryLayout() and paint() must agree, or the texts will not fit the places computed for
 * them.
 */
#include "tapfit_screens/VerificationScreen.h"

#include "tapfit_base/TargetRing.h"
#include "tapfit_screens/ButtonLayout.h"
#include "tapfit_screens/ScreenLayout.h"
#include "tapfit_screens/TextInk.h"
#include "tapfit_screens/VerificationRun.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPalette>
#include <qdrawutil.h>

namespace {

int pix(double v)
{
    // The fraction is dropped toward zero: 99.9 becomes 99 and -0.5 becomes 0.
    return static_cast<int>(v);
}

void font(QPainter *painter, int pointSize, double scale = 1)
{
    // The size is set anew from pointSize each time, so repeated calls on one painter do not
    // multiply the scale.
    painter->setFont(TextInk::font(painter->font(), pointSize, scale));
}

void draw(QPainter *painter, const ScreenLayout::Placed &p, int pointSize, const QString &text)
{
    // The layout's scale has to go into the font, or a shrunken text would be drawn at full size
    // and outgrow its place. The position is the start of the baseline.
    font(painter, pointSize, p.scale);
    painter->drawText(QPoint(pix(p.x), pix(p.y)), text);
}

QString num(double v)
{
    // Six significant digits without trailing zeros: 1344 stays 1344 and 123.4567 becomes 123.457.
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

QString crossesTitle(int current)
{
    return QStringLiteral("Touch the centre of the cross (%1 of %2)").arg(current + 1).arg(VerificationRun::kChecks);
}

Texts texts(const VerificationRun &run)
{
    Texts t;
    const calreport::Verification &v = run.result();
    t.title = QStringLiteral("Verification of the new calibration");
    for (int i = 0; i < int(v.checks.size()); ++i) {
        const calreport::VerificationCheck &c = v.checks[std::size_t(i)];
        // Each arg() call fills the lowest numbered places still open, so the calls must follow
        // the order of the numbers.
        QString row = QStringLiteral("Check[%1] : cross(%2 , %3)  Touch(%4 , %5)  error %6 px")
                          .arg(i + 1)
                          .arg(num(c.crossX), num(c.crossY), num(c.touchX), num(c.touchY))
                          .arg(QString::number(c.errorPx, 'f', 1));
        // Millimetres appear only when the scale is known: 12 px at 0.25 mm per px adds (3.0 mm).
        if (v.mmPerPx > 0)
            row += QStringLiteral(" (%1 mm)").arg(QString::number(c.errorPx * v.mmPerPx, 'f', 1));
        t.rows << row;
    }
    t.verdict = QString::fromStdString(calreport::verdictLine(v));
    if (v.mmPerPx > 0)
        t.verdict += QStringLiteral("  (worst %1 mm)").arg(QString::number(v.worstPx * v.mmPerPx, 'f', 1));
    // The order of the notes matters: paint() keeps the first in the verdict's colour and turns
    // black from the second, the RESTORE line.
    if (!v.pass) {
        t.notes << QString::fromStdString(calreport::failureLine(v));
        if (run.restoreShown())
            t.notes << QStringLiteral("RESTORE puts back ") + QString::fromStdString(run.restoreOffered());
    }
    t.restore = run.restoreShown();
    return t;
}

std::vector<ScreenLayout::Box> buttons(const Texts &t, double W, double H)
{
    // This list must match the squares paint() draws, or the layout would put text under a button
    // it does not know of.
    std::vector<ScreenLayout::Box> b = ButtonLayout::boxes(W, H);
    if (t.restore)
        b.push_back(ButtonLayout::box(ButtonLayout::restoreCentre(W, H)));
    return b;
}

ScreenLayout::SummaryLayout summaryLayout(const QFont &base, const Texts &t, double W, double H)
{
    ScreenLayout::SummaryInput in;
    in.W = W;
    in.H = H;
    in.title = TextInk::measure(base, 30, t.title);
    // Rows and notes go in by index, and paint() reads their places back by the same index.
    for (const QString &r : t.rows)
        in.rows.push_back(TextInk::measure(base, 15, r));
    in.verdict = TextInk::measure(base, 20, t.verdict);
    for (const QString &n : t.notes)
        in.notes.push_back(TextInk::measure(base, 15, n));
    in.buttons = buttons(t, W, H);
    return ScreenLayout::summary(in);
}

// The buttons drawn match the squares buttonAt() tests when W and H are the run's screen size
// divided by its pixel ratio. The crosses are fractions of the screen, so they scale with it.
void paint(QPainter *painter, const VerificationRun &run, double W, double H)
{
    // Both ways out must call restore(), so that the font and pen set here do not carry over to
    // later drawing.
    painter->save();
    const double r = TargetRing::radius(H);
    if (!run.done()) {
        double x = 0, y = 0;
        // take() gets its cross from the same function, so the cross shown is the one the touch is
        // measured against.
        VerificationRun::crossAt(run.current(), W, H, x, y);
        painter->setPen(QPen(QBrush(Qt::red), 3));
        painter->drawLine(QPoint(pix(x - 2 * r), pix(y)), QPoint(pix(x + 2 * r), pix(y)));
        painter->drawLine(QPoint(pix(x), pix(y - 2 * r)), QPoint(pix(x), pix(y + 2 * r)));
        painter->setPen(Qt::black);
        const QString title = crossesTitle(run.current());
        const ScreenLayout::Placed titlePlace =
            ScreenLayout::crossesTitle(W, H, TextInk::measure(painter->font(), 30, title));
        draw(painter, titlePlace, 30, title);
        // A distance of 0 means no stray is waiting; a touch that is kept sets it back to 0.
        if (run.strayDistance() > 0) {
            // Asked again under the title, in the title's scale.
            painter->setPen(Qt::red);
            font(painter, 20, titlePlace.scale);
            // At W = 1920 the line lies 64 below the title's box, or 32 when the title is drawn at
            // half scale.
            painter->drawText(QPoint(pix(titlePlace.x), pix(titlePlace.box.bottom + W / 30 * titlePlace.scale)),
                              QStringLiteral("That touch landed %1 px from the cross: touch the cross again")
                                  .arg(QString::number(run.strayDistance(), 'f', 0)));
        }
        painter->restore();
        return;
    }

    const calreport::Verification &v = run.result();
    const Texts t = texts(run);
    const ScreenLayout::SummaryLayout l = summaryLayout(painter->font(), t, W, H);
    painter->setPen(Qt::black);
    draw(painter, l.title, 30, t.title);
    for (int i = 0; i < t.rows.size(); ++i) {
        const calreport::VerificationCheck &c = v.checks[std::size_t(i)];
        // An error exactly at the limit stays black; only a larger one turns the row red.
        painter->setPen(c.errorPx > v.limitPx ? QColor(Qt::red) : QColor(Qt::black));
        draw(painter, l.rows[std::size_t(i)], 15, t.rows.at(i));
    }
    painter->setPen(v.pass ? QColor(0, 128, 0) : QColor(Qt::red));
    // Below the buttons: the verdict, what failed, what RESTORE puts back.
    draw(painter, l.verdict, 20, t.verdict);
    for (int k = 0; k < t.notes.size(); ++k) {
        // Notes exist only after a failure, so the first is still drawn in the verdict's red.
        if (k == 1)
            painter->setPen(Qt::black);
        draw(painter, l.notes[std::size_t(k)], 15, t.notes.at(k));
    }

    button(painter, ButtonLayout::exitCentre(W, H), QColor(128, 128, 0, 160), QStringLiteral("DONE"));
    button(painter, ButtonLayout::retryCentre(W, H), QColor(0, 128, 128, 160), QStringLiteral("RETRY"));
    if (run.restoreShown())
        button(painter, ButtonLayout::restoreCentre(W, H), QColor(160, 96, 0, 160), QStringLiteral("RESTORE"),
               12); // seven letters: the size of the others would not fit the square
    painter->restore();
}

} // namespace VerificationScreen
