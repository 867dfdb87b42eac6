// The one place that chooses where touchtune looks for the controller: the
// emulator when PADLINK_EMULATOR holds its socket path, otherwise the real
// hidraw devices. The choice is made once, at construction, and the
// enumerator and the hot-plug monitor it builds always belong together.
#pragma once

#include <memory>
#include <string>

class HotplugMonitor;
class IHidEnumerator;
class QObject;

class DiscoveryBackend
{
public:
    enum class Kind { Hidraw, Emulator };

    // What the environment asks for. The program asks once, at start-up,
    // and hands the answer to the search and to the hot-plug watcher.
    static DiscoveryBackend fromEnvironment();
    static DiscoveryBackend hidraw();
    static DiscoveryBackend emulator(std::string socketPath);

    Kind kind() const { return m_kind; }
    // The emulator's socket; empty for hidraw.
    const std::string &socketPath() const { return m_socketPath; }

    // hidapi's list, or the emulator as the one interface there is.
    std::unique_ptr<IHidEnumerator> makeEnumerator() const;
    // udev's hidraw events, or the emulator's socket coming and going.
    // Owned by `parent` when one is given, else by the caller.
    HotplugMonitor *makeMonitor(QObject *parent = nullptr) const;

private:
    DiscoveryBackend(Kind kind, std::string socketPath);

    Kind m_kind;
    std::string m_socketPath;
};
