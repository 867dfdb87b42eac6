// --screen and the Screen key of PJT_Setting.ini: a monitor by name, by
// index (0 first, in the order the desktop lists them) or by geometry
// WxH+X+Y. Pure parsing and matching.
#pragma once

#include "tapfit_display/Monitor.h"

#include <QRect>
#include <QString>

struct ScreenSelector
{
    enum class Kind { None, Name, Index, Geometry };
    Kind kind = Kind::None;
    QString name;
    int index = -1;
    QRect geometry;

    bool isSet() const { return kind != Kind::None; }

    // Empty text gives Kind::None. A text of digits only is an index; one
    // of the form WxH+X+Y (offsets may be negative: WxH-X-Y) a geometry;
    // anything else a name. False with `error` for a geometry-like text
    // that does not parse or an empty size.
    static bool parse(const QString &text, ScreenSelector *out, QString *error);

    // The monitor it names, or -1 with `error` listing the monitors.
    int match(const MonitorList &monitors, QString *error) const;

    QString text() const;
};
