// What the calibration window decides on each repaint, drawing aside: the
// calibration run of every target element, the screen definition file, the
// EXIT button, the verification touches, the orientation checks and their
// log lines, and whether the next clock tick needs a frame. The window calls
// beginFrame() before it draws anything and endFrame() once it has drawn;
// everything a frame writes or sets off happens in these two calls, in
// the same order on every frame. No widgets here: a frame can be run and
// its files checked without a window.
#pragma once

#include "tapfit_app/RepaintPolicy.h"
#include "tapfit_app/ScreenDefinitionFile.h"
#include "tapfit_base/ScreenMode.h"
#include "tapfit_screens/OrientationCheck.h"
#include "tapfit_screens/paintObjectHolder.h"
#include "tapfit_screens/VerificationRun.h"

#include <QPoint>
#include <QPointF>
#include <QVector>

#include <functional>
#include <string>

class QTouchEvent;

class CalibrationFrame
{
public:
    // What a frame's touches set off. Each is called while the frame runs
    // and may change the mode (the write-back starts the verification); the
    // frame goes on from the new state. Unset ones are left out.
    struct Events
    {
        // EXIT touched on a finished run with no point off.
        std::function<void()> exitAccepted;
        // Cross k (0..4) was touched.
        std::function<void(int k)> crossTaken;
        // The fifth cross was touched: the summary is up.
        std::function<void()> verificationMeasured;
        // DONE (true) or RETRY (false) on the summary.
        std::function<void(bool done)> verificationClosed;
        // RESTORE on the summary of a failed verification.
        std::function<void()> restoreChosen;
    };

    CalibrationFrame() = default;
    CalibrationFrame(const CalibrationFrame &) = delete;
    CalibrationFrame &operator=(const CalibrationFrame &) = delete;

    void setEvents(Events events) { m_events = std::move(events); }

    // A new screen for the mode (the old one goes first), the mode register
    // and the orientation check's log file follow it.
    void setMode(ScreenMode mode);
    ScreenMode mode() const { return m_mode; }
    // The five crosses of the check after a write-back.
    // mmPerPx 0: no millimetres, mmNote says why.
    void startVerification(double limitPx, double mmPerPx, const std::string &mmNote = {});
    const VerificationRun &verification() const { return m_verification; }
    // After a FAIL: the earlier calibration RESTORE puts back (empty: none).
    void offerRestore(const std::string &what);

    // The current screen, for drawing.
    paintObjectHolder &holder() { return m_holder; }

    // Input: a TouchBegin, TouchUpdate or TouchEnd event; Esc (the points
    // are emptied); anything else that changes what the window shows.
    void touch(const QTouchEvent &event);
    void escape();
    void changed();

    // Every frame, also when nothing changed (the old behaviour; for
    // comparisons and benchmarks).
    void setRepaintAlways(bool always) { m_repaintAlways = always; }
    // Whether the next clock tick needs a frame. Stats the point files
    // while the result table shows them.
    bool wantsFrame();

    // One repaint. `trace` is the touch trace's last drawn positions, before
    // and after the trace is drawn.
    void beginFrame(const QVector<QPoint> &trace);
    void endFrame(const QVector<QPoint> &trace);

    const ScreenDefinitionFile &screenFile() const { return m_screenFile; }

private:
    RepaintPolicy::Snapshot snapshot(const QVector<QPoint> &trace) const;
    qint64 pointFilesStamp() const;
    // Where a finger was for a raw touch while the result table shows (the
    // fit of its pairs); the touch itself otherwise. False where the fit
    // cannot place it.
    bool onScreen(const QPointF &raw, QPointF &at) const;
    void takeExit(const QVector<QPointF> &touches, double W, double H);
    void takeVerification(const QVector<QPointF> &touches, int eventType, double W, double H);
    bool checkOrientation(const QVector<QPointF> &touches, double W, double H);

    Events m_events;
    paintObjectHolder m_holder;
    ScreenDefinitionFile m_screenFile;
    ScreenMode m_mode = ScreenMode::Unset;
    OrientationCheck m_orientation;

    RepaintPolicy m_policy;
    RepaintPolicy::Snapshot m_before;
    bool m_repaintAlways = false;
    // Size and time of the point files while the result table shows them.
    qint64 m_filesStamp = -1;
    VerificationRun m_verification;
    // A touch began on the verification screen: only such a touch's
    // release counts (not the release of the EXIT touch).
    bool m_verifyArmed = false;
};
