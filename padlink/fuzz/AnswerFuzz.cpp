// Fuzz target: a controller's answers as the protocol layer meets them. A
// scripted transport takes every answer report from the input, either as it
// is or put in step with the last request (its sequence number and command),
// so both stray reports and well-numbered but malformed answers (lengths,
// kMore chains, status) reach Session's pairing and joining.
//
// Input: byte 0 bit 0: the transport queues requests (reads asked ahead).
// Then operations, one byte each, followed by what they take; answers are
// drawn from the input as the session waits for them.
#include "Session.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace padlink;
using namespace padproto;

namespace {

struct Input
{
    const std::uint8_t *data;
    std::size_t size;
    std::size_t at = 0;

    bool empty() const { return at >= size; }
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::uint16_t u16() { return std::uint16_t(byte() | (byte() << 8)); }
    std::uint32_t u32() { return std::uint32_t(u16()) | (std::uint32_t(u16()) << 16); }
    std::size_t take(std::uint8_t *out, std::size_t n)
    {
        const std::size_t k = std::min(n, size - std::min(at, size));
        if (k)
            std::memcpy(out, data + at, k);
        at += k;
        return k;
    }
};

class ScriptedTransport : public Transport
{
public:
    ScriptedTransport(Input &in, bool queues) : m_in(in), m_queues(queues) {}

    bool open(int) override { return true; }
    void close() override {}
    bool send(const Report &report, int) override
    {
        m_last = report;
        return !m_gone;
    }
    Receive receive(Report &report, int) override
    {
        if (m_gone || m_in.empty())
            return Receive::Timeout;
        const std::uint8_t how = m_in.byte();
        switch (how % 4) {
        case 0:
            return Receive::Timeout;
        case 1:
            if (how & 0x80) {
                m_gone = true;
                return Receive::Gone;
            }
            [[fallthrough]];
        case 2:
            report.fill(0);
            m_in.take(report.data(), report.size());
            return Receive::Report;
        default:
            // In step with the last request; the rest from the input.
            report.fill(0);
            m_in.take(report.data() + 2, report.size() - 2);
            report[0] = std::uint8_t(command(m_last) | (how & 0x40 ? kMore : 0));
            report[1] = sequence(m_last);
            return Receive::Report;
        }
    }
    bool queuesRequests() const override { return m_queues; }
    const char *name() const override { return "scripted"; }

private:
    Input &m_in;
    bool m_queues;
    bool m_gone = false;
    Report m_last{};
};

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void checkReply(const Reply &r)
{
    if (r.outcome != Outcome::Ok)
        check(r.outcome == Outcome::NoAnswer || r.status != kOk);
    // Bounded however long the controller keeps sending kMore.
    check(r.payload.size() <= 4096 + kPayloadMax);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Input in{data, size};
    const bool queues = in.byte() & 1;
    Session session(std::make_unique<ScriptedTransport>(in, queues), 0);
    int ops = 0;
    while (!in.empty() && ++ops < 64) {
        const std::uint8_t op = in.byte();
        switch (op % 3) {
        case 0: {
            // One message of up to 300 bytes: split over reports on the way out.
            std::uint8_t payload[300];
            const std::size_t n = in.take(payload, in.byte() % sizeof payload + 1);
            checkReply(session.transact(std::uint8_t(op >> 2), payload, n));
            break;
        }
        case 1: {
            const std::uint16_t chip = in.u16();
            const std::uint32_t address = in.u32();
            const std::uint16_t length = std::uint16_t(in.u16() % 1024);
            const Reply r = session.read(chip, address, length);
            checkReply(r);
            break;
        }
        default: {
            // Reads in a row, the case that asks ahead.
            const std::uint32_t address = in.u32();
            for (int i = 0; i < 3; ++i)
                checkReply(session.read(0, address + std::uint32_t(i) * 640u, 640));
            break;
        }
        }
    }
    check(session.reportsSent() > 0 || ops == 0);
    return 0;
}
