// One monitor of the desktop as tapfit sees it: its name, where it lies in
// the desktop and its physical size. The geometry is in Qt's desktop
// pixels, which at a scale factor are larger than the screen's own: a
// 1920 x 1080 monitor at 200 % is 960 x 540 there, with a pixel ratio of 2.
#pragma once

#include <QRect>
#include <QSizeF>
#include <QString>
#include <QVector>

struct Monitor
{
    QString name;
    QRect geometry;      // desktop pixels
    QSizeF physicalMm;   // 0 x 0 when the monitor does not say
    bool primary = false;
    double pixelRatio = 1; // device pixels per desktop pixel

    // The monitor in the screen's device pixels (X's root window pixels):
    // Qt keeps a scaled screen's top-left corner where X has it.
    QRect deviceGeometry() const;

    // "TOUCH 1280x800+1920+0"
    QString describe() const;
};

using MonitorList = QVector<Monitor>;
