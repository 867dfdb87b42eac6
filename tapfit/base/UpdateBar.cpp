/*
 * Shows a progress bar stepped by a 500 ms timer, beside a thread that only sleeps. The ticks come
 * from the event loop of the thread that built the object, so the bar stands still while that
 * thread is blocked.
 */
#include "tapfit_base/UpdateBar.h"

#include "tapfit_base/ProgressBar.h"

#include <QTimer>

UpdateBar::UpdateBar()
    : QThread(nullptr)
    , m_bar(new ProgressBar)
    , m_timer(new QTimer)
{
    m_bar->resize(250, 20);
    m_bar->setMaximum(100);
    m_bar->setMinimum(0);
    m_bar->setValue(0);
    m_timer->start(500);
    QObject::connect(m_timer, &QTimer::timeout, m_bar, &ProgressBar::stepOne);
    m_bar->show();
}

UpdateBar::~UpdateBar()
{
    // Destroying a running QThread aborts the process: let the sleep end.
    wait();
    delete m_timer;
    delete m_bar;
}

void UpdateBar::setTitle(const QString &title)
{
    m_bar->setWindowTitle(title);
}

void UpdateBar::setSize(int width, int height)
{
    m_bar->resize(width, height);
}

void UpdateBar::run()
{
    QThread::msleep(500);
}
