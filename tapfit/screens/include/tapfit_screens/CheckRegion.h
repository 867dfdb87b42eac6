#pragma once

// The screen regions of the axis orientation checks. A touch counts only
// strictly inside (a touch on the border is outside).
struct CheckRegion
{
    enum Check { Swap, Invx, Invy };

    // Stored in single precision, as the checks compare with them.
    float xmin = 0;
    float ymin = 0;
    float xmax = 0;
    float ymax = 0;

    // swap: middle third of the width, full height; invx: right third, full
    // height; invy: middle third of the width, top third of the height.
    static CheckRegion forCheck(Check check, double screenW, double screenH);

    bool contains(double x, double y) const
    {
        return xmin < x && x < xmax && ymin < y && y < ymax;
    }
};
