// The calibration report on disk: the pairs read from the exchange files
// and output/report.txt written in one step. Standard library only.
#pragma once

#include "tapfit_report/ReportInput.h"

#include <string>

namespace calreport {

// name inside dir; dir "" or "." is the working directory.
std::string pathIn(const std::string &dir, const std::string &name);

// Reads the pairs and screen size from dir's pattern/ files as calsolve
// does (the pairs the four lists hold in common). False with a reason when
// there is no pair or no usable screen size.
bool readExchangePoints(const std::string &dir, ReportInput &in, std::string *error);

// Replaces path with text in one step: a temporary file in the same folder,
// created exclusively, flushed and renamed into place. On failure any old
// file stays, no temporary is left and error says why.
bool writeReportFile(const std::string &path, const std::string &text, std::string *error);

// Reads dir's pattern/ files, formats the report for the coefficients sent
// and writes dir/output/report.txt. dir "" or "." is the working directory.
bool writeCalibrationReport(const std::string &dir, const Header &header, const Coefficients &coefficients,
                            std::string *error);

} // namespace calreport
