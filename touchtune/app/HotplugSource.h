// The one place the settings utility asks discovery for hot-plug notifications.
#pragma once

#include "HotplugMonitor.h"

namespace touchtune {

// The platform's monitor (the emulator's socket or udev), not yet started.
HotplugMonitor *createHotplugMonitor(QObject *parent = nullptr);

} // namespace touchtune
