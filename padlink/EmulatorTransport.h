// Reports over a Unix SOCK_SEQPACKET connection to the controller emulator:
// one 64-byte report per packet.
#pragma once

#include "Transport.h"

#include <string>

namespace padlink {

class EmulatorTransport : public Transport
{
public:
    explicit EmulatorTransport(std::string socketPath);
    ~EmulatorTransport() override;

    bool open(int timeoutMs) override;
    void close() override;
    bool send(const padproto::Report &report, int timeoutMs) override;
    Receive receive(padproto::Report &report, int timeoutMs) override;
    const char *name() const override { return "emulator"; }
    bool queuesRequests() const override { return true; }

private:
    std::string m_path;
    int m_fd = -1;
};

} // namespace padlink
