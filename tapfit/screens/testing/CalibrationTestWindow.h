#pragma once

#include "paintObjectHolder.h"
#include "touchTrace.h"

#include <QFile>
#include <QMainWindow>

class QTimer;

// A minimal calibration window: one screen mode at a time, fed by touch
// events, repainted like the real one (screen, trace, screen definition
// file, EXIT button, orientation check lines). Used where the real window
// and its menu are not wanted.
class CalibrationTestWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Repaint timer off by default: tests step frames themselves.
    explicit CalibrationTestWindow(bool repaintTimer = false, QWidget *parent = nullptr);

    void setMode(int mode);
    int mode() const { return m_mode; }
    int paintCount() const { return m_paintCount; }
    paintObjectHolder &holder() { return m_holder; }

signals:
    void backMenu();
    void autoUpdate();

public slots:
    void updateWindow() { update(); }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    paintObjectHolder m_holder;
    touchTrace m_trace;
    QFile m_screenFile;
    int m_mode = 0;
    int m_paintCount = 0;
    QTimer *m_timer = nullptr;
};
