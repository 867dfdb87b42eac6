// Talks to a ControllerCore the way a host does: request reports in,
// response reports collected, payloads reassembled.
#pragma once

#include "padsim_core/ControllerCore.h"

#include <cstdint>
#include <vector>

// The outcome of one request. The status stays 0xFF when the core gave no response report at all,
// which tells silence apart from an answered error.
struct Exchange
{
    std::uint8_t status = 0xFF;
    std::vector<std::uint8_t> payload;
    std::vector<padproto::Report> reports;
};

// Calls the core directly and synchronously, so an exchange is complete when send() returns. It
// holds only a reference: the core must outlive the driver.
class CoreDriver
{
public:
    explicit CoreDriver(padsim::ControllerCore &core) : m_core(core) {}

    // One request; the payload is split over reports with kMore when longer than 60.
    Exchange send(std::uint8_t cmd, const std::vector<std::uint8_t> &payload = {})
    {
        Exchange e;
        // All reports of one request share this number. The first request uses 1, and after 255 it
        // wraps to 0.
        const std::uint8_t seq = ++m_seq;
        std::size_t at = 0;
        // The body runs at least once because a command without payload still needs its one
        // report. A payload of 130 bytes goes out as 60, 60 and 10, with the more flag on the
        // first two.
        do {
            const std::size_t part = std::min(padproto::kPayloadMax, payload.size() - at);
            const bool more = at + part < payload.size();
            std::vector<padproto::Report> out;
            m_core.handle(padproto::makeReport(cmd, seq, 0, payload.data() + at, part, more), out);
            e.reports.insert(e.reports.end(), out.begin(), out.end());
            at += part;
        } while (at < payload.size());
        collect(e);
        return e;
    }

    // Passes the report on exactly as given and leaves the sequence counter alone, so a test can
    // choose every header field itself.
    Exchange raw(const padproto::Report &r)
    {
        Exchange e;
        m_core.handle(r, e.reports);
        collect(e);
        return e;
    }

    Exchange read(std::uint16_t chip, std::uint32_t address, std::uint16_t length)
    {
        std::vector<std::uint8_t> p(padproto::kReadRequestSize);
        padproto::encodeReadRequest(padproto::ReadRequest{chip, address, length}, p.data());
        return send(padproto::kRead, p);
    }

    std::uint8_t info(std::uint16_t chip, std::uint32_t offset, std::uint16_t blocks)
    {
        std::vector<std::uint8_t> p(padproto::kRomWriteInfoSize);
        padproto::encodeRomWriteInfo(padproto::RomWriteInfo{chip, offset, blocks, 1}, p.data());
        return send(padproto::kRomWriteInfo, p).status;
    }

    std::uint8_t data(std::uint16_t index, const std::uint8_t *bytes, std::uint8_t len)
    {
        std::vector<std::uint8_t> p(padproto::kRomWriteDataHeaderSize + len);
        padproto::encodeRomWriteData(index, bytes, len, p.data());
        return send(padproto::kRomWriteData, p).status;
    }

    // The whole info/data/finish sequence for `bytes` at `offset`.
    std::uint8_t write(std::uint16_t chip, std::uint32_t offset, const std::vector<std::uint8_t> &bytes,
                       std::uint8_t block = padproto::kDefaultWriteBlock)
    {
        // Rounds up so that a partial last block counts: 100 bytes in blocks of 48 make 3 blocks,
        // the last one holding 4 bytes. The block size must not be 0, and the count has to fit 16
        // bits.
        const auto blocks = std::uint16_t((bytes.size() + block - 1) / block);
        std::uint8_t st = info(chip, offset, blocks);
        if (st != padproto::kOk)
            return st;
        for (std::uint16_t k = 0; k < blocks; ++k) {
            const std::size_t at = std::size_t(k) * block;
            st = data(k, bytes.data() + at, std::uint8_t(std::min<std::size_t>(block, bytes.size() - at)));
            // The first refused block ends the sequence without a finish request, so the caller
            // sees that block's status and the core is never asked to commit.
            if (st != padproto::kOk)
                return st;
        }
        return send(padproto::kRomWriteFinish).status;
    }

private:
    // Joins the payloads in arrival order, but takes the status from the last report alone.
    static void collect(Exchange &e)
    {
        if (e.reports.empty())
            return;
        e.status = padproto::status(e.reports.back());
        for (const auto &r : e.reports)
            e.payload.insert(e.payload.end(), padproto::payload(r), padproto::payload(r) + padproto::payloadLength(r));
    }

    padsim::ControllerCore &m_core;
    std::uint8_t m_seq = 0;
};
