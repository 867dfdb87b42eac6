#include "Session.h"

#include "Deadline.h"
#include "Diagnostics.h"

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

Reply Session::transact(std::uint8_t command, const std::uint8_t *payload, std::size_t length)
{
    Reply reply;
    if (m_gone)
        return reply;
    const Deadline deadline(m_timeoutMs);
    const std::uint8_t seq = m_nextSeq++;
    if (m_nextSeq == 0)
        m_nextSeq = 1; // 0 never numbers a request: a zeroed report cannot pass as an answer

    // Request: every report but the last carries kMore; an empty message is one report.
    std::size_t offset = 0;
    do {
        const std::size_t chunk = std::min(length - offset, kPayloadMax);
        const bool more = offset + chunk < length;
        const Report r = makeReport(command, seq, kOk, payload ? payload + offset : nullptr, chunk, more);
        if (!m_transport->send(r, deadline.remainingMs())) {
            diag(1, "cmd %02X seq %u: send failed", command, seq);
            m_gone = true;
            return reply;
        }
        ++m_sent;
        offset += chunk;
    } while (offset < length);

    // Response: reports with this sequence number until one without kMore.
    std::uint8_t status = kOk;
    for (;;) {
        Report r;
        switch (m_transport->receive(r, deadline.remainingMs())) {
        case Transport::Receive::Timeout:
            diag(1, "cmd %02X seq %u: no answer within %d ms", command, seq, m_timeoutMs);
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
            diag(2, "dropped stale report cmd %02X seq %u (waiting for %02X seq %u)", padproto::command(r),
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

} // namespace padlink
