// A bare report-socket client for the server tests: sends requests and
// reads answers with a timeout, nothing more.
#pragma once

#include "protocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class RawClient
{
public:
    RawClient() = default;
    ~RawClient() { close(); }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    bool connect(const std::string &path);
    void close();
    bool isOpen() const { return m_fd >= 0; }

    bool sendBytes(const void *data, std::size_t len);
    bool send(const padproto::Report &r) { return sendBytes(r.data(), r.size()); }
    // The next packet; nothing on timeout. `eof` is set when the server closed.
    std::optional<std::vector<std::uint8_t>> receive(int timeoutMs, bool *eof = nullptr);

    struct Answer
    {
        bool ok = false; // a complete answer arrived
        std::uint8_t status = 0xFF;
        std::vector<std::uint8_t> payload;
        int reports = 0;
    };
    // One request (split over reports beyond 60 bytes), its whole answer.
    Answer exchange(std::uint8_t cmd, const std::vector<std::uint8_t> &payload = {}, int timeoutMs = 10000);
    Answer read(std::uint16_t chip, std::uint32_t address, std::uint16_t length);
    // info, data blocks, finish; the first status that is not kOk, or kOk.
    std::uint8_t write(std::uint16_t chip, std::uint32_t offset, const std::vector<std::uint8_t> &bytes);

private:
    int m_fd = -1;
    std::uint8_t m_seq = 0;
};
