// Reports over the controller's hidraw interface through hidapi.
#pragma once

#include "Transport.h"

#include <cstddef>
#include <string>

struct hid_device_;

namespace padlink {

class HidrawTransport : public Transport
{
public:
    HidrawTransport() = default;
    ~HidrawTransport() override;

    // Opens the first interface with the controller's ids and usage.
    bool open(int timeoutMs) override;
    void close() override;
    bool send(const padproto::Report &report, int timeoutMs) override;
    Receive receive(padproto::Report &report, int timeoutMs) override;
    const char *name() const override { return "hidraw"; }

private:
    hid_device_ *m_dev = nullptr;
    std::string m_path;
    // Bytes of a report that arrived in pieces (a byte-stream node).
    padproto::Report m_partial{};
    std::size_t m_partialLen = 0;
};

} // namespace padlink
