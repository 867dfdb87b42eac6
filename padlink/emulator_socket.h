// Reaching the emulator: its report socket (the path in PADLINK_EMULATOR)
// and its control socket beside it. Header-only, POSIX: shared by the
// library, the emulator itself and touchtune's discovery.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace padproto {

// The control socket's name: the report socket's path and this.
constexpr const char *kControlSuffix = ".ctl";

inline std::string controlSocketPath(const std::string &socketPath)
{
    return socketPath + kControlSuffix;
}

// Connects a packet socket to `path`. A full backlog (EAGAIN: the emulator
// is busy, not gone) is tried again for up to `busyWaitMs`. Returns the
// descriptor, or -1 with errno set (ENAMETOOLONG when the path does not
// fit a socket address, EINVAL for an empty one).
inline int connectEmulatorSocket(const std::string &path, bool nonBlocking = false, int busyWaitMs = 0)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        errno = path.empty() ? EINVAL : ENAMETOOLONG;
        return -1;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyWaitMs);
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
        if (fd < 0)
            return -1;
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0)
            return fd;
        const int err = errno;
        ::close(fd);
        if (err != EAGAIN || std::chrono::steady_clock::now() >= deadline) {
            errno = err;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace padproto
