// When the calibration window needs a new frame.
//
// The screens advance their run inside the repaint, one step per frame, so a
// frame may change what the next one shows even without a touch. A frame is
// needed while something can have changed: an input (touch, mode, Esc,
// shown) or the previous frame having changed the screens' state. Once a
// frame leaves the state as it found it, every later frame would paint and
// write the same; the same holds for a run that cycles through states that
// all show the same thing and write nothing. Free of Qt so it can be checked
// alone.
#pragma once

#include <vector>

class RepaintPolicy
{
public:
    // The screens' state before or after a frame. `visible` holds what a
    // frame draws from (target shown, touches left, positions, trace);
    // `hidden` the rest (the run's internal step). `effect`: the state is one
    // that a frame only reaches by opening the point files.
    struct Snapshot
    {
        std::vector<double> hidden;
        std::vector<double> visible;
        bool effect = false;

        bool operator==(const Snapshot &o) const
        {
            return hidden == o.hidden && visible == o.visible && effect == o.effect;
        }
    };

    // Longest cycle looked for before giving up (and painting on).
    static constexpr int kHistory = 12;

    void markDirty()
    {
        m_dirty = true;
        m_history.clear();
    }
    bool wantsFrame() const { return m_dirty; }

    // After a frame. `perFrameOutput`: the screen writes something on every
    // frame (an orientation check's log line), so it never rests.
    void framePainted(const Snapshot &before, const Snapshot &after, bool perFrameOutput);

private:
    bool m_dirty = true;
    std::vector<Snapshot> m_history;
};
