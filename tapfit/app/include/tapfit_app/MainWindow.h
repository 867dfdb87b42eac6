// The full-screen calibration window: one screen mode at a time, fed by the
// touch events it receives. It draws; what each frame decides is in
// CalibrationFrame.
#pragma once

#include "tapfit_app/CalibrationFrame.h"
#include "tapfit_base/ScreenMode.h"
#include "tapfit_base/touchTrace.h"

#include <QMainWindow>
#include <QStringList>

class QTimer;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Repaint clock: 10 ms. Tests that step frames themselves turn it off.
    static constexpr int kClockMs = 10;

    explicit MainWindow(QWidget *parent = nullptr, bool startClock = true);

    void setMode(ScreenMode mode);
    // Shows the five crosses of the check after a write-back.
    void startVerification(double limitPx, double mmPerPx, const std::string &mmNote = {});
    const VerificationRun &verification() const { return m_frame.verification(); }
    // After a FAIL: the earlier calibration RESTORE puts back (empty: none).
    void offerRestore(const QString &what);
    // One line under the calibration screen's content ("Controller not
    // connected"); empty for none.
    void setStatusLine(const QString &line);
    const QString &statusLine() const { return m_statusLine; }
    // Lines at the top of the calibration targets (what happens to the
    // controller when the run is left); none by default.
    void setOpeningLines(const QStringList &lines);
    const QStringList &openingLines() const { return m_openingLines; }
    // A line at the top of the calibration screen (the touch device is not
    // mapped to this monitor); empty for none.
    void setNoticeLine(const QString &line);
    const QString &noticeLine() const { return m_noticeLine; }
    ScreenMode mode() const { return m_frame.mode(); }
    paintObjectHolder &holder() { return m_frame.holder(); }
    QTimer *clock() const { return m_timer; }

    // Every frame, also when nothing changed (the old behaviour; for
    // comparisons and benchmarks).
    void setRepaintAlways(bool always) { m_frame.setRepaintAlways(always); }
    // Whether the next clock tick asks for a frame.
    bool wantsFrame() { return m_frame.wantsFrame(); }
    int paintCount() const { return m_paintCount; }
    const ScreenDefinitionFile &screenFile() const { return m_frame.screenFile(); }

signals:
    void backMenu();
    void autoUpdate();
    // Cross k (0..4) was touched.
    void verificationTouched(int k);
    // The fifth cross was touched: the summary is up.
    void verificationMeasured();
    // DONE (true) or RETRY (false) on the summary.
    void verificationClosed(bool done);
    // RESTORE on the summary of a failed verification.
    void restoreChosen();

public slots:
    // Clock tick: a frame when something can have changed.
    void updateWindow();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    CalibrationFrame m_frame;
    touchTrace m_trace;
    QTimer *m_timer = nullptr;
    int m_paintCount = 0;
    QString m_statusLine;
    QStringList m_openingLines;
    QString m_noticeLine;
};
