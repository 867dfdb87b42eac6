// One way of exchanging 64-byte reports with a controller.
#pragma once

#include "protocol.h"

namespace padlink {

class Transport
{
public:
    enum class Receive { Report, Timeout, Gone };

    virtual ~Transport() = default;

    // Connects to the controller; false when it cannot be reached.
    virtual bool open(int timeoutMs) = 0;
    virtual void close() = 0;
    // Sends one report; false when the controller is gone or does not take it in time.
    virtual bool send(const padproto::Report &report, int timeoutMs) = 0;
    // Waits up to timeoutMs for one report.
    virtual Receive receive(padproto::Report &report, int timeoutMs) = 0;
    // True when the controller takes a request while earlier ones are still
    // being answered (answers come back in order).
    virtual bool queuesRequests() const { return false; }
    // Short name for diagnostics.
    virtual const char *name() const = 0;
};

} // namespace padlink
