#include "CalibrationSource.h"

// tapfit's own checks, shared so a calibration sent from a console passes
// the same ones as a calibration tapfit writes.
#if __has_include("CoefficientCheck.h")
#include "CoefficientCheck.h"
#define PADCTL_HAS_COEFFICIENT_CHECK 1
#endif

bool calibrationAcceptable(const double c[8], int screenW, int screenH, std::string *why)
{
#ifdef PADCTL_HAS_COEFFICIENT_CHECK
    const CoefficientVerdict v = checkCoefficients(c, screenW, screenH);
    if (!v.ok && why)
        *why = v.reason;
    return v.ok;
#else
    // Without tapfit's checks nothing from outside is sent.
    (void)c;
    (void)screenW;
    (void)screenH;
    if (why)
        *why = "this build has no coefficient checks";
    return false;
#endif
}

bool calibrationChecksAvailable()
{
#ifdef PADCTL_HAS_COEFFICIENT_CHECK
    return true;
#else
    return false;
#endif
}
