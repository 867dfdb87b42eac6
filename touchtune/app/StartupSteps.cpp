/*
 * Start-up helpers: a bounded wait for the type, the progress range chosen from it, and window
 * centring.
 */
#include "touchtune_app/StartupSteps.h"

namespace touchtune {

int waitForType(const std::atomic<int> &type, const std::function<void(int ms)> &sleepMs)
{
    // -1 means not known yet; after kTypePolls sleeps the wait ends and may still return -1.
    for (int i = 0; i < kTypePolls && type.load() == -1; ++i)
        sleepMs(kTypePollMs);
    return type.load();
}

int progressMaximum(int type)
{
    return type == 2 ? 200 : 500;
}

QPoint centredPosition(const QSize &desktop, const QSize &window)
{
    return QPoint((desktop.width() - window.width()) / 2, (desktop.height() - window.height()) / 2);
}

QPoint centredPosition(const QRect &monitor, const QSize &window)
{
    return monitor.topLeft() + centredPosition(monitor.size(), window);
}

} // namespace touchtune
