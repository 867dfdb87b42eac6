// output/report.png: the calibration in one picture. The date and the
// controller, the screen with the nine targets, an arrow per target from
// where it was touched before the calibration, each point's leave-one-out
// error, and the verification's crosses with their error vectors magnified
// ten times; no label crosses an arrow or the frame. Drawn on a QImage,
// so it needs no display.
#pragma once

#include "tapfit_report/CalibrationReport.h"
#include "tapfit_report/PointErrors.h"

#include <QImage>
#include <QLineF>
#include <QRectF>
#include <QString>

#include <vector>

namespace ReportPicture {

constexpr double kVerifyMagnification = 10.0;

// Where draw put things, for a check that no label crosses a line.
struct PictureLayout
{
    QRectF frame;                // the screen's outline
    QRectF title;                // the date and the controller
    QString titleText;
    std::vector<QLineF> lines;   // the arrows, heads included
    std::vector<QRectF> labels;  // each label's box
};

// The title names points.time and points.controller.
QImage draw(const calreport::ReportInput &points, const calreport::PointErrors &errors,
            const calreport::Verification *verification, PictureLayout *layout = nullptr);

// Reads the pairs from pattern/, draws and replaces dir/output/report.png
// in one step. False with a reason when there is nothing to draw or the
// file cannot be written.
bool write(const QString &dir, const calreport::Verification *verification, double outlierPx, QString *error);

} // namespace ReportPicture
