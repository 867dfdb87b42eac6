/*
 * Moves reports through one non-blocking socket. open takes the descriptor from
 * connectEmulatorSocket and keeps it in m_fd, which send and receive use until close sets it back
 * to -1. Both transfers try the socket first and poll only when it would block, taking each wait
 * from a Deadline, so repeated wake-ups share one timeout. A failed transfer leaves the descriptor
 * open until close or the next open.
 */
#include "EmulatorTransport.h"

#include "Deadline.h"
#include "Diagnostics.h"
#include "emulator_socket.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace padlink {

EmulatorTransport::EmulatorTransport(std::string socketPath)
    : m_path(std::move(socketPath))
{
}

EmulatorTransport::~EmulatorTransport()
{
    close();
}

bool EmulatorTransport::open(int timeoutMs)
{
    // Reopening drops the earlier connection first, so its descriptor does not leak.
    close();
    m_fd = padproto::connectEmulatorSocket(m_path, true, timeoutMs);
    if (m_fd >= 0)
        return true;
    // connectEmulatorSocket sets these two itself, for an overlong or an empty path.
    if (errno == ENAMETOOLONG || errno == EINVAL)
        diag(1, "emulator socket path unusable: '%s'", m_path.c_str());
    else
        diag(1, "connect %s: %s", m_path.c_str(), std::strerror(errno));
    return false;
}

void EmulatorTransport::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool EmulatorTransport::send(const padproto::Report &report, int timeoutMs)
{
    if (m_fd < 0)
        return false;
    const Deadline deadline(timeoutMs);
    for (;;) {
        // MSG_NOSIGNAL turns a vanished peer into an error return; without it SIGPIPE would by
        // default end the host process.
        const ssize_t n = ::send(m_fd, report.data(), report.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == ssize_t(report.size()))
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{m_fd, POLLOUT, 0};
            const int left = deadline.remainingMs();
            if (left == 0)
                return false;
            if (::poll(&p, 1, left) < 0 && errno != EINTR)
                return false;
            if (p.revents & (POLLHUP | POLLERR))
                return false;
            continue;
        }
        diag(2, "send: %s", n < 0 ? std::strerror(errno) : "short packet");
        return false;
    }
}

Transport::Receive EmulatorTransport::receive(padproto::Report &report, int timeoutMs)
{
    if (m_fd < 0)
        return Receive::Gone;
    const Deadline deadline(timeoutMs);
    for (;;) {
        // One byte more than a report, so an oversized packet shows as truncated.
        std::uint8_t buf[padproto::kReportSize + 1];
        // MSG_TRUNC returns the packet's real length: a 100-byte packet gives n = 100 though only
        // 65 bytes are stored, so it fails the test for 64 and is dropped.
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, MSG_DONTWAIT | MSG_TRUNC);
        if (n == ssize_t(padproto::kReportSize)) {
            std::memcpy(report.data(), buf, padproto::kReportSize);
            return Receive::Report;
        }
        if (n == 0)
            return Receive::Gone; // the emulator closed the connection (unplug, reset, exit)
        if (n > 0) {
            diag(2, "dropped a %zd-byte packet", n);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            diag(2, "recv: %s", std::strerror(errno));
            return Receive::Gone;
        }
        // The clock is read only once nothing is queued, so a waiting report is delivered even
        // with a timeout of 0.
        const int left = deadline.remainingMs();
        if (left == 0)
            return Receive::Timeout;
        pollfd p{m_fd, POLLIN, 0};
        const int r = ::poll(&p, 1, left);
        if (r < 0 && errno != EINTR)
            return Receive::Gone;
        if (r == 0)
            return Receive::Timeout;
        // POLLHUP with data still queued: read it first; recv answers 0 once drained.
    }
}

} // namespace padlink
