/*
 * Carries reports between socket clients and the ControllerCore from a single poll loop. A packet
 * read from a data connection goes to the core at once, but its answers wait in m_events with due
 * times from LinkTiming, and the poll timeout follows the front of that queue. m_dataListen tells
 * whether the device is plugged in: unplugging closes the data connections and empties the queue,
 * while control connections live on. Because handling one event can drop other connections, later
 * steps look a data connection up by id instead of keeping a pointer or descriptor.
 */
#include "PadServer.h"

#include "emulator_socket.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace padsim {

using padproto::Report;

namespace {

// A test suite runs many programs against one emulator at once, each
// holding a connection; a refused one reads as "no controller found".
// Well under the usual 1024 open files.
constexpr std::size_t kMaxConnections = 256;
// Answer reports one connection may have waiting on the link.
constexpr int kMaxScheduled = 64;

void logLine(const std::string &s)
{
    std::fprintf(stderr, "padsim: %s\n", s.c_str());
    std::fflush(stderr);
}

bool makeAddress(const std::string &path, sockaddr_un &addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The path must leave room for its ending NUL, which the memset has already supplied, since
    // only the path's own bytes are copied.
    if (path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    return true;
}

// True when something accepts connections at `path`.
bool isServed(const std::string &path)
{
    // A socket file left behind by a dead process refuses the connection, so it counts as not
    // served and may be replaced.
    const int fd = padproto::connectEmulatorSocket(path);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Listens at `path`. The socket is bound under a staging name and renamed
// into place once it listens, so the path never exists without accepting.
int listenAt(const std::string &path)
{
    const std::string staging = path + ".new";
    sockaddr_un addr;
    // The staging name is four characters longer than the final one, so it is the one that has to
    // fit sun_path.
    if (!makeAddress(staging, addr)) {
        logLine("socket path too long: " + path);
        return -1;
    }
    // SOCK_SEQPACKET keeps packet boundaries, so one receive is one report. Non-blocking mode lets
    // the accept loops run until nothing is pending.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        logLine(std::string("socket: ") + std::strerror(errno));
        return -1;
    }
    ::unlink(staging.c_str());
    // The rename also replaces a stale socket at the path in one step, and the listening socket
    // stays reachable under its new name.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
        ::rename(staging.c_str(), path.c_str()) != 0) {
        // Logged before the cleanup calls, which could overwrite errno.
        logLine("cannot listen at " + path + ": " + std::strerror(errno));
        ::unlink(staging.c_str());
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends one packet without blocking and without SIGPIPE.
bool sendPacket(int fd, const void *data, std::size_t len)
{
    for (;;) {
        const ssize_t n = ::send(fd, data, len, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == ssize_t(len))
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        // A full send buffer ends here too. Nothing is kept for a retry, so the caller has to
        // treat the packet as lost.
        return false;
    }
}

// Receives one packet; `truncated` when it was longer than the buffer.
ssize_t receivePacket(int fd, void *buf, std::size_t len, bool &truncated)
{
    iovec iov{buf, len};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    for (;;) {
        const ssize_t n = ::recvmsg(fd, &msg, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        // The excess of a longer packet is discarded and n still reads as a full buffer, so this
        // flag is the only sign of it.
        truncated = (msg.msg_flags & MSG_TRUNC) != 0;
        return n;
    }
}

} // namespace

// Opens nothing; run() does that. m_control gets a reference to this object before m_timing and
// the members after it are initialised, so ControlHandler's constructor must not call back into
// the link.
PadServer::PadServer(const ServeOptions &options, ControllerCore &core)
    : m_options(options),
      m_core(core),
      m_control(core, *this),
      m_ctlPath(padproto::controlSocketPath(options.socketPath)),
      m_timing(options.latencyUs),
      m_resetDelayMs(options.resetDelayMs)
{
}

// Removes a path only if this object listens there. When openControl() gives up because another
// emulator is serving, that emulator's sockets stay in place.
PadServer::~PadServer()
{
    for (const Conn &c : m_data)
        ::close(c.fd);
    for (int fd : m_ctl)
        ::close(fd);
    if (m_dataListen >= 0) {
        ::close(m_dataListen);
        ::unlink(m_options.socketPath.c_str());
    }
    if (m_ctlListen >= 0) {
        ::close(m_ctlListen);
        ::unlink(m_ctlPath.c_str());
    }
    if (m_signalFd >= 0)
        ::close(m_signalFd);
}

bool PadServer::openControl()
{
    // Only ever replace a stale socket, never a file that happens to be there.
    for (const std::string &p : {m_options.socketPath, m_ctlPath}) {
        struct stat st{};
        // lstat does not follow links, so a symbolic link is refused as well. A path that does not
        // exist passes.
        if (::lstat(p.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode)) {
            logLine(p + " exists and is not a socket");
            return false;
        }
    }
    // Must come before listenAt(), whose rename would take the path away from a running emulator.
    if (isServed(m_options.socketPath) || isServed(m_ctlPath)) {
        logLine("another emulator already serves " + m_options.socketPath);
        return false;
    }
    m_ctlListen = listenAt(m_ctlPath);
    return m_ctlListen >= 0;
}

bool PadServer::plug()
{
    m_replugAt = 0;
    // Plugging in twice succeeds and leaves the running link timing alone; only a new listener
    // resets it.
    if (m_dataListen >= 0)
        return true;
    m_dataListen = listenAt(m_options.socketPath);
    if (m_dataListen < 0)
        return false;
    m_timing.reset();
    return true;
}

void PadServer::unplug()
{
    m_replugAt = 0;
    if (m_dataListen >= 0) {
        // Remove the path first: whoever watches it sees the device go.
        ::unlink(m_options.socketPath.c_str());
        ::close(m_dataListen);
        m_dataListen = -1;
    }
    for (const Conn &c : m_data)
        ::close(c.fd);
    m_data.clear();
    m_events.clear();
    // Runs even if the device was already unplugged, so an unplug always restarts the core.
    m_core.powerCycle();
}

void PadServer::reenumerate()
{
    unplug();
    // Set after unplug(), which clears it. Times are in microseconds: a delay of 300 ms gives
    // now() + 300000. Widening to 64 bits first keeps large delays from overflowing the product.
    m_replugAt = now() + std::uint64_t(m_resetDelayMs) * 1000u;
    // Zero means that no return is pending, so a real deadline must not have that value.
    if (m_replugAt == 0)
        m_replugAt = 1;
}

// The pointer goes into m_data and is stale once a connection is added or erased.
PadServer::Conn *PadServer::findData(std::uint64_t id)
{
    for (Conn &c : m_data)
        if (c.id == id)
            return &c;
    return nullptr;
}

void PadServer::closeData(std::uint64_t id)
{
    const auto it = std::find_if(m_data.begin(), m_data.end(), [id](const Conn &c) { return c.id == id; });
    if (it == m_data.end())
        return;
    ::close(it->fd);
    m_data.erase(it);
    // Drops the answers still queued for this connection. A queued reset stays, because the device
    // resets even if the client that asked for it has left.
    m_events.erase(std::remove_if(m_events.begin(), m_events.end(),
                                  [id](const Event &e) { return !e.reset && e.conn == id; }),
                   m_events.end());
}

void PadServer::acceptData()
{
    for (;;) {
        const int fd = ::accept4(m_dataListen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // Over the limit, the connection is accepted and then closed. Left in the backlog, it
        // would keep the listener readable and the poll loop spinning.
        if (m_data.size() >= kMaxConnections) {
            ::close(fd);
            continue;
        }
        // Ids count up from 1 and are not reused, unlike descriptors, so a late event cannot reach
        // a newer client.
        m_data.push_back(Conn{fd, m_nextId++, 0});
    }
}

void PadServer::acceptControl()
{
    for (;;) {
        const int fd = ::accept4(m_ctlListen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        if (m_ctl.size() >= kMaxConnections) {
            ::close(fd);
            continue;
        }
        m_ctl.push_back(fd);
    }
}

void PadServer::readData(Conn &c)
{
    std::uint8_t buf[padproto::kReportSize];
    bool truncated = false;
    const ssize_t n = receivePacket(c.fd, buf, sizeof buf, truncated);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return;
    // Zero means the peer closed. closeData() erases the element c refers to, so c must not be
    // touched afterwards.
    if (n <= 0) {
        closeData(c.id);
        return;
    }
    const std::uint64_t id = c.id;
    std::vector<Report> responses;
    bool reset = false;
    // The length alone is not enough: a 65-byte packet also returns 64. In the answer, a one-byte
    // packet gets 0 for its second byte, as buf[1] was not filled.
    if (truncated || std::size_t(n) != padproto::kReportSize) {
        // Not a report: answer it as a malformed one, the device untouched.
        responses.push_back(padproto::makeReport(padproto::command(Report{buf[0]}), n > 1 ? buf[1] : 0,
                                                 padproto::kBadCommand));
    } else {
        Report r;
        std::memcpy(r.data(), buf, r.size());
        // The core acts on the request right away; only the answers are delayed. The list may stay
        // empty, for instance after the first part of a longer request.
        m_core.handle(r, responses);
        reset = m_core.takeResetRequest();
        // The controller resets, its answer lost on the way.
        if (reset && m_core.faults().resetMute)
            responses.clear();
    }
    schedule(id, responses, reset);
}

void PadServer::schedule(std::uint64_t conn, const std::vector<Report> &responses, bool reset)
{
    const LinkTiming::Slots slots = m_timing.schedule(responses.size());
    Conn *c = findData(conn);
    for (std::size_t i = 0; i < responses.size(); ++i) {
        m_events.push_back(Event{slots.answers[i], conn, responses[i], false});
        if (c)
            ++c->scheduled;
    }
    // Queued behind the answers of the same request, so they leave before the connections are
    // closed.
    if (reset)
        m_events.push_back(Event{slots.done, 0, Report{}, true});
    // Sends what is already due now instead of waiting for the next pass. This may close the
    // connection the request came from.
    runDueEvents();
}

void PadServer::runDueEvents()
{
    const std::uint64_t t = now();
    // Testing only the front relies on events being queued in order of due time.
    while (!m_events.empty() && m_events.front().due <= t) {
        // A copy, because pop_front() destroys the element and closeData() may remove others from
        // the queue.
        const Event e = m_events.front();
        m_events.pop_front();
        if (e.reset) {
            reenumerate();
            return; // every other event went with the connections
        }
        Conn *c = findData(e.conn);
        if (!c)
            continue;
        --c->scheduled;
        if (!sendPacket(c->fd, e.report.data(), e.report.size()))
            closeData(e.conn); // the client is gone or not reading
    }
}

// Serves one request per connection and then closes it. The command may plug, unplug or reset the
// device through this object, which changes m_data but not m_ctl.
void PadServer::serveControl(int fd)
{
    char buf[controlcodec::kMaxRequest];
    bool truncated = false;
    const ssize_t n = receivePacket(fd, buf, sizeof buf, truncated);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return;
    if (n > 0) {
        // A truncated request is refused without being executed, since its last arguments are
        // incomplete.
        const ControlResult result = truncated
                                         ? ControlResult{false, "control request too long"}
                                         : m_control.execute(controlcodec::decodeRequest(buf, std::size_t(n)));
        const std::string reply = controlcodec::encodeReply(result);
        sendPacket(fd, reply.data(), reply.size());
    }
    ::close(fd);
    m_ctl.erase(std::remove(m_ctl.begin(), m_ctl.end(), fd), m_ctl.end());
}

std::int64_t PadServer::nextTimeoutNs() const
{
    std::uint64_t due = 0;
    if (!m_events.empty())
        due = m_events.front().due;
    if (m_replugAt && (!due || m_replugAt < due))
        due = m_replugAt;
    if (!due)
        return -1;
    const std::uint64_t t = now();
    // With due at 1500 and now at 1200 microseconds the wait is 300000 ns. A time already past
    // gives 0, and -1 above means wait without limit.
    return due <= t ? 0 : std::int64_t(due - t) * 1000;
}

int PadServer::run()
{
    std::signal(SIGPIPE, SIG_IGN);
    // Report latencies are in microseconds: wake up on time.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    // The signals must be blocked, or their default action would end the process before signalfd
    // could report them to the loop.
    if (::sigprocmask(SIG_BLOCK, &mask, nullptr) != 0 ||
        (m_signalFd = ::signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC)) < 0) {
        logLine(std::string("cannot watch signals: ") + std::strerror(errno));
        return 1;
    }
    // The control socket first: once the data socket exists, both work.
    if (!openControl() || !plug())
        return 1;
    logLine("type " + std::to_string(m_core.type()) + " controller at " + m_options.socketPath);

    std::vector<pollfd> fds;
    enum Kind { Signal, CtlListen, DataListen, Ctl, Data };
    std::vector<std::pair<Kind, std::uint64_t>> kinds;
    for (;;) {
        // Rebuilt on each pass. Both lists are filled together, so an index means the same entry
        // in each.
        fds.clear();
        kinds.clear();
        const auto add = [&](int fd, Kind k, std::uint64_t id) {
            fds.push_back(pollfd{fd, POLLIN, 0});
            kinds.emplace_back(k, id);
        };
        add(m_signalFd, Signal, 0);
        add(m_ctlListen, CtlListen, 0);
        if (m_dataListen >= 0)
            add(m_dataListen, DataListen, 0);
        for (int fd : m_ctl)
            add(fd, Ctl, std::uint64_t(fd));
        // A client may queue a few requests ahead, not flood the link.
        for (const Conn &c : m_data)
            if (c.scheduled < kMaxScheduled)
                add(c.fd, Data, c.id);

        const std::int64_t ns = nextTimeoutNs();
        timespec ts{};
        if (ns >= 0) {
            ts.tv_sec = ns / 1000000000;
            ts.tv_nsec = ns % 1000000000;
        }
        const int r = ::ppoll(fds.data(), fds.size(), ns >= 0 ? &ts : nullptr, nullptr);
        // An interrupted wait is no error: due events still run below, and the pass ends before
        // revents are looked at.
        if (r < 0 && errno != EINTR) {
            logLine(std::string("poll: ") + std::strerror(errno));
            return 1;
        }
        // Due events go before new requests. They may close connections or unplug the device, so
        // the poll results below can be out of date.
        runDueEvents();
        if (m_replugAt && now() >= m_replugAt) {
            if (!plug())
                logLine("cannot come back after the reset");
        }
        if (r <= 0)
            continue;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            switch (kinds[i].first) {
            case Signal:
                // Returning is enough to stop: the destructor closes the descriptors and removes
                // the socket paths.
                logLine("stopping");
                return 0;
            case CtlListen:
                acceptControl();
                break;
            case DataListen:
                // The device may have been unplugged since the poll. If a new listener has
                // replaced the old one, accepting from it simply finds nothing or a real client.
                if (m_dataListen >= 0)
                    acceptData();
                break;
            case Ctl:
                serveControl(int(kinds[i].second));
                break;
            case Data:
                // Earlier entries may have unplugged or closed it.
                if (Conn *c = findData(kinds[i].second))
                    readData(*c);
                break;
            }
        }
    }
}

} // namespace padsim
