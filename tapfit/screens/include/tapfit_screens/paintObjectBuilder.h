#pragma once

#include "tapfit_base/ScreenMode.h"
#include "tapfit_screens/BuildRecords.h"
#include "tapfit_screens/IpaintTable.h"

#include <QList>

class PaintTest;

// Builds the screen for a mode: the three orientation checks and the
// calibration targets have four elements each; any other mode is a screen
// without elements. Class-level operations only; never instantiated.
class paintObjectBuilder : public IpaintTable
{
public:
    paintObjectBuilder() = delete;

    // A new screen for the mode; the caller owns it.
    static PaintTest *createTest(ScreenMode mode);
    // line 0, line 1, target, centre mark for the checks and the targets;
    // empty otherwise.
    // The caller owns the elements.
    static QList<IpaintTable *> buildElements(ScreenMode mode);

    static QList<refLine> referenceLines();
    // One record for the checks and the targets; none for the targets while
    // the settings give none (TARGET_X or TARGET_Y 0 or missing), and none
    // for other modes.
    static QList<targetMark> targetMarks(ScreenMode mode);
    static QList<centreMark> centreMarks(ScreenMode mode);

    static bool hasElements(ScreenMode mode)
    {
        return mode == ScreenMode::SwapCheck || mode == ScreenMode::InvxCheck || mode == ScreenMode::InvyCheck
            || mode == ScreenMode::Calibration;
    }
};
