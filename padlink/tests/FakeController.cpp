/*
 * Plays a scripted controller on a Unix SOCK_SEQPACKET socket. start() binds the socket and starts
 * one thread in run(), which holds one client at a time, logs each report under the mutex, hands
 * the last report of a message to the handler and sends back what that returns. Stop and drop are
 * atomic flags which that thread looks at between polls, so while it runs it alone closes the
 * client.
 */
#include "FakeController.h"

#include "identity.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

using namespace padproto;

FakeController::FakeController(Handler handler)
    : m_handler(std::move(handler))
{
}

FakeController::~FakeController()
{
    m_stop = true;
    // Joined before the descriptors are closed, because run() still polls them. It sees m_stop
    // after its 20 ms poll at the latest, once a running handler has returned.
    if (m_thread.joinable())
        m_thread.join();
    const int c = m_client.exchange(-1);
    if (c >= 0)
        ::close(c);
    if (m_listen >= 0)
        ::close(m_listen);
}

std::string FakeController::socketPath() const
{
    return m_dir.path().toStdString() + "/fake.sock";
}

bool FakeController::start()
{
    if (!m_dir.isValid())
        return false;
    m_listen = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = socketPath();
    // addr is zeroed and its last byte left alone, so the path stays null-terminated.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(m_listen, 8) != 0)
        return false;
    m_thread = std::thread([this] { run(); });
    return true;
}

std::vector<Report> FakeController::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void FakeController::dropConnection()
{
    // The server thread closes the socket itself, so a closed descriptor
    // number reused by the library can never be read here.
    m_drop = true;
    // On the server thread the wait below could not end, since only run() clears m_drop. The drop
    // then happens on the next loop turn, after the handler's reports have been sent.
    if (std::this_thread::get_id() == m_thread.get_id())
        return;
    while (m_drop && !m_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void FakeController::run()
{
    while (!m_stop) {
        if (m_drop) {
            const int c = m_client.exchange(-1);
            if (c >= 0)
                ::close(c);
            m_drop = false;
        }
        const int client = m_client.load();
        pollfd p{client >= 0 ? client : m_listen, POLLIN, 0};
        // The short timeout brings the loop back to m_stop and m_drop when nothing arrives.
        if (::poll(&p, 1, 20) <= 0)
            continue;
        if (client < 0) {
            const int c = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0)
                m_client = c;
            continue;
        }
        Report r{};
        const ssize_t n = ::recv(client, r.data(), r.size(), 0);
        // Zero means the library closed its end; the next turn polls m_listen again for a new
        // client.
        if (n <= 0) {
            m_client = -1;
            ::close(client);
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(r);
        }
        // A message is answered once, after its last report.
        if (hasMore(r))
            continue;
        for (const Report &out : m_handler(r))
            ::send(client, out.data(), out.size(), MSG_NOSIGNAL);
    }
}

std::vector<Report> FakeController::identify(const Report &request, std::uint32_t unit, std::uint8_t block)
{
    Identity id;
    id.type = 1;
    id.chips = 1;
    id.vendorId = kVendorId;
    id.productId = productOfType(1)->productId;
    id.unitSize = unit;
    id.blockSize = block;
    std::uint8_t p[kIdentitySize];
    encodeIdentity(id, p);
    return {makeReport(kIdentify, sequence(request), kOk, p, sizeof p)};
}

std::vector<Report> FakeController::ack(const Report &request, std::uint8_t status)
{
    return {makeReport(command(request), sequence(request), status)};
}
