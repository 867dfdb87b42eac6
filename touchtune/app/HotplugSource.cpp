/*
 * Makes the hot-plug monitor from the discovery backend that the environment selects.
 */
#include "HotplugSource.h"

#include "DiscoveryBackend.h"
#include "HotplugMonitor.h"

namespace touchtune {

HotplugMonitor *createHotplugMonitor(QObject *parent)
{
    return DiscoveryBackend::fromEnvironment().makeMonitor(parent);
}

} // namespace touchtune
