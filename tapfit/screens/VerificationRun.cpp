/*
 * Collects one touch for each cross in turn and, once all are in, reads later releases as button
 * presses. reset() must come first, since it sets the screen size, limits and stray distance that
 * the other methods use. take() compares each release with the current cross and either keeps the
 * pair or remembers a stray; the last pair kept triggers the summary.
 */
#include "tapfit_screens/VerificationRun.h"

#include "tapfit_base/TargetRing.h"
#include "tapfit_screens/ButtonLayout.h"

#include <algorithm>
#include <cmath>

void VerificationRun::crossAt(int k, double W, double H, double &x, double &y)
{
    static const double places[kChecks][2] = {{0.3, 0.25}, {0.7, 0.25}, {0.5, 0.5}, {0.3, 0.75}, {0.7, 0.75}};
    // An index out of range gives the first or last cross. On a 1920 x 1080 screen, k = 1 gives
    // (1344, 270).
    const int i = k < 0 ? 0 : (k >= kChecks ? kChecks - 1 : k);
    x = places[i][0] * W;
    y = places[i][1] * H;
}

void VerificationRun::reset(double screenW, double screenH, double limitPx, double mmPerPx, const std::string &mmNote,
                            double pixelRatio)
{
    m_w = screenW;
    m_h = screenH;
    m_ratio = pixelRatio > 0 ? pixelRatio : 1;
    m_result = calreport::Verification();
    m_result.limitPx = limitPx;
    m_result.mmPerPx = mmPerPx;
    m_result.mmNote = mmPerPx > 0 ? std::string() : mmNote;
    m_hasLast = false;
    m_button = Button::None;
    m_restoreOffered.clear();
    // The cross's arms reach two ring radii.
    m_strayPx = std::max(kStrayTimesLimit * limitPx, 2 * TargetRing::radius(screenH));
    m_strayDistance = 0;
    m_strays = 0;
    m_hasStray = false;
}

VerificationRun::Button VerificationRun::buttonAt(double x, double y) const
{
    // The buttons keep their size in logical pixels.
    const double w = m_w / m_ratio, h = m_h / m_ratio;
    x /= m_ratio;
    y /= m_ratio;
    if (ButtonLayout::hit(ButtonLayout::exitCentre(w, h), x, y))
        return Button::Done;
    if (ButtonLayout::hit(ButtonLayout::retryCentre(w, h), x, y))
        return Button::Retry;
    // RETRY is tested first because the two squares overlap when the logical width is below 616:
    // at 400, RESTORE is centred at 346 and x from 296 to 350 goes to RETRY.
    if (restoreShown() && ButtonLayout::hit(ButtonLayout::restoreCentre(w, h), x, y))
        return Button::Restore;
    return Button::None;
}

bool VerificationRun::take(double x, double y, int eventType)
{
    // A release with the same coordinates as the last one is ignored, so one touch reported twice
    // cannot answer two crosses.
    if (eventType != kTouchEnd || (m_hasLast && x == m_lastX && y == m_lastY))
        return false;
    m_lastX = x;
    m_lastY = y;
    m_hasLast = true;
    if (done()) {
        m_button = buttonAt(x, y);
        // After a failure the touches may be too far off to hit a button, so a miss is tried
        // again, moved back by the error of the nearest check. If that check was touched 80 px
        // right of its cross, a release at x = 1510 becomes 1430, which is inside RETRY on a 1920
        // wide screen at ratio 1.
        if (m_button == Button::None && !m_result.pass && !m_result.checks.empty()) {
            const calreport::VerificationCheck *nearest = nullptr;
            double best = 0;
            for (const calreport::VerificationCheck &c : m_result.checks) {
                // Distance is taken to the touch, not the cross, because the release carries the
                // same kind of error. Squares are enough for comparing.
                const double d = (c.touchX - x) * (c.touchX - x) + (c.touchY - y) * (c.touchY - y);
                if (!nearest || d < best) {
                    nearest = &c;
                    best = d;
                }
            }
            m_button = buttonAt(x - (nearest->touchX - nearest->crossX), y - (nearest->touchY - nearest->crossY));
        }
        return false;
    }
    calreport::VerificationCheck c;
    crossAt(current(), m_w, m_h, c.crossX, c.crossY);
    const double off = std::hypot(x - c.crossX, y - c.crossY);
    // A second touch close to the last stray is kept whatever its error, so a calibration that is
    // far off can still be measured instead of being asked for again without end.
    const bool again = m_hasStray && std::hypot(x - m_strayX, y - m_strayY) <= m_strayPx;
    if (off > m_strayPx && !again) {
        // A stray (a palm, the wrong cross): counted, it would shift every
        // later check by one.
        m_hasStray = true;
        m_strayX = x;
        m_strayY = y;
        m_strayDistance = off;
        ++m_strays;
        return false;
    }
    m_hasStray = false;
    m_strayDistance = 0;
    c.touchX = x;
    c.touchY = y;
    m_result.checks.push_back(c);
    if (done())
        calreport::summarize(m_result);
    // True means a check was added; a button press returns false and is left in m_button.
    return true;
}
