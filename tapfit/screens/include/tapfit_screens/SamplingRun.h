#pragma once

// One calibration run of a target element: which touch release belongs to
// which target, when the point files open, take a pair and close. Kept free
// of Qt so a run can be driven and checked without a window.
//
// TargetSampler calls, on every frame: beginFrame(); then for each current
// touch point retryHit()/restart() and advance(); after each advance it sets
// the position of the target it shows.
class SamplingRun
{
public:
    enum class State { Select, Opening, Target, Waiting, Finished };

    // Values of currentTarget() besides 1..9.
    static constexpr int kOpening = 0;
    static constexpr int kFinished = 10;
    // QEvent::TouchEnd; only a release counts as a touch.
    static constexpr int kTouchEnd = 196;
    // Half size of the RETRY square.
    static constexpr double kButtonTolerance = 50.0;

    // What one step asks of the element.
    struct Step
    {
        bool openFiles = false;   // truncate the point files, flash the centre circle
        bool writePair = false;   // append pair[] to the four point files
        int pair[4] = {0, 0, 0, 0}; // target x, target y, touch x, touch y (truncated)
        bool finish = false;      // close the point files, mark the calibration done
        int replace = 0;          // n: pair[] replaces pair n (1..9) in the point files
    };

    explicit SamplingRun(int count = 10);

    // Reset at construction: also forgets the last sample position.
    void reset(int count);
    // RETRY: a new run; the last sample position is kept.
    void restart(int count);

    // Start of a repaint: a run with nothing left to take is over.
    void beginFrame();
    // RETRY is live only once the run has taken all its touches.
    bool retryHit(double x, double y, double screenW, double screenH) const;
    // On the result table: a fresh release (not at the last sample
    // position) takes the position as the last sample and returns true; the
    // caller then sees which row it hit.
    bool takeTableTouch(double x, double y, int eventType);
    // Lights target n (1..9) again: the next accepted release replaces its
    // pair. Only once the run has taken all its touches.
    bool startRetake(int n);
    // n while a retake waits for its touch, 0 otherwise.
    int retake() const { return m_retake; }

    // Advances the run state once for touch point (x, y) of an event of the
    // given QEvent type, on a screen of screenW x screenH.
    Step advance(double x, double y, int eventType, double screenW, double screenH);

    // The target position last drawn; the acceptance test compares with it.
    void setTargetPosition(float tx, float ty)
    {
        m_tx = tx;
        m_ty = ty;
    }
    float targetX() const { return m_tx; }
    float targetY() const { return m_ty; }

    State state() const { return m_state; }
    // n of "Target n" while state() is Target.
    int stateTarget() const { return m_stateTarget; }
    int currentTarget() const { return m_currentTarget; }
    bool showsTarget() const { return m_currentTarget >= 1 && m_currentTarget <= 9; }
    int remaining() const { return m_remaining; }
    int count() const { return m_count; }
    double lastX() const { return m_lastX; }
    double lastY() const { return m_lastY; }

    bool openingTextShown() const { return m_remaining == m_count; }
    bool resultTableShown() const { return m_remaining == 0 && m_retake == 0; }
    bool largeNumberShown() const { return m_remaining != 9 * m_count / 10 && m_retake == 0; }
    // Target n is highlighted while the last of its touches is awaited.
    bool highlighted(int n) const
    {
        return m_retake != 0 ? n == m_retake : m_remaining == (9 - n) * m_count / 10 + 1;
    }

private:
    State m_state = State::Select;
    int m_stateTarget = 0;
    int m_currentTarget = kOpening;
    int m_count = 10;
    int m_remaining = 10;
    double m_lastX = 0;
    double m_lastY = 0;
    float m_tx = 0;
    float m_ty = 0;
    int m_retake = 0;
};
