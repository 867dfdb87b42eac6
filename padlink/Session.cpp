#include "Session.h"

#include "Deadline.h"
#include "Diagnostics.h"
#include "identity.h"

#include <algorithm>

namespace padlink {

using namespace padproto;

namespace {
// Longest response any command has (a 640-byte read) with room to spare; a
// controller that keeps sending kMore past it is out of step.
constexpr std::size_t kMaxMessage = 4096;
}

Session::Session(std::unique_ptr<Transport> transport, int timeoutMs)
    : m_transport(std::move(transport))
    , m_timeoutMs(timeoutMs)
{
}

std::optional<std::uint8_t> Session::send(std::uint8_t command, const std::uint8_t *payload, std::size_t length,
                                          int timeoutMs)
{
    if (m_gone)
        return std::nullopt;
    const Deadline deadline(timeoutMs);
    const std::uint8_t seq = m_nextSeq++;
    if (m_nextSeq == 0)
        m_nextSeq = 1; // 0 never numbers a request: a zeroed report cannot pass as an answer

    // Every report but the last carries kMore; an empty message is one report.
    std::size_t offset = 0;
    do {
        const std::size_t chunk = std::min(length - offset, kPayloadMax);
        const bool more = offset + chunk < length;
        const Report r = makeReport(command, seq, kOk, payload ? payload + offset : nullptr, chunk, more);
        if (!m_transport->send(r, deadline.remainingMs())) {
            diag(1, "cmd %02X seq %u: send failed", command, seq);
            m_gone = true;
            return std::nullopt;
        }
        ++m_sent;
        offset += chunk;
    } while (offset < length);
    return seq;
}

Reply Session::collect(std::uint8_t command, std::uint8_t seq, int timeoutMs)
{
    Reply reply;
    if (m_gone)
        return reply;
    const Deadline deadline(timeoutMs);
    std::uint8_t status = kOk;
    for (;;) {
        Report r;
        switch (m_transport->receive(r, deadline.remainingMs())) {
        case Transport::Receive::Timeout:
            diag(1, "cmd %02X seq %u: no answer within %d ms", command, seq, timeoutMs);
            return reply;
        case Transport::Receive::Gone:
            diag(1, "cmd %02X seq %u: controller gone", command, seq);
            m_gone = true;
            return reply;
        case Transport::Receive::Report:
            break;
        }
        ++m_received;
        if (sequence(r) != seq || padproto::command(r) != command) {
            diag(3, "dropped stale report cmd %02X seq %u (waiting for %02X seq %u)", padproto::command(r),
                 sequence(r), command, seq);
            continue;
        }
        if (padproto::status(r) != kOk && status == kOk)
            status = padproto::status(r);
        const std::uint8_t *p = padproto::payload(r);
        reply.payload.insert(reply.payload.end(), p, p + payloadLength(r));
        if (!hasMore(r))
            break;
        if (reply.payload.size() > kMaxMessage) {
            diag(1, "cmd %02X seq %u: response too long", command, seq);
            reply.payload.clear();
            return reply;
        }
    }
    reply.status = status;
    reply.outcome = status == kOk ? Outcome::Ok : Outcome::Status;
    if (status != kOk)
        diag(1, "cmd %02X seq %u: status %u", command, seq, status);
    else
        diag(3, "cmd %02X seq %u: ok, %zu bytes", command, seq, reply.payload.size());
    return reply;
}

Reply Session::transact(std::uint8_t command, const std::uint8_t *payload, std::size_t length)
{
    // Anything else may change what a read ahead saw: its answer is dropped
    // when it arrives.
    m_ahead.reset();
    m_follow.reset();
    const Deadline deadline(m_timeoutMs);
    const std::optional<std::uint8_t> seq = send(command, payload, length, m_timeoutMs);
    if (!seq)
        return Reply();
    return collect(command, *seq, deadline.remainingMs());
}

std::optional<std::uint8_t> Session::sendRead(const ReadRequest &r, int timeoutMs)
{
    std::uint8_t req[kReadRequestSize];
    encodeReadRequest(r, req);
    return send(kRead, req, sizeof req, timeoutMs);
}

Reply Session::read(std::uint16_t chip, std::uint32_t address, std::uint16_t length,
                    std::optional<std::uint32_t> following)
{
    const Deadline deadline(m_timeoutMs);
    const ReadRequest wanted{chip, address, length};
    std::optional<std::uint8_t> seq;
    if (m_ahead && m_ahead->first == wanted)
        seq = m_ahead->second;
    else
        seq = sendRead(wanted, m_timeoutMs);
    m_ahead.reset();
    if (!seq)
        return Reply();

    // What comes next: what the caller said, else a guess of the same length
    // once two reads came in a row (the second asks for the third).
    std::optional<ReadRequest> next;
    std::optional<ReadRequest> guess;
    if (following) {
        // Only once reads answer: a read that fails is tried again before
        // anything is asked for after it.
        if (*following > 0 && m_lastReadOk)
            next = ReadRequest{chip, addressAfter(address, length),
                               std::uint16_t(std::min<std::uint32_t>(*following, length))};
    } else {
        guess = ReadRequest{chip, addressAfter(address, length), length};
        if (m_follow && *m_follow == wanted)
            next = guess;
    }
    m_follow.reset();
    if (next && m_transport->queuesRequests()) {
        if (const std::optional<std::uint8_t> nextSeq = sendRead(*next, deadline.remainingMs()))
            m_ahead = std::make_pair(*next, *nextSeq);
    }

    Reply reply = collect(kRead, *seq, deadline.remainingMs());
    m_lastReadOk = reply.outcome == Outcome::Ok && reply.payload.size() == length;
    if (m_lastReadOk)
        m_follow = guess;
    else
        m_ahead.reset(); // a short or failed read: the caller goes elsewhere next
    return reply;
}

} // namespace padlink
