#include "HotplugSource.h"

#include "HotplugMonitor.h"

namespace touchtune {

HotplugMonitor *createHotplugMonitor(QObject *parent)
{
    return makeHotplugMonitor(parent);
}

} // namespace touchtune
