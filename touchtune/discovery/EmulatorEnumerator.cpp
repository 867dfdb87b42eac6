/*
 * Presents the emulator's socket as a single HID interface. paths() only tests that the socket
 * exists and takes a connection; describe() opens a connection of its own, sends an identify
 * request and builds the interface from the decoded answer. No connection is kept between calls,
 * so the emulator may go away between the two, and describe() then returns an empty list.
 */
#include "touchtune_discovery/EmulatorEnumerator.h"

#include "emulator_socket.h"
#include "identity.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero because poll() takes a negative timeout as waiting without limit.
int msLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

class Connection
{
public:
    Connection(const std::string &path, int timeoutMs)
        : m_fd(padproto::connectEmulatorSocket(path, true, timeoutMs))
    {
    }
    ~Connection() { close(); }
    // Copying is disabled because two owners would close the same descriptor.
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool isOpen() const { return m_fd >= 0; }

    // The identify answer's payload, or false when none came in time.
    bool identify(int timeoutMs, padproto::Report &answer)
    {
        const std::uint8_t seq = 0x5A;
        const padproto::Report request = padproto::makeReport(padproto::kIdentify, seq, 0);
        // A short send counts as failure, and MSG_NOSIGNAL turns a closed peer into an error
        // return instead of a SIGPIPE.
        if (::send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
            return false;
        // One deadline covers the whole exchange, so unrelated packets cannot prolong it: with
        // 2000 ms, a stray packet after 1500 ms leaves 500 ms for the next poll.
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            const int r = ::poll(&p, 1, msLeft(deadline));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return false;
            // One byte more than a report, so an oversized packet shows.
            std::uint8_t buf[padproto::kReportSize + 1];
            // MSG_TRUNC makes recv return the packet's real length even when it exceeds the
            // buffer, and MSG_DONTWAIT keeps a wake-up with nothing to read from blocking past the
            // deadline.
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, MSG_DONTWAIT | MSG_TRUNC);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            if (n <= 0)
                return false;
            if (n != ssize_t(padproto::kReportSize))
                continue;
            std::memcpy(answer.data(), buf, padproto::kReportSize);
            // Reports with another command or sequence number are skipped; the first that matches
            // both decides the result by its status.
            if (padproto::command(answer) == padproto::kIdentify && padproto::sequence(answer) == seq)
                return padproto::status(answer) == padproto::kOk;
        }
    }

private:
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    int m_fd = -1;
};

bool isSocket(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

} // namespace

EmulatorEnumerator::EmulatorEnumerator(std::string socketPath, int timeoutMs)
    : m_socketPath(std::move(socketPath))
    , m_timeoutMs(timeoutMs)
{
}

std::optional<std::vector<std::string>> EmulatorEnumerator::paths()
{
    // No emulator is an empty system, not a missing list.
    if (!isSocket(m_socketPath) || !Connection(m_socketPath, m_timeoutMs).isOpen())
        return std::vector<std::string>();
    return std::vector<std::string>{m_socketPath};
}

std::vector<HidInterface> EmulatorEnumerator::describe(const std::string &path)
{
    if (path != m_socketPath)
        return {};
    // The timeout is given in full to the connect and again to the identify exchange.
    Connection c(m_socketPath, m_timeoutMs);
    padproto::Report answer{};
    if (!c.isOpen() || !c.identify(m_timeoutMs, answer))
        return {};
    const std::optional<padproto::Identity> id =
        padproto::decodeIdentity(padproto::payload(answer), padproto::payloadLength(answer));
    if (!id)
        return {};
    HidInterface i;
    i.path = path;
    i.vendorId = id->vendorId;
    i.productId = id->productId;
    // The emulator stands for the controller's own collection.
    i.usagePage = padproto::kUsagePage;
    i.usage = padproto::kUsage;
    return {i};
}
