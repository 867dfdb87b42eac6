// output/report.png: the calibration in one picture. The screen with the
// nine targets, an arrow per target from where it was touched before the
// calibration, each point's leave-one-out error, and the verification's
// crosses with their error vectors magnified ten times. Drawn on a QImage,
// so it needs no display.
#pragma once

#include "CalibrationReport.h"
#include "PointErrors.h"

#include <QImage>
#include <QString>

namespace ReportPicture {

constexpr double kVerifyMagnification = 10.0;

QImage draw(const calreport::ReportInput &points, const calreport::PointErrors &errors,
            const calreport::Verification *verification);

// Reads the pairs from pattern/, draws and replaces dir/output/report.png
// in one step. False with a reason when there is nothing to draw or the
// file cannot be written.
bool write(const QString &dir, const calreport::Verification *verification, double outlierPx, QString *error);

} // namespace ReportPicture
