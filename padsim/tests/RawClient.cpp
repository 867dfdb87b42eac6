/*
 * Talks to the emulator's report socket one request at a time. read and write encode their
 * arguments and go through exchange, which splits the payload into reports, sends them and gathers
 * the answer by sequence number. Failures come back as values: ok stays false, or a status other
 * than kOk.
 */
#include "RawClient.h"

#include "emulator_socket.h"
#include "requests.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Drops an existing connection first. The sequence number runs on across connections.
bool RawClient::connect(const std::string &path)
{
    close();
    m_fd = padproto::connectEmulatorSocket(path);
    return m_fd >= 0;
}

void RawClient::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool RawClient::sendBytes(const void *data, std::size_t len)
{
    // MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE that would end the
    // test. A short send counts as failure.
    return m_fd >= 0 && ::send(m_fd, data, len, MSG_NOSIGNAL) == ssize_t(len);
}

std::optional<std::vector<std::uint8_t>> RawClient::receive(int timeoutMs, bool *eof)
{
    if (eof)
        *eof = false;
    if (m_fd < 0)
        return std::nullopt;
    pollfd p{m_fd, POLLIN, 0};
    int r;
    // A signal restarts the wait with the full timeout.
    do
        r = ::poll(&p, 1, timeoutMs);
    while (r < 0 && errno == EINTR);
    if (r <= 0)
        return std::nullopt;
    // Larger than a report, so an overlong packet shows its wrong size and exchange rejects it.
    std::vector<std::uint8_t> buf(256);
    const ssize_t n = ::recv(m_fd, buf.data(), buf.size(), 0);
    // A receive error sets eof as well; a timeout has returned before this and leaves it false.
    if (n <= 0) {
        if (eof)
            *eof = true;
        return std::nullopt;
    }
    buf.resize(std::size_t(n));
    return buf;
}

RawClient::Answer RawClient::exchange(std::uint8_t cmd, const std::vector<std::uint8_t> &payload, int timeoutMs)
{
    Answer a;
    // Shared by every report of this request; wraps from 255 to 0.
    const std::uint8_t seq = ++m_seq;
    std::size_t at = 0;
    // Runs at least once, so an empty payload still sends a report. With 60 bytes per report, 130
    // bytes go as 60, 60 and 10, the last without the more flag.
    do {
        const std::size_t part = std::min(padproto::kPayloadMax, payload.size() - at);
        const bool more = at + part < payload.size();
        if (!send(padproto::makeReport(cmd, seq, 0, payload.data() + at, part, more)))
            return a;
        at += part;
    } while (at < payload.size());
    for (;;) {
        // The timeout applies to each packet, not to the whole answer. On failure, status and
        // payload keep what had arrived.
        const auto packet = receive(timeoutMs);
        if (!packet || packet->size() != padproto::kReportSize)
            return a;
        padproto::Report r;
        std::memcpy(r.data(), packet->data(), r.size());
        if (padproto::sequence(r) != seq)
            continue; // a late answer to an earlier request
        ++a.reports;
        a.status = padproto::status(r);
        a.payload.insert(a.payload.end(), padproto::payload(r), padproto::payload(r) + padproto::payloadLength(r));
        if (!padproto::hasMore(r)) {
            a.ok = true;
            return a;
        }
    }
}

RawClient::Answer RawClient::read(std::uint16_t chip, std::uint32_t address, std::uint16_t length)
{
    std::vector<std::uint8_t> p(padproto::kReadRequestSize);
    padproto::encodeReadRequest(padproto::ReadRequest{chip, address, length}, p.data());
    return exchange(padproto::kRead, p);
}

std::uint8_t RawClient::write(std::uint16_t chip, std::uint32_t offset, const std::vector<std::uint8_t> &bytes)
{
    const std::size_t block = padproto::kDefaultWriteBlock;
    // Rounds up, so one byte beyond a full block makes two blocks. Empty input makes none, and
    // only info and finish are sent. The count has to fit 16 bits.
    const auto blocks = std::uint16_t((bytes.size() + block - 1) / block);
    std::vector<std::uint8_t> info(padproto::kRomWriteInfoSize);
    padproto::encodeRomWriteInfo(padproto::RomWriteInfo{chip, offset, blocks, 1}, info.data());
    Answer a = exchange(padproto::kRomWriteInfo, info);
    if (!a.ok || a.status != padproto::kOk)
        return a.status;
    for (std::uint16_t k = 0; k < blocks; ++k) {
        const std::size_t at = k * block;
        const std::size_t len = std::min(block, bytes.size() - at);
        std::vector<std::uint8_t> p(padproto::kRomWriteDataHeaderSize + len);
        padproto::encodeRomWriteData(k, bytes.data() + at, std::uint8_t(len), p.data());
        a = exchange(padproto::kRomWriteData, p);
        if (!a.ok || a.status != padproto::kOk)
            return a.status;
    }
    a = exchange(padproto::kRomWriteFinish);
    // An incomplete finish answer gives 0xFF even if a status had arrived.
    return a.ok ? a.status : std::uint8_t(0xFF);
}
