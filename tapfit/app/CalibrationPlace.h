// Where a calibration is made, as the report, its picture and the history
// record it: the monitor, X's mapping of the touch device and the
// orientation flags written at start. Read from the parameter store.
#pragma once

#include <QString>
#include <QStringList>

namespace CalibrationPlace {

QString monitor();
QString mapping();
QString orientation();
// "Monitor:     ...", "Mapping:     ...", "Orientation: ..."
QStringList lines();

} // namespace CalibrationPlace
