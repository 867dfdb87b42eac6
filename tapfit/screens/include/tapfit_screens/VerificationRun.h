// The check after a write-back: five crosses off the 3 x 3 grid of targets,
// one touch each through the controller's new calibration, then a summary
// with DONE and RETRY at the places of EXIT and RETRY, and after a FAIL,
// when an earlier calibration can go back, RESTORE beside RETRY. Free of Qt
// so it can be driven without a window.
#pragma once

#include "tapfit_report/CalibrationReport.h"

#include <string>

class VerificationRun
{
public:
    static constexpr int kChecks = 5;
    // QEvent::TouchEnd: only a release is a touch.
    static constexpr int kTouchEnd = 196;

    enum class Button { None, Done, Retry, Restore };

    // Cross k (0..4): (0.3W, 0.25H), (0.7W, 0.25H), (0.5W, 0.5H),
    // (0.3W, 0.75H), (0.7W, 0.75H).
    static void crossAt(int k, double screenW, double screenH, double &x, double &y);

    // mmNote: why there are no millimetres (mmPerPx 0), for the report.
    // The crosses, touches and errors are in the screen's device pixels;
    // the buttons are drawn in logical ones, pixelRatio times smaller.
    void reset(double screenW, double screenH, double limitPx, double mmPerPx = 0, const std::string &mmNote = {},
               double pixelRatio = 1);
    double pixelRatio() const { return m_ratio; }

    // The cross awaiting its touch (0..4); kChecks once all are taken.
    int current() const { return int(m_result.checks.size()); }
    bool done() const { return current() >= kChecks; }

    // A touch point of the latest event. While crosses remain, a fresh
    // release (not where the last one was) is taken for the current cross;
    // true when it was. A release farther than strayPx() from the cross is
    // a stray and asked again, unless it lands where the last stray did
    // (within strayPx() of it): then the calibration puts the cross there
    // and it counts. Once done, a fresh release on DONE, RETRY or a shown
    // RESTORE is returned by button(). After a FAIL the touches come through
    // a calibration known to be off: a release that misses every button is
    // tried again where the error measured at the nearest cross says the
    // finger was.
    bool take(double x, double y, int eventType);
    Button button() const { return m_button; }

    // The earlier calibration RESTORE would put back, as the summary names
    // it; empty: none can go back. Until reset().
    void offerRestore(std::string what) { m_restoreOffered = std::move(what); }
    const std::string &restoreOffered() const { return m_restoreOffered; }
    // RESTORE is on the summary: a FAIL, and an earlier calibration offered.
    bool restoreShown() const { return done() && !m_result.pass && !m_restoreOffered.empty(); }

    // A few times the pass limit, and never inside the drawn cross.
    static constexpr double kStrayTimesLimit = 5;
    double strayPx() const { return m_strayPx; }
    // How far the last release asked again lay from its cross; 0 when the
    // last release was taken.
    double strayDistance() const { return m_strayDistance; }
    // Releases asked again since the reset.
    int strays() const { return m_strays; }

    const calreport::Verification &result() const { return m_result; }

private:
    Button buttonAt(double x, double y) const;

    double m_w = 0, m_h = 0;
    double m_ratio = 1;
    calreport::Verification m_result;
    double m_lastX = -1, m_lastY = -1;
    bool m_hasLast = false;
    Button m_button = Button::None;
    std::string m_restoreOffered;
    double m_strayPx = 0;
    double m_strayDistance = 0;
    int m_strays = 0;
    bool m_hasStray = false;
    double m_strayX = 0, m_strayY = 0;
};
