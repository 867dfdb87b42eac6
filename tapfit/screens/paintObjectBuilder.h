#pragma once

#include "BuildRecords.h"
#include "IpaintTable.h"

#include <QList>

class PaintTest;

// Builds the screen for a mode: 10 swap check, 11 X inversion check,
// 12 Y inversion check, 13 calibration targets; any other mode is a screen
// without elements. Class-level operations only; never instantiated.
class paintObjectBuilder : public IpaintTable
{
public:
    paintObjectBuilder() = delete;

    // A new screen for the mode; the caller owns it.
    static PaintTest *createTest(int mode);
    // line 0, line 1, target, centre mark for modes 10..13; empty otherwise.
    // The caller owns the elements.
    static QList<IpaintTable *> buildElements(int mode);

    static QList<refLine> referenceLines();
    // One record for modes 10..13; none for mode 13 while the settings give
    // no target (TARGET_X or TARGET_Y 0 or missing), and none for other modes.
    static QList<targetMark> targetMarks(int mode);
    static QList<centreMark> centreMarks(int mode);

    static bool hasElements(int mode) { return mode >= 10 && mode <= 13; }
};
