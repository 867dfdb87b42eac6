// One monitor of the desktop as tapfit sees it: its name, where it lies in
// the desktop (X's root window pixels) and its physical size.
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

    // "TOUCH 1280x800+1920+0"
    QString describe() const;
};

using MonitorList = QVector<Monitor>;
