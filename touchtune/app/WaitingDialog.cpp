/*
 * Shows that work is going on, not how far it has come: each timer tick moves the bar one step,
 * and it starts over until Stop is called.
 */
#include "touchtune_app/WaitingDialog.h"

#include <QHBoxLayout>
#include <QProgressBar>

namespace touchtune {

WaitingDialog::WaitingDialog(QWidget *parent)
    : QDialog(parent)
    , bar(new QProgressBar(this))
    , layout(new QHBoxLayout(this))
{
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    layout->addWidget(bar);
    connect(&timer, &QTimer::timeout, this, &WaitingDialog::UpdateSlot);
}

void WaitingDialog::startProgress(int interval, int maximum)
{
    this->interval = interval;
    this->maximum = maximum;
    timer.start(interval);
    bar->setRange(0, maximum);
    bar->setValue(0);
}

void WaitingDialog::Stop()
{
    timer.stop();
    close();
}

void WaitingDialog::UpdateSlot()
{
    // With a maximum of 200 the bar runs from 0 to 199, then returns to 0.
    count += 1;
    // A count left from a longer range (the dialog serves each reload) wraps too.
    if (count >= maximum)
        count = 0;
    bar->setValue(count);
}

} // namespace touchtune
