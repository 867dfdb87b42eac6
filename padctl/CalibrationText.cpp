/*
 * Formats a record's verification figures as text with two decimals.
 */
#include "CalibrationText.h"

#include <cstdio>

namespace {

std::string figure(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

} // namespace

std::string calibrationFiguresText(const padstore::CalibrationRecord &rec)
{
    // A negative rms marks a record without a verification; a negative worst alone is shown as
    // "?".
    if (rec.rms < 0)
        return "not verified";
    std::string s = "RMS " + figure(rec.rms) + " px, worst " + (rec.worst >= 0 ? figure(rec.worst) : std::string("?"))
        + " px";
    if (rec.verdict != padstore::Verdict::Unknown)
        s += std::string(", ") + padstore::verdictText(rec.verdict);
    return s;
}
