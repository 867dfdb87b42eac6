#include "CalibrationSource.h"

// TODO(padctl): call checkCoefficients from tapfit/controller/CoefficientCheck.h
// once it is on main; until then nothing is checked here.
bool calibrationAcceptable(const double c[8], int screenW, int screenH, std::string *why)
{
    (void)c;
    (void)screenW;
    (void)screenH;
    (void)why;
    return true;
}
