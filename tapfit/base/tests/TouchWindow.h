// A test window that feeds the touch store the way the calibration window
// does: touch begin, update and end only.
#pragma once

#include "tapfit_base/TouchStore.h"

#include <QEvent>
#include <QTouchEvent>
#include <QWidget>

class TouchWindow : public QWidget
{
public:
    explicit TouchWindow(int width = 640, int height = 480)
    {
        setAttribute(Qt::WA_AcceptTouchEvents);
        resize(width, height);
    }

protected:
    bool event(QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            TouchStore::instance()->handleTouchEvent(static_cast<QTouchEvent *>(e));
            return true;
        default:
            return QWidget::event(e);
        }
    }
};
