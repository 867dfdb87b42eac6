/*
 * Formats the parameter store's monitor, mapping and orientation flags as text, read afresh on
 * each call with nothing cached here.
 */
#include "CalibrationPlace.h"

#include "tapfit_base/parameter.h"

namespace CalibrationPlace {

QString monitor()
{
    return parameter::instance()->touchMonitor().monitorText();
}

QString mapping()
{
    return parameter::instance()->touchMonitor().mappingText();
}

QString orientation()
{
    const parameter *p = parameter::instance();
    if (!p->flagsUsable())
        return QStringLiteral("none written (settings unusable)");
    // The int() casts make the flags print as digits, for example "swap 1 invx 0 invy 1".
    return QStringLiteral("swap %1 invx %2 invy %3").arg(int(p->swap())).arg(int(p->invx())).arg(int(p->invy()));
}

QStringList lines()
{
    return {QStringLiteral("Monitor:     ") + monitor(), QStringLiteral("Mapping:     ") + mapping(),
            QStringLiteral("Orientation: ") + orientation()};
}

} // namespace CalibrationPlace
