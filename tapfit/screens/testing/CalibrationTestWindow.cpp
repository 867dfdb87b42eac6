/*
 * Shows one calibration screen at a time and does most of its work while repainting. Touch events
 * go into the shared TouchStore and ask for a repaint; the paint then draws the screen and the
 * trace, rewrites the screen size file, tests the touches against EXIT and, in modes 10 to 12,
 * writes an orientation result. A touch therefore has no effect on EXIT or the checks until the
 * next paint.
 */
#include "CalibrationTestWindow.h"

#include "ButtonLayout.h"
#include "OrientationLog.h"
#include "TestMgr.h"
#include "TouchStore.h"
#include "paintBackground.h"
#include "parameter.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTextStream>
#include <QTimer>
#include <QTouchEvent>

CalibrationTestWindow::CalibrationTestWindow(bool repaintTimer, QWidget *parent)
    : QMainWindow(parent)
{
    // Qt delivers touch events to a widget only with this attribute set.
    setAttribute(Qt::WA_AcceptTouchEvents);
    // The screen fills the whole window white on every repaint: skip Qt's
    // own background fill, one full-screen pass less per frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &CalibrationTestWindow::updateWindow);
    if (repaintTimer)
        m_timer->start(10);
}

void CalibrationTestWindow::setMode(int mode)
{
    m_mode = mode;
    m_holder.reset(mode);
    TestMgr::instance()->setMode(mode);
    OrientationLog::select(mode);
}

bool CalibrationTestWindow::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            // The touches are dropped before the signal goes out, so a directly connected slot
            // runs after the clearing. The key event still goes on to QMainWindow.
            TouchStore::instance()->clearPoints();
            emit backMenu();
        }
        return QMainWindow::event(event);
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        TouchStore::instance()->handleTouchEvent(static_cast<QTouchEvent *>(event));
        update();
        return true;
    default:
        return QMainWindow::event(event);
    }
}

void CalibrationTestWindow::paintEvent(QPaintEvent *event)
{
    ++m_paintCount;
    const double H = parameter::instance()->screenH();
    const double W = parameter::instance()->screenW();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_holder.paint(&painter, event);
    m_trace.paint(&painter, event);
    // Drawing ends here; the orientation checks below still take the painter's address but do not
    // draw with it.
    painter.end();

    m_screenFile.setFileName(QStringLiteral("pattern/OSscreen_DEF.txt"));
    if (m_screenFile.open(QIODevice::WriteOnly | QIODevice::Text)) {
        QTextStream out(&m_screenFile);
        out << QString::number(W, 'g', 6) << " " << QString::number(H, 'g', 6) << Qt::endl;
        out.flush();
        m_screenFile.close();
    }

    TouchStore *store = TouchStore::instance();
    if (store->lastEventType() == 0)
        return;

    // The loop walks its own list, since clearPoints and the slots of autoUpdate may change the
    // store meanwhile.
    const QList<QTouchEvent::TouchPoint> points = store->points();
    for (const QTouchEvent::TouchPoint &tp : points) {
        if (paintBackground::instance()->calibrationDone()
            && ButtonLayout::hit(ButtonLayout::exitCentre(W, H), tp.pos().x(), tp.pos().y())) {
            store->clearPoints();
            emit autoUpdate();
        }
    }

    paintBackground *shared = paintBackground::instance();
    switch (m_mode) {
    case 10:
        OrientationLog::write(QStringLiteral("swap=") + QString::number(shared->getSwap(&painter, event) ? 1 : 0));
        break;
    case 11:
        OrientationLog::write(QStringLiteral("invx=") + QString::number(shared->getInvx(&painter, event) ? 1 : 0));
        break;
    case 12:
        OrientationLog::write(QStringLiteral("invy=") + QString::number(shared->getInvy(&painter, event) ? 1 : 0));
        break;
    default:
        break;
    }
}
