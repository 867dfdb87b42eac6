// The report protocol over one transport: numbers each request, pairs
// responses by sequence number (dropping late answers to earlier requests),
// splits and joins multi-report messages and turns the status into a result.
// When the transport queues requests, the read that comes next is asked for
// while this one's answer crosses the link, so the link does not idle between
// calls: the caller says how much follows, or two reads in a row suggest it.
#pragma once

#include "Transport.h"
#include "identity.h"
#include "requests.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace padlink {

enum class Outcome {
    Ok,
    NoAnswer,    // nothing in time, or the controller is gone
    Status,      // the controller answered with a non-zero status
};

struct Reply
{
    Outcome outcome = Outcome::NoAnswer;
    std::uint8_t status = 0;
    std::vector<std::uint8_t> payload;
};

class Session
{
public:
    Session(std::unique_ptr<Transport> transport, int timeoutMs);

    // Sends one message (split into reports of up to 60 payload bytes) and
    // collects its response, all within the session's timeout.
    Reply transact(std::uint8_t command, const std::uint8_t *payload = nullptr, std::size_t length = 0);

    // One read of up to `length` bytes of `chip` at `address`. `following`:
    // the bytes the caller reads next, from the address after this read on,
    // in reads of `length` bytes (the last one shorter); 0: this is its last
    // read; nothing: not known.
    Reply read(std::uint16_t chip, std::uint32_t address, std::uint16_t length,
               std::optional<std::uint32_t> following = std::nullopt);

    // What the controller said of itself when the session was opened.
    void setIdentity(const padproto::Identity &identity) { m_identity = identity; }
    const std::optional<padproto::Identity> &identity() const { return m_identity; }

    std::uint64_t reportsSent() const { return m_sent; }
    std::uint64_t reportsReceived() const { return m_received; }

    // Serialises whole exchanges (and multi-call sequences) on this session.
    std::mutex &mutex() { return m_mutex; }

private:
    using ReadRequest = padproto::ReadRequest;

    // Sends one message; its sequence number, or nothing when the controller is gone.
    std::optional<std::uint8_t> send(std::uint8_t command, const std::uint8_t *payload, std::size_t length,
                                     int timeoutMs);
    // The response to the message numbered seq; earlier answers are dropped.
    Reply collect(std::uint8_t command, std::uint8_t seq, int timeoutMs);
    std::optional<std::uint8_t> sendRead(const ReadRequest &r, int timeoutMs);

    std::unique_ptr<Transport> m_transport;
    int m_timeoutMs;
    std::optional<padproto::Identity> m_identity;
    std::uint8_t m_nextSeq = 1;
    // Set once the transport reported the controller gone: every call then fails at once.
    bool m_gone = false;
    std::uint64_t m_sent = 0;
    std::uint64_t m_received = 0;
    std::mutex m_mutex;
    // The read asked for ahead, still to be collected.
    std::optional<std::pair<ReadRequest, std::uint8_t>> m_ahead;
    // The read that would follow on from the last full one.
    std::optional<ReadRequest> m_follow;
    // The last read delivered all it asked for.
    bool m_lastReadOk = false;
};

} // namespace padlink
