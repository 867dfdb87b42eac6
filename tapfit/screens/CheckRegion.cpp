/*
 * Maps each check to a rectangle within the screen: Swap takes the middle third of the width at
 * full height, Invx the right third, and Invy the top third of the middle column.
 */
#include "tapfit_screens/CheckRegion.h"

CheckRegion CheckRegion::forCheck(Check check, double screenW, double screenH)
{
    const double W = screenW;
    const double H = screenH;
    double cx = W / 2;
    double cy = H / 2;
    double halfW = W / 6;
    double halfH = H / 2;
    switch (check) {
    case Swap:
        break;
    case Invx:
        cx = 5 * W / 6;
        break;
    case Invy:
        cy = H / 6;
        halfH = H / 6;
        break;
    }
    CheckRegion r;
    r.xmin = static_cast<float>(cx - halfW);
    r.ymin = static_cast<float>(cy - halfH);
    r.xmax = static_cast<float>(cx + halfW);
    r.ymax = static_cast<float>(cy + halfH);
    return r;
}
