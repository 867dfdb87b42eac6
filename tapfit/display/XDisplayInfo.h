// X's answers, asked over a connection of our own. Each returns nothing
// when there is no X display or the extension is missing.
#pragma once

#include "tapfit_display/DisplayQuery.h"

#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QVector>

namespace xdisplay {

struct NamedRect
{
    QString name;
    QRect geometry;
    QSizeF physicalMm;
};

bool available();
// RandR 1.5 monitors (also those made with xrandr --setmonitor).
QVector<NamedRect> randrMonitors();
QSize rootSize();
// The first XInput device whose "Device Product ID" is the vendor with one
// of the products.
TouchDevice findDevice(unsigned vendor, const QVector<unsigned> &products);

} // namespace xdisplay
