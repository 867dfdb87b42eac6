// The full-screen calibration window: one screen mode at a time, fed by the
// touch events it receives.
#pragma once

#include "RepaintPolicy.h"
#include "ScreenDefinitionFile.h"
#include "VerificationRun.h"
#include "paintObjectHolder.h"
#include "touchTrace.h"

#include <QDateTime>
#include <QMainWindow>

class QTimer;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Repaint clock: 10 ms. Tests that step frames themselves turn it off.
    static constexpr int kClockMs = 10;
    // The screen mode of the check after a write-back.
    static constexpr int kVerifyMode = 14;

    explicit MainWindow(QWidget *parent = nullptr, bool startClock = true);

    void setMode(int mode);
    // Shows the five crosses of the check after a write-back.
    void startVerification(double limitPx, double mmPerPx);
    const VerificationRun &verification() const { return m_verification; }
    // One line under the calibration screen's content ("Controller not
    // connected"); empty for none.
    void setStatusLine(const QString &line);
    const QString &statusLine() const { return m_statusLine; }
    int mode() const { return m_mode; }
    paintObjectHolder &holder() { return m_holder; }
    QTimer *clock() const { return m_timer; }

    // Every frame, also when nothing changed (the old behaviour; for
    // comparisons and benchmarks).
    void setRepaintAlways(bool always) { m_repaintAlways = always; }
    // Whether the next clock tick asks for a frame.
    bool wantsFrame();
    int paintCount() const { return m_paintCount; }
    const ScreenDefinitionFile &screenFile() const { return m_screenFile; }

signals:
    void backMenu();
    void autoUpdate();
    // Cross k (0..4) was touched.
    void verificationTouched(int k);
    // The fifth cross was touched: the summary is up.
    void verificationMeasured();
    // DONE (true) or RETRY (false) on the summary.
    void verificationClosed(bool done);

public slots:
    // Clock tick: a frame when something can have changed.
    void updateWindow();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    RepaintPolicy::Snapshot snapshot() const;
    qint64 pointFilesStamp() const;

    paintObjectHolder m_holder;
    touchTrace m_trace;
    ScreenDefinitionFile m_screenFile;
    int m_mode = 0;
    QTimer *m_timer = nullptr;

    RepaintPolicy m_policy;
    bool m_repaintAlways = false;
    int m_paintCount = 0;
    // Size and time of the point files while the result table shows them.
    qint64 m_filesStamp = -1;
    VerificationRun m_verification;
    // A touch began on the verification screen: only such a touch's
    // release counts (not the release of the EXIT touch).
    bool m_verifyArmed = false;
    QString m_statusLine;
};
