// A scripted controller on a Unix SOCK_SEQPACKET socket, for what the
// emulator cannot be made to do: stay silent, answer out of step, vanish.
#pragma once

#include "protocol.h"

#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeController
{
public:
    // Given one request report, the reports to send back (none: stay silent).
    using Handler = std::function<std::vector<padproto::Report>(const padproto::Report &)>;

    explicit FakeController(Handler handler);
    ~FakeController();

    bool start();
    std::string socketPath() const;
    // Every request report received so far.
    std::vector<padproto::Report> requests() const;
    // Closes the current connection (an unplugged device); may be called from the handler.
    void dropConnection();

    // Answers kIdentify like a type-1 controller with the given sizes.
    static std::vector<padproto::Report> identify(const padproto::Report &request, std::uint32_t unit = 4096,
                                                  std::uint8_t block = 52);
    // A status-only answer.
    static std::vector<padproto::Report> ack(const padproto::Report &request, std::uint8_t status = padproto::kOk);

private:
    void run();

    Handler m_handler;
    QTemporaryDir m_dir{QStringLiteral("/tmp/padfake-XXXXXX")};
    int m_listen = -1;
    std::atomic<int> m_client{-1};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_drop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<padproto::Report> m_requests;
};
