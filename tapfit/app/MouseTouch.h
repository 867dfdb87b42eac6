// --mouse-touch on a scaled screen: the mouse's left button as one finger on
// the calibration window. Qt's own stand-in
// (Qt::AA_SynthesizeTouchForUnhandledMouseEvents) scales the position a
// second time there, putting the touch at half its place at 200 %; this
// keeps the mouse's position, its fraction of a logical pixel included.
#pragma once

#include <QTouchEvent>

#include <memory>

class QMouseEvent;

class MouseTouch
{
public:
    // The touch event a mouse event on a top-level window stands for: a
    // left press begins it, a move with the left button held moves it, its
    // release ends it. Null for any other mouse event.
    static std::unique_ptr<QTouchEvent> touchFor(const QMouseEvent &mouse);
    // The finger's id, as Qt's stand-in numbers it.
    static constexpr int kTouchId = 1;
};
