// The calibration report: how well the coefficients sent to the controller
// fit the collected points, in screen pixels, and what an affine fit of the
// same points would have left, written to output/report.txt beside the
// exchange files. Standard library only.
//
// After a write-back the caller needs one line:
//   std::string error;
//   if (!calreport::writeCalibrationReport(".", {calreport::timeText(std::time(nullptr)), identity},
//                                          coefficients, &error))
//       ... log error; nothing else depends on the report
//
// Callers that need one part include its own header: ReportInput.h (what a
// report is made from), FitResiduals.h, ReportText.h, ReportFiles.h and
// Verification.h.
#pragma once

#include "tapfit_report/FitResiduals.h"
#include "tapfit_report/ReportFiles.h"
#include "tapfit_report/ReportInput.h"
#include "tapfit_report/ReportText.h"
#include "tapfit_report/Verification.h"
