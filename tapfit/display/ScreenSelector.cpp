/*
 * Turns a screen option's text into a selector, finds the monitor that selector means, and turns
 * it back into text. parse sets the kind and fills the field that goes with it; match and text
 * both switch on that kind, and match quotes text in its error. The order of the tests in parse
 * decides the kind, because a name is whatever neither the digits nor the geometry test claimed.
 */
#include "tapfit_display/ScreenSelector.h"

#include <QRegularExpression>
#include <QStringList>

bool ScreenSelector::parse(const QString &raw, ScreenSelector *out, QString *error)
{
    *out = ScreenSelector();
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return true;
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,4}$"));
    if (digits.match(text).hasMatch()) {
        out->kind = Kind::Index;
        out->index = text.toInt();
        return true;
    }
    // This prefix test is looser than geo, so a slip such as 1280x800 without offsets gets the
    // geometry error instead of being looked up as a name.
    static const QRegularExpression geometryLike(QStringLiteral("^[0-9]+x[0-9]"));
    if (geometryLike.match(text).hasMatch()) {
        static const QRegularExpression geo(QStringLiteral("^([0-9]{1,5})x([0-9]{1,5})([+-][0-9]{1,5})([+-][0-9]{1,5})$"));
        const QRegularExpressionMatch m = geo.match(text);
        if (!m.hasMatch() || m.captured(1).toInt() == 0 || m.captured(2).toInt() == 0) {
            *error = QStringLiteral("--screen %1: a geometry is WxH+X+Y, for example 1280x800+1920+0").arg(text);
            return false;
        }
        out->kind = Kind::Geometry;
        // Captures 3 and 4 keep their sign, so 1280x800-1920+0 gives x = -1920; QRect takes the
        // position before the size.
        out->geometry = QRect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
        return true;
    }
    out->kind = Kind::Name;
    out->name = text;
    return true;
}

int ScreenSelector::match(const MonitorList &monitors, QString *error) const
{
    int found = -1;
    switch (kind) {
    case Kind::None:
        break;
    case Kind::Index:
        if (index >= 0 && index < monitors.size())
            found = index;
        break;
    case Kind::Name:
        for (int i = 0; i < monitors.size() && found < 0; ++i)
            if (monitors[i].name == name)
                found = i;
        break;
    case Kind::Geometry:
        for (int i = 0; i < monitors.size() && found < 0; ++i)
            if (monitors[i].geometry == geometry)
                found = i;
        break;
    }
    if (found < 0 && error) {
        QStringList list;
        for (int i = 0; i < monitors.size(); ++i)
            list << QStringLiteral("%1: %2").arg(i).arg(monitors[i].describe());
        *error = QStringLiteral("no monitor %1 on this desktop (monitors: %2)")
                     .arg(this->text(), list.isEmpty() ? QStringLiteral("none") : list.join(QStringLiteral(", ")));
    }
    return found;
}

QString ScreenSelector::text() const
{
    switch (kind) {
    case Kind::Index:
        return QString::number(index);
    case Kind::Name:
        return name;
    case Kind::Geometry:
        // A negative number brings its own minus, so a plus is added only from 0 up, which keeps
        // the text in a form parse reads back.
        return QStringLiteral("%1x%2%3%4%5%6")
            .arg(geometry.width())
            .arg(geometry.height())
            .arg(geometry.x() < 0 ? QString() : QStringLiteral("+"))
            .arg(geometry.x())
            .arg(geometry.y() < 0 ? QString() : QStringLiteral("+"))
            .arg(geometry.y());
    case Kind::None:
        break;
    }
    return QString();
}
