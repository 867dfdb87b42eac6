// Where the texts of the calibration window go, so that they fit the screen
// at any size: the run's opening line and counter, the result table and
// the verification. Pure arithmetic on measured text sizes; the screens
// measure with their fonts, place what this returns and draw. On a
// 1920 x 1080 screen every text keeps the size and place it always had,
// except where two overlapped.
#pragma once

#include <vector>

namespace ScreenLayout {

struct Box
{
    double left = 0, top = 0, right = 0, bottom = 0;

    double width() const { return right - left; }
    double height() const { return bottom - top; }
    bool overlaps(const Box &o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
    bool inside(const Box &o) const
    {
        return left >= o.left && right <= o.right && top >= o.top && bottom <= o.bottom;
    }
    Box grown(double by) const { return {left - by, top - by, right + by, bottom + by}; }
};

// A text measured at its nominal point size: its advance and the ink above
// and below the baseline.
struct Ink
{
    double width = 0, above = 0, below = 0;
};

// A text's place: baseline start, the factor on its nominal point size and
// the box its ink takes there.
struct Placed
{
    double x = 0, y = 0;
    double scale = 1;
    Box box;
};

Placed place(const Ink &ink, double x, double baseline, double scale);

// The factor on every nominal point size of the calibration window: 1 up
// to a 1920 x 1080 screen, smaller below, so the texts keep their share of
// the screen.
double textScale(double screenW, double screenH);

// Space kept between texts, buttons and edges.
double gap(double screenW);

// Mode 13 while targets are taken: the opening line and the big counter of
// touches still expected.
struct RunInput
{
    double W = 0, H = 0;
    Ink opening;       // 30 pt
    Ink counter;       // 120 pt, the digits shown
    bool openingShown = false;
};
struct RunLayout
{
    Placed opening, counter;
};
RunLayout run(const RunInput &in);

// A target's three caption lines (20 pt): the factor that keeps them inside
// their room beside the target (16 r wide, 2 r apart).
double captionScale(double W, double H, const std::vector<Ink> &lines);

// Mode 13 once the run is over: the title inside the dashed frame, the
// rows and the red outlier lines below it, the counter with its label left
// of the rows above EXIT, nothing over the buttons.
struct TableInput
{
    double W = 0, H = 0;
    double x0 = 0, y0 = 0; // the frame's top-left corner
    Ink title;             // 30 pt
    std::vector<Ink> rows; // 15 pt
    std::vector<Ink> notes; // 15 pt, after the rows
    Ink counter;           // 120 pt
    Ink counterLabel;      // 15 pt
    std::vector<Box> buttons;
};
struct TableLayout
{
    Placed title;
    std::vector<Placed> rows, notes;
    Placed counter, counterLabel;
    double pitch = 0; // between two rows
};
TableLayout table(const TableInput &in);

// The row a touch at (x, y) is on: from 0.8 pitch above its baseline to
// 0.2 below, from its left end to `right`; -1 for none.
int rowAt(const TableLayout &l, double x, double y, double right);

// The verification: the line above the crosses, and the summary's title,
// rows and verdict (below the buttons), nothing over a button.
struct SummaryInput
{
    double W = 0, H = 0;
    Ink title;             // 30 pt
    std::vector<Ink> rows; // 15 pt
    Ink verdict;           // 20 pt
    std::vector<Ink> notes; // 15 pt, under the verdict
    std::vector<Box> buttons;
};
struct SummaryLayout
{
    Placed title;
    std::vector<Placed> rows;
    Placed verdict;
    std::vector<Placed> notes;
};
Placed crossesTitle(double W, double H, const Ink &title);
SummaryLayout summary(const SummaryInput &in);

} // namespace ScreenLayout
