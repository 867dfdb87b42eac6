/*
 * Holds the choice between emulator and hidraw as a kind plus a socket path, and turns it into
 * objects on request. makeEnumerator and makeMonitor branch on the same kind, so a new kind needs
 * a branch in both, or it falls through to hidapi and udev.
 */
#include "touchtune_discovery/DiscoveryBackend.h"

#include "identity.h"
#include "touchtune_discovery/EmulatorEnumerator.h"
#include "touchtune_discovery/EmulatorHotplugMonitor.h"
#include "touchtune_discovery/HidapiEnumerator.h"
#include "touchtune_discovery/UdevHotplugMonitor.h"

#include <QString>

#include <cstdlib>

DiscoveryBackend::DiscoveryBackend(Kind kind, std::string socketPath)
    : m_kind(kind)
    , m_socketPath(std::move(socketPath))
{
}

DiscoveryBackend DiscoveryBackend::fromEnvironment()
{
    const char *socket = std::getenv(padproto::kEmulatorVariable);
    // A variable that is set but empty counts as unset and selects hidraw.
    if (socket && *socket)
        return emulator(socket);
    return hidraw();
}

DiscoveryBackend DiscoveryBackend::hidraw()
{
    return DiscoveryBackend(Kind::Hidraw, std::string());
}

DiscoveryBackend DiscoveryBackend::emulator(std::string socketPath)
{
    return DiscoveryBackend(Kind::Emulator, std::move(socketPath));
}

std::unique_ptr<IHidEnumerator> DiscoveryBackend::makeEnumerator() const
{
    if (m_kind == Kind::Emulator)
        return std::make_unique<EmulatorEnumerator>(m_socketPath);
    return std::make_unique<HidapiEnumerator>();
}

HotplugMonitor *DiscoveryBackend::makeMonitor(QObject *parent) const
{
    if (m_kind == Kind::Emulator)
        return new EmulatorHotplugMonitor(QString::fromStdString(m_socketPath), parent);
    return new UdevHotplugMonitor(parent);
}
