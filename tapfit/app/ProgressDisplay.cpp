#include "ProgressDisplay.h"

#include "tapfit_base/UpdateBar.h"

#include <QString>

ProgressDisplay::ProgressDisplay(bool startThread)
    : m_startThread(startThread)
{
}

// Also when the step ended with an exception: the dialog goes with it.
ProgressDisplay::~ProgressDisplay() = default;

void ProgressDisplay::start(const std::string &title, int width, int height)
{
    m_bar.reset(new UpdateBar);
    m_bar->setTitle(QString::fromStdString(title));
    m_bar->setSize(width, height);
    if (m_startThread)
        m_bar->start();
}

void ProgressDisplay::finish()
{
    m_bar.reset();
}
