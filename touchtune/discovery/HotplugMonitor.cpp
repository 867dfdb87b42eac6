/*
 * Builds the emulator monitor when PADLINK_EMULATOR is non-empty, otherwise the udev one, passing
 * parent on.
 */
#include "HotplugMonitor.h"

#include "EmulatorHotplugMonitor.h"
#include "UdevHotplugMonitor.h"

HotplugMonitor *makeHotplugMonitor(QObject *parent)
{
    const QString socket = qEnvironmentVariable("PADLINK_EMULATOR");
    if (!socket.isEmpty())
        return new EmulatorHotplugMonitor(socket, parent);
    return new UdevHotplugMonitor(parent);
}
