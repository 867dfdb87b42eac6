/*
 * Paints a whole screen in layers: the backdrop, then the EXIT and RETRY buttons if they are
 * shown, then the elements in list order. The backdrop's begin() and finish() bracket all other
 * drawing, and the elements borrow it while they paint. The deferred setting is shared by all
 * screens and is read anew at each paint.
 */
#include "tapfit_screens/PaintTest.h"

#include "tapfit_base/parameter.h"
#include "tapfit_screens/ButtonLayout.h"

#include <QColor>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QRect>
#include <qdrawutil.h>

namespace {
bool g_deferred = true;
} // namespace

void PaintTest::setDeferredBackdrop(bool on)
{
    g_deferred = on;
}

bool PaintTest::deferredBackdrop()
{
    return g_deferred;
}

PaintTest::PaintTest()
    : m_background(QColor(255, 255, 255, 255), Qt::SolidPattern)
{
}

void PaintTest::paint(QPainter *painter, QPaintEvent *event)
{
    // Painted in logical pixels.
    const double H = parameter::instance()->logicalH();
    const double W = parameter::instance()->logicalW();
    const double R = ButtonLayout::kHalfSize;

    m_backdrop.begin(painter, event->rect(), m_background.color(), g_deferred);

    if (m_buttons) {
        // The squares where the texts laid around them expect them.
        const int side = static_cast<int>(2 * R);
        const ScreenLayout::Box exit = ButtonLayout::box(ButtonLayout::exitCentre(W, H));
        const ScreenLayout::Box retry = ButtonLayout::box(ButtonLayout::retryCentre(W, H));
        const QRect exitSquare(static_cast<int>(exit.left), static_cast<int>(exit.top), side, side);
        const QRect retrySquare(static_cast<int>(retry.left), static_cast<int>(retry.top), side, side);
        // The reported area is two pixels larger than the button on each side.
        m_backdrop.touch(exitSquare.adjusted(-2, -2, 2, 2));
        m_backdrop.touch(retrySquare.adjusted(-2, -2, 2, 2));
        const QBrush exitFill(QColor(128, 128, 0, 160), Qt::SolidPattern);
        qDrawWinButton(painter, exitSquare, QPalette(), false, &exitFill);

        m_labelFont = painter->font();
        m_labelFont.setPointSize(15);
        m_labelFont.setWeight(63);
        painter->setFont(m_labelFont);
        // The point is the left end of the text's baseline, not its top corner. With W 800, H 480
        // and R 40, EXIT starts at 175, 250 and RETRY at 565, 250.
        m_backdrop.drawText(QPoint(static_cast<int>(W / 4 - 5 * R / 8), static_cast<int>(H / 2 + R / 4)),
                          QStringLiteral("EXIT"));

        const QBrush retryFill(QColor(0, 128, 128, 160), Qt::SolidPattern);
        qDrawWinButton(painter, retrySquare, QPalette(), false, &retryFill);
        m_backdrop.drawText(QPoint(static_cast<int>(3 * W / 4 - 7 * R / 8), static_cast<int>(H / 2 + R / 4)),
                          QStringLiteral("RETRY"));
    }

    // The backdrop is lent for one paint() call only; clearing it keeps an element from holding a
    // pointer to it between frames.
    for (IpaintTable *element : qAsConst(m_elements)) {
        element->setBackdrop(&m_backdrop);
        element->paint(painter, event);
        element->setBackdrop(nullptr);
    }
    m_backdrop.finish();
}
