// Asks which monitor to calibrate on: one window on every monitor, each
// saying its number, name and size. A key (its number) or a mouse click
// answers; a touch cannot, since under X's default mapping a touch may land
// on another monitor than the finger. Esc answers "none".
#pragma once

#include "tapfit_display/Monitor.h"

#include <QObject>
#include <QVector>
#include <QWidget>

class MonitorChooser : public QObject
{
    Q_OBJECT

public:
    static QString title() { return QStringLiteral("Choose the touch monitor"); }

    explicit MonitorChooser(const MonitorList &monitors);
    ~MonitorChooser() override;

    // Shows the windows and waits for the answer: the monitor's index, or
    // -1 for Esc.
    int exec();
    void choose(int index);

    const QVector<QWidget *> &windows() const { return m_windows; }

signals:
    void chosen(int index);

private:
    QVector<QWidget *> m_windows;
    int m_answer = -1;
    bool m_done = false;
};
