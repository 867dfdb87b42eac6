#include "tapfit_screens/ScreenLayout.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace ScreenLayout {

namespace {

// The screen the calibration window's texts were made for.
constexpr double kDesignW = 1920;
constexpr double kDesignH = 1080;
// Glyph advances and ink do not shrink in proportion with the point size
// (hinting, whole pixels): room kept on each text drawn smaller than
// measured.
constexpr double kWidthSlack = 1.08;
constexpr double kPixelSlack = 2;
// Smallest share of the screen's text size before the search gives up.
constexpr double kMinShare = 0.25;

double width(const Ink &ink, double s)
{
    return s == 1 ? ink.width : ink.width * s * kWidthSlack + kPixelSlack;
}

double above(const Ink &ink, double s)
{
    return s == 1 ? ink.above : std::ceil(ink.above * s) + 1;
}

double below(const Ink &ink, double s)
{
    return s == 1 ? ink.below : std::ceil(ink.below * s) + 1;
}

// Lines stacked from `first`, line i at first + offsets[i] * pitch. A line
// that would meet an obstacle moves below it with the lines after it, when
// push is allowed; otherwise the placing fails.
bool stackAt(const std::vector<Ink> &inks, const std::vector<double> &offsets, double left, double first,
             double pitch, double s, const std::vector<Box> &obstacles, double space, bool push,
             std::vector<Placed> &out)
{
    out.clear();
    double shift = 0;
    for (std::size_t i = 0; i < inks.size(); ++i) {
        Placed p = place(inks[i], left, first + offsets[i] * pitch + shift, s);
        for (bool moved = true; moved;) {
            moved = false;
            for (const Box &o : obstacles) {
                const Box keep = o.grown(space);
                if (!p.box.overlaps(keep))
                    continue;
                if (!push)
                    return false;
                shift += keep.bottom - p.box.top + 1;
                p = place(inks[i], left, first + offsets[i] * pitch + shift, s);
                moved = true;
            }
        }
        out.push_back(p);
    }
    return true;
}

struct Stack
{
    std::vector<Ink> inks;
    std::vector<double> offsets; // in pitches from the first line
    double left = 0, right = 0, bottom = 0;
    double pitch = 0;            // the pitch it was made with
    double largest = 1;          // the text scale to start from
    std::vector<Box> obstacles;
    double space = 0;
    // Whether lines move below a button before they move closer together.
    bool pushFirst = true;
    // The first baseline for a pitch and a scale.
    std::function<double(double pitch, double s)> first;
};

// The largest scale, then the widest pitch, at which every line fits
// between left and right and above bottom, lines that would meet a button
// moved below it.
std::vector<Placed> fit(const Stack &st, double *pitchOut = nullptr)
{
    std::vector<Placed> out;
    // Lines never closer than their ink and a pixel apart.
    auto closest = [&](double s) {
        double h = 0;
        for (const Ink &i : st.inks)
            h = std::max(h, above(i, s) + below(i, s) + 1);
        return std::min(st.pitch, h * 1.1);
    };
    auto fits = [&](const std::vector<Placed> &lines) {
        for (const Placed &p : lines)
            if (p.box.right > st.right || p.box.bottom > st.bottom)
                return false;
        return true;
    };
    double s = st.largest;
    for (; s >= st.largest * kMinShare; s *= 0.95) {
        bool wide = false;
        for (const Ink &i : st.inks)
            wide = wide || st.left + width(i, s) > st.right;
        if (wide)
            continue;
        const double minPitch = closest(s);
        // Clear of the buttons at each pitch, or moved below them; the
        // other way round when closer lines are preferred.
        for (int pass = 0; pass < (st.pushFirst ? 1 : 2); ++pass) {
            for (double p = st.pitch; p >= minPitch * 0.999; p *= 0.9) {
                for (bool push : {false, true}) {
                    if (push && !st.pushFirst && pass == 0)
                        continue;
                    if (stackAt(st.inks, st.offsets, st.left, st.first(p, s), p, s, st.obstacles, st.space, push,
                                out)
                        && fits(out)) {
                        if (pitchOut)
                            *pitchOut = p;
                        return out;
                    }
                }
            }
        }
    }
    // Nothing fits: the smallest, closest stack.
    s = st.largest * kMinShare;
    const double p = closest(s);
    stackAt(st.inks, st.offsets, st.left, st.first(p, s), p, s, st.obstacles, st.space, true, out);
    if (pitchOut)
        *pitchOut = p;
    return out;
}

} // namespace

Placed place(const Ink &ink, double x, double baseline, double scale)
{
    Placed p;
    p.x = x;
    p.y = baseline;
    p.scale = scale;
    // Drawn at whole pixels, truncated.
    const double left = std::trunc(x), base = std::trunc(baseline);
    p.box = {left, base - above(ink, scale), left + width(ink, scale), base + below(ink, scale)};
    return p;
}

double textScale(double W, double H)
{
    return std::min({1.0, W / kDesignW, H / kDesignH});
}

double gap(double W)
{
    return std::max(2.0, W / 240);
}

RunLayout run(const RunInput &in)
{
    const double g = textScale(in.W, in.H);
    const double space = gap(in.W);
    RunLayout out;
    const double room = in.W - space - 5 * in.W / 13;
    out.opening = place(in.opening, 5 * in.W / 13, 4 * in.W / 30, std::min(g, room / width(in.opening, 1)));
    // The counter sits under the opening line, never on it.
    double baseline = 6 * in.W / 30;
    if (in.openingShown)
        baseline = std::max(baseline, std::ceil(out.opening.box.bottom + space + above(in.counter, g)));
    out.counter = place(in.counter, 6 * in.W / 13, baseline, g);
    return out;
}

double captionScale(double W, double H, const std::vector<Ink> &lines)
{
    const double r = H / 40;
    double s = textScale(W, H);
    for (const Ink &i : lines) {
        if (width(i, s) > 16 * r - gap(W))
            s = (16 * r - gap(W)) / width(i, 1);
        if ((i.above + i.below) * s > 2 * r - 1)
            s = (2 * r - 1) / (i.above + i.below);
    }
    return s;
}

TableLayout table(const TableInput &in)
{
    const double g = textScale(in.W, in.H);
    const double space = gap(in.W);
    const Box inner = Box{in.x0, in.y0, in.W - in.x0, in.H - in.y0}.grown(-space);
    // Left of the rows: where they always began, clear of EXIT.
    double left = 4 * in.W / 12;
    double exitTop = inner.bottom;
    double exitCentre = in.W / 4;
    for (const Box &b : in.buttons) {
        if (b.left < in.W / 2) {
            left = std::max(left, b.right + space);
            exitTop = std::min(exitTop, b.top);
            exitCentre = (b.left + b.right) / 2;
        }
    }

    TableLayout out;
    // The title above the frame's top line where there is room for it,
    // else inside the frame; never through the line.
    const double titleScale = std::min(g, (inner.right - left) / width(in.title, 1));
    const double titleAbove = std::floor(in.y0 - space - below(in.title, titleScale));
    if (titleAbove - above(in.title, titleScale) >= space)
        out.title = place(in.title, left, std::min(2 * in.W / 30, titleAbove), titleScale);
    else
        out.title = place(in.title, left, std::ceil(inner.top + above(in.title, titleScale)), titleScale);

    Stack st;
    st.inks = in.rows;
    st.inks.insert(st.inks.end(), in.notes.begin(), in.notes.end());
    for (std::size_t i = 0; i < in.rows.size(); ++i)
        st.offsets.push_back(double(i));
    // The outlier lines half a row below the last, 0.8 rows apart.
    for (std::size_t k = 0; k < in.notes.size(); ++k)
        st.offsets.push_back(double(in.rows.size()) + 0.5 + 0.8 * double(k));
    st.left = left;
    st.right = inner.right;
    st.bottom = inner.bottom;
    st.pitch = in.W / 30;
    st.largest = g;
    st.obstacles = in.buttons;
    st.space = space;
    const Box titleBox = out.title.box;
    const Ink firstInk = st.inks.empty() ? Ink() : st.inks.front();
    // The first row where it always was, three rows down, when it clears
    // the title and the frame's line.
    st.first = [&](double p, double s) {
        const double clear = std::max(titleBox.bottom, inner.top) + space + above(firstInk, s);
        return std::max(3 * in.W / 30 - (st.pitch - p), std::ceil(clear));
    };
    const std::vector<Placed> lines = fit(st, &out.pitch);
    out.rows.assign(lines.begin(), lines.begin() + std::ptrdiff_t(in.rows.size()));
    out.notes.assign(lines.begin() + std::ptrdiff_t(in.rows.size()), lines.end());

    // The counter and its label, centred over EXIT between the frame and
    // the rows.
    const Box room{inner.left, inner.top, left - space, exitTop - space};
    double counterScale = std::min(g, room.width() / width(in.counter, 1));
    double labelScale = std::min(g, room.width() / width(in.counterLabel, 1));
    const double tall = above(in.counter, counterScale) + below(in.counter, counterScale) + space
        + above(in.counterLabel, labelScale) + below(in.counterLabel, labelScale);
    if (tall > room.height()) {
        const double f = room.height() / tall;
        counterScale *= f;
        labelScale *= f;
    }
    const double labelHeight = above(in.counterLabel, labelScale) + below(in.counterLabel, labelScale);
    double baseline = 6 * in.W / 30;
    baseline = std::min(baseline, std::floor(room.bottom - labelHeight - space - below(in.counter, counterScale)));
    baseline = std::max(baseline, std::ceil(room.top + above(in.counter, counterScale)));
    const double counterW = width(in.counter, counterScale);
    auto centred = [&](double w) { return std::max(room.left, std::min(exitCentre - w / 2, room.right - w)); };
    out.counter = place(in.counter, centred(counterW), baseline, counterScale);
    const double labelW = width(in.counterLabel, labelScale);
    out.counterLabel = place(in.counterLabel, centred(labelW),
                             std::ceil(out.counter.box.bottom + space + above(in.counterLabel, labelScale)),
                             labelScale);
    return out;
}

int rowAt(const TableLayout &l, double x, double y, double right)
{
    for (std::size_t i = 0; i < l.rows.size(); ++i) {
        const Placed &r = l.rows[i];
        if (r.x <= x && x <= right && r.y - 0.8 * l.pitch <= y && y < r.y + 0.2 * l.pitch)
            return int(i);
    }
    return -1;
}

Placed crossesTitle(double W, double H, const Ink &title)
{
    const double left = 4 * W / 12;
    const double s = std::min(textScale(W, H), (W - gap(W) - left) / width(title, 1));
    return place(title, left, 2 * W / 30, s);
}

SummaryLayout summary(const SummaryInput &in)
{
    const double g = textScale(in.W, in.H);
    const double space = gap(in.W);
    const Box screen = Box{0, 0, in.W, in.H}.grown(-space);
    double left = 4 * in.W / 12;
    double buttonsBottom = in.H / 2;
    for (const Box &b : in.buttons) {
        if (b.left < in.W / 2)
            left = std::max(left, b.right + space);
        buttonsBottom = std::max(buttonsBottom, b.bottom);
    }

    SummaryLayout out;
    const double titleScale = std::min(g, (screen.right - left) / width(in.title, 1));
    out.title = place(in.title, left, std::max(2 * in.W / 30, std::ceil(screen.top + above(in.title, titleScale))),
                      titleScale);

    Stack st;
    st.inks = in.rows;
    for (std::size_t i = 0; i < in.rows.size(); ++i)
        st.offsets.push_back(double(i));
    // The verdict goes below the buttons: the rows keep above it.
    double verdictHeight = above(in.verdict, g) + below(in.verdict, g) + space;
    for (const Ink &n : in.notes)
        verdictHeight += above(n, g) + below(n, g) + space;
    st.left = left;
    st.right = screen.right;
    st.bottom = screen.bottom - verdictHeight;
    st.pitch = in.W / 30;
    st.largest = g;
    st.obstacles = in.buttons;
    st.space = space;
    const Box titleBox = out.title.box;
    // Five rows: closer together above the buttons reads better than split.
    st.pushFirst = false;
    const Ink firstInk = st.inks.empty() ? Ink() : st.inks.front();
    st.first = [&](double p, double s) {
        return std::max(out.title.y + p, std::ceil(titleBox.bottom + space + above(firstInk, s)));
    };
    out.rows = fit(st);

    double lowest = buttonsBottom;
    for (const Placed &p : out.rows)
        lowest = std::max(lowest, p.box.bottom);
    const double verdictScale = std::min(g, (screen.right - left) / width(in.verdict, 1));
    const double baseline = std::max(buttonsBottom + in.W / 30, std::ceil(lowest + space + above(in.verdict, verdictScale)));
    out.verdict = place(in.verdict, left, baseline, verdictScale);
    // What failed and what RESTORE puts back, a row apart under the verdict.
    Placed last = out.verdict;
    for (const Ink &n : in.notes) {
        const double s = std::min(g, (screen.right - left) / width(n, 1));
        const double y = std::max(last.y + in.W / 30, std::ceil(last.box.bottom + space + above(n, s)));
        last = place(n, left, y, s);
        out.notes.push_back(last);
    }
    return out;
}

} // namespace ScreenLayout
