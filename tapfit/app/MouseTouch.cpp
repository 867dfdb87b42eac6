#include "MouseTouch.h"

#include <QMouseEvent>

namespace {

QTouchDevice *mouseDevice()
{
    // Lives until the process ends; never registered, so no other window
    // sees it as a touch screen.
    static QTouchDevice *device = [] {
        auto *d = new QTouchDevice;
        d->setType(QTouchDevice::TouchScreen);
        d->setCapabilities(QTouchDevice::Position | QTouchDevice::Area);
        return d;
    }();
    return device;
}

} // namespace

std::unique_ptr<QTouchEvent> MouseTouch::touchFor(const QMouseEvent &mouse)
{
    QEvent::Type type = QEvent::None;
    Qt::TouchPointState state = Qt::TouchPointStationary;
    switch (mouse.type()) {
    case QEvent::MouseButtonPress:
        if (mouse.button() == Qt::LeftButton) {
            type = QEvent::TouchBegin;
            state = Qt::TouchPointPressed;
        }
        break;
    case QEvent::MouseMove:
        if (mouse.buttons() & Qt::LeftButton) {
            type = QEvent::TouchUpdate;
            state = Qt::TouchPointMoved;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (mouse.button() == Qt::LeftButton) {
            type = QEvent::TouchEnd;
            state = Qt::TouchPointReleased;
        }
        break;
    default:
        break;
    }
    if (type == QEvent::None)
        return nullptr;

    // The window's position of the mouse keeps its fraction; the widget's
    // is rounded to a logical pixel. The calibration window is a window of
    // its own, so the two share their origin.
    const QPointF at = mouse.windowPos();
    QTouchEvent::TouchPoint point(kTouchId);
    point.setState(state);
    point.setPos(at);
    point.setScreenPos(mouse.screenPos());
    point.setPressure(1);
    // A fingertip of 4 x 4 pixels around the mouse, as Qt's stand-in has.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    point.setRect(QRectF(at - QPointF(2, 2), QSizeF(4, 4)));
    QT_WARNING_POP
    return std::make_unique<QTouchEvent>(type, mouseDevice(), mouse.modifiers(), state,
                                         QList<QTouchEvent::TouchPoint>{point});
}
