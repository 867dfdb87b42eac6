#include "CalibrationSource.h"

#include "CoefficientCheck.h"

// tapfit's own checks: a calibration sent from a console passes the same
// ones as a calibration tapfit writes.
bool calibrationAcceptable(const double c[8], int screenW, int screenH, std::string *why)
{
    const CoefficientVerdict v = checkCoefficients(c, screenW, screenH);
    if (!v.ok && why)
        *why = v.reason;
    return v.ok;
}
