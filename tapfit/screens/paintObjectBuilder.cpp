/*
 * Turns a screen mode and the current parameter values into the elements a PaintTest draws.
 * createTest makes the screen and hands it the list from buildElements, which asks for plain
 * records (lines, target, centre mark) and copies them into paintBackground elements in a fixed
 * order. Positions are worked out from the screen size while the screen is being built, so the
 * size and the settings have to be in place before that.
 */
#include "tapfit_screens/paintObjectBuilder.h"

#include "tapfit_base/parameter.h"
#include "tapfit_screens/PaintTest.h"
#include "tapfit_screens/paintBackground.h"

#include <cmath>

PaintTest *paintObjectBuilder::createTest(ScreenMode mode)
{
    PaintTest *test = new PaintTest;
    // Set for modes without elements too, so an empty screen still reports the mode it was made
    // for.
    test->setId(mode);
    // A new screen shows the buttons as the run stands.
    test->setButtonsShown(paintBackground::instance()->calibrationDone());
    test->setElements(buildElements(mode));
    return test;
}

QList<refLine> paintObjectBuilder::referenceLines()
{
    const parameter *p = parameter::instance();
    const double H = p->screenH();
    const double W = p->screenW();
    const double width = parameter::scaled(p->linePenWidth());
    const double margin = parameter::scaled(p->lineMargin());
    const double step = parameter::scaled(p->lineStep());

    refLine across;
    across.id = 0;
    across.kind = 0;
    across.x1 = 0;
    across.y1 = H / 2;
    across.x2 = W;
    across.y2 = H / 2;

    refLine down;
    down.id = 1;
    down.kind = 1;
    down.x1 = W / 2;
    down.y1 = 0;
    down.x2 = W / 2;
    // Ends on the last pixel row, while the horizontal line runs to W itself: at 1920 x 1080 the
    // ends are (960, 1079) and (1920, 540).
    down.y2 = H - 1;

    QList<refLine> lines{across, down};
    // By reference, so the shared values land in the list's own records and not in copies.
    for (refLine &l : lines) {
        l.width = width;
        l.margin = margin;
        l.step = step;
    }
    return lines;
}

QList<targetMark> paintObjectBuilder::targetMarks(ScreenMode mode)
{
    const parameter *p = parameter::instance();
    const double H = p->screenH();
    const double W = p->screenW();

    targetMark t;
    t.id = 0;
    switch (mode) {
    case ScreenMode::SwapCheck:
    case ScreenMode::InvxCheck:
        // W is a double, so the fraction is kept: 1366 / 40 gives 34.15, and 1920 / 40 gives 48.
        t.x = W / 40;
        t.y = H / 2;
        break;
    case ScreenMode::InvyCheck:
        t.x = W / 2;
        t.y = H * 37 / 40;
        break;
    case ScreenMode::Calibration:
        // The layout divides by TARGET_X and TARGET_Y: without both there is
        // no target at all.
        if (!p->targetSet() || p->targetXDivision() == 0 || p->targetYDivision() == 0)
            return {};
        // A multiple of 1 and a division of 10 on both axes put the target at (192, 108) on 1920 x
        // 1080.
        t.x = W * p->targetXMultiple() / p->targetXDivision();
        t.y = H * p->targetYMultiple() / p->targetYDivision();
        break;
    default:
        return {};
    }
    t.width = parameter::scaled(p->targetPenWidth());
    t.margin = parameter::scaled(p->targetMargin());
    return {t};
}

QList<centreMark> paintObjectBuilder::centreMarks(ScreenMode mode)
{
    const parameter *p = parameter::instance();
    const double H = p->screenH();
    const double W = p->screenW();

    centreMark c;
    c.id = 0;
    switch (mode) {
    case ScreenMode::SwapCheck:
        c.x = W / 2;
        c.y = H / 2;
        break;
    case ScreenMode::InvxCheck:
        c.x = W * 5 / 6;
        c.y = H / 2;
        break;
    case ScreenMode::InvyCheck:
        c.x = W / 2;
        c.y = H / 6;
        break;
    case ScreenMode::Calibration:
        c.x = W / 2;
        c.y = H / 2;
        break;
    default:
        return {};
    }
    c.width = parameter::scaled(p->linePenWidth());
    c.margin = parameter::scaled(p->lineMargin());
    return {c};
}

QList<IpaintTable *> paintObjectBuilder::buildElements(ScreenMode mode)
{
    QList<IpaintTable *> elements;
    // referenceLines takes no mode, so this test is what keeps the two lines off the other
    // screens.
    if (!hasElements(mode))
        return elements;

    for (const refLine &l : referenceLines()) {
        auto *e = new paintBackground;
        e->setLine(static_cast<float>(l.x1), static_cast<float>(l.y1),
                   static_cast<float>(l.x2), static_cast<float>(l.y2));
        e->setLineKind(l.kind);
        e->setElementId(static_cast<int>(l.id));
        e->setMarkSize(static_cast<int>(2 * l.margin + l.width));
        e->setLinePenWidth(static_cast<int>(l.width));
        // Two steps of scaling: at screen width 1920 the scaled step is 401 and becomes 4, at 800
        // it is 167 and becomes 1.
        e->setLineStep(static_cast<int>(std::floor(l.step / 100)));
        elements.append(e);
    }

    // The target element is always built, so the list keeps its four
    // elements in order; without a target it keeps the off-screen default
    // centre and tells the user why.
    auto *target = new paintBackground;
    const QList<targetMark> targets = targetMarks(mode);
    if (!targets.isEmpty()) {
        const targetMark &t = targets.first();
        target->setTargetCentre(static_cast<float>(t.x), static_cast<float>(t.y));
        target->setElementId(static_cast<int>(t.id));
        target->setMarkSize(static_cast<int>(2 * t.margin + t.width));
        target->setTargetPenWidth(static_cast<int>(t.width));
    }
    // Why no target appears, or why no orientation flag was written.
    if (mode == ScreenMode::Calibration)
        target->setNotice(parameter::instance()->targetProblem());
    elements.append(target);

    // Only the position is passed on from the record, so this element keeps the class defaults for
    // the rest, such as a mark size of 10.
    auto *centre = new paintBackground;
    for (const centreMark &c : centreMarks(mode))
        centre->setCentreMark(static_cast<float>(c.x), static_cast<float>(c.y));
    elements.append(centre);
    return elements;
}
