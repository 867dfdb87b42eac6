// The emulator's control commands (`padsim ctl`): faults, plug state,
// panel settings and queries. Text in, text out, so the commands can be
// tested without a socket.
#pragma once

#include "padsim_core/ControlCodec.h"
#include "padsim_core/ControllerCore.h"

#include <cstdint>
#include <string>
#include <vector>

namespace padsim {

// What the control commands need from the transport.
class IDeviceLink
{
public:
    virtual ~IDeviceLink() = default;
    virtual bool plugged() const = 0;
    virtual bool resetting() const = 0;
    // False when the device could not come back (the socket could not be made).
    virtual bool plug() = 0;
    virtual void unplug() = 0;
    // Drops off the bus and comes back after the reset delay.
    virtual void reenumerate() = 0;
    virtual std::uint32_t latencyUs() const = 0;
    virtual void setLatencyUs(std::uint32_t us) = 0;
    virtual std::uint32_t resetDelayMs() const = 0;
    virtual void setResetDelayMs(std::uint32_t ms) = 0;
    virtual int connections() const = 0;
};

class ControlHandler
{
public:
    ControlHandler(ControllerCore &core, IDeviceLink &link) : m_core(core), m_link(link) {}

    ControlResult execute(const std::vector<std::string> &args);

    static const char *help();

private:
    ControlResult fault(const std::vector<std::string> &args);
    ControlResult panel(const std::vector<std::string> &args);
    ControlResult report(const std::vector<std::string> &args);
    ControlResult peek(const std::vector<std::string> &args);
    ControlResult status() const;
    ControlResult calibration() const;
    std::string panelText() const;
    std::string faultText() const;

    ControllerCore &m_core;
    IDeviceLink &m_link;
};

} // namespace padsim
