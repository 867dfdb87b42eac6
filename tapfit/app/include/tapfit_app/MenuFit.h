// How the function menu fits its screen: the form is drawn for 674 x 639
// pixels; on a smaller screen (a laptop at 200 %, 960 x 540 pixels) the
// whole form is scaled down, so every button stays on the screen, and
// the window is placed inside the screen's free area. Pure arithmetic.
#pragma once

namespace MenuFit {

struct Rect
{
    int x = 0, y = 0, w = 0, h = 0;
};

// Room kept for a window manager's title bar and frame.
constexpr int kFrameRoom = 48;

struct Fit
{
    double scale = 1;  // on every geometry and font size of the form
    bool move = false; // whether the window must be placed
    int x = 0, y = 0;  // its place, when moved
};

// The form's designed size, the screen's free area and the window's
// current place.
Fit fit(int formW, int formH, const Rect &available, int windowX, int windowY);

// A designed rectangle at a scale.
Rect scaled(const Rect &r, double scale);

} // namespace MenuFit
