/*
 * Drives a sampling run as a state machine that does no file work itself: each advance() returns a
 * Step telling the caller what to open, write or replace. A sample passes through Select, Target
 * and Waiting, then back to Select until m_remaining reaches zero and the run is Finished. A
 * retake enters at Waiting and goes straight back to Finished. The last touch position is shared
 * by the sampling and the table handling, so a release repeated at the same spot counts once.
 */
#include "tapfit_screens/SamplingRun.h"

SamplingRun::SamplingRun(int count)
{
    reset(count);
}

void SamplingRun::reset(int count)
{
    restart(count);
    m_lastX = 0;
    m_lastY = 0;
}

// Unlike reset(), this keeps the last touch position, so a release already recorded there is not
// counted as the new run's first touch.
void SamplingRun::restart(int count)
{
    m_state = State::Select;
    m_stateTarget = 0;
    m_currentTarget = kOpening;
    m_count = count;
    m_remaining = count;
    m_retake = 0;
}

void SamplingRun::beginFrame()
{
    // A retake also runs with m_remaining at zero; without the second test the next frame would
    // end it before its touch.
    if (m_remaining == 0 && m_retake == 0)
        m_state = State::Finished;
}

bool SamplingRun::takeTableTouch(double x, double y, int eventType)
{
    if (!resultTableShown() || eventType != kTouchEnd || (x == m_lastX && y == m_lastY))
        return false;
    m_lastX = x;
    m_lastY = y;
    return true;
}

bool SamplingRun::startRetake(int n)
{
    if (m_remaining != 0 || n < 1 || n > 9)
        return false;
    m_retake = n;
    m_currentTarget = n;
    // Select is skipped because none of its ranges matches when m_remaining is zero.
    m_state = State::Waiting;
    return true;
}

bool SamplingRun::retryHit(double x, double y, double screenW, double screenH) const
{
    if (m_remaining != 0 || m_retake != 0)
        return false;
    const double cx = 3 * screenW / 4;
    const double cy = screenH / 2;
    return cx - kButtonTolerance < x && x < cx + kButtonTolerance
        && cy - kButtonTolerance < y && y < cy + kButtonTolerance;
}

SamplingRun::Step SamplingRun::advance(double x, double y, int eventType,
                                       double screenW, double screenH)
{
    Step step;
    const int c = m_count;
    switch (m_state) {
    case State::Select:
        // The opening range: the first touches of a run open fresh point files.
        if (9 * c / 10 < m_remaining && m_remaining <= c) {
            step.openFiles = true;
            m_state = State::Opening;
        }
        // Each tenth of the count below the opening range belongs to one target. With a count of
        // 100, 81 to 90 remaining gives target 1 and 1 to 10 gives target 9.
        for (int k = 8; k >= 0; --k) {
            if (k * c / 10 < m_remaining && m_remaining <= (k + 1) * c / 10) {
                m_state = State::Target;
                m_stateTarget = 9 - k;
                break;
            }
        }
        break;

    case State::Opening:
        m_currentTarget = kOpening;
        if (eventType == kTouchEnd) {
            if (x != m_lastX || y != m_lastY)
                --m_remaining;
            m_lastX = x;
            m_lastY = y;
        }
        // Other events also return to Select, but with the count unchanged.
        m_state = State::Select;
        break;

    case State::Target:
        m_currentTarget = m_stateTarget;
        m_state = State::Waiting;
        break;

    case State::Waiting: {
        if (eventType != kTouchEnd)
            break;
        // The whole screen is the tolerance: any release on the screen is
        // taken for a target that lies on the screen.
        const double tx = m_tx;
        const double ty = m_ty;
        const bool accepted = 0 <= tx && tx <= screenW && tx - screenW < x && x < tx + screenW
            && 0 <= ty && ty <= screenH && ty - screenH < y && y < ty + screenH;
        if (m_retake != 0) {
            // One touch replaces the pair in place; then the table again.
            if (accepted && (x != m_lastX || y != m_lastY)) {
                step.replace = m_retake;
                step.pair[0] = static_cast<int>(m_tx);
                step.pair[1] = static_cast<int>(m_ty);
                step.pair[2] = static_cast<int>(x);
                step.pair[3] = static_cast<int>(y);
                m_lastX = x;
                m_lastY = y;
                m_retake = 0;
                m_currentTarget = kFinished;
                m_state = State::Finished;
                step.finish = true;
            }
            break;
        }
        if (accepted) {
            if (x != m_lastX || y != m_lastY) {
                step.writePair = true;
                step.pair[0] = static_cast<int>(m_tx);
                step.pair[1] = static_cast<int>(m_ty);
                step.pair[2] = static_cast<int>(x);
                step.pair[3] = static_cast<int>(y);
                --m_remaining;
            }
            m_lastX = x;
            m_lastY = y;
        }
        // A rejected or repeated release leaves m_remaining alone, so Select picks the same target
        // again.
        m_state = m_remaining == 0 ? State::Finished : State::Select;
        break;
    }

    // Repeats on each call until reset(), restart() or startRetake() changes the state.
    case State::Finished:
        m_currentTarget = kFinished;
        step.finish = true;
        break;
    }
    return step;
}
