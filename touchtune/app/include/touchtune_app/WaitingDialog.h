// A small dialog with a running progress bar, shown while the controller's
// data loads. The bar only shows that work goes on: it starts over after
// `maximum` ticks.
#pragma once

#include <QDialog>
#include <QTimer>

class QHBoxLayout;
class QProgressBar;

namespace touchtune {

class WaitingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit WaitingDialog(QWidget *parent = nullptr);

    // Ticks every `interval` ms over 0..`maximum`; the bar starts at 0 and
    // `count` keeps its value.
    void startProgress(int interval, int maximum);

    int currentCount() const { return count; }
    int tickInterval() const { return interval; }
    int tickMaximum() const { return maximum; }
    bool isTicking() const { return timer.isActive(); }
    QProgressBar *progressBar() const { return bar; }

public Q_SLOTS:
    void Stop();
    void UpdateSlot();

private:
    int count = 0;
    int interval = 0;
    int maximum = 0;
    QTimer timer;
    QProgressBar *bar;
    QHBoxLayout *layout;
};

} // namespace touchtune
