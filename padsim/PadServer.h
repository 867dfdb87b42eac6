// The emulator's transport: a Unix-domain SOCK_SEQPACKET socket carrying
// one 64-byte report per packet, and a control socket beside it (PATH.ctl)
// that stays while the device is unplugged. One thread, one poll loop.
#pragma once

#include "padsim_core/ControlHandler.h"
#include "padsim_core/ControllerCore.h"
#include "padsim_core/LinkTiming.h"
#include "padsim_core/ServeOptions.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace padsim {

class PadServer : public IDeviceLink
{
public:
    PadServer(const ServeOptions &options, ControllerCore &core);
    ~PadServer() override;
    PadServer(const PadServer &) = delete;
    PadServer &operator=(const PadServer &) = delete;

    // Serves until SIGINT or SIGTERM; returns the exit status.
    int run();

    bool plugged() const override { return m_dataListen >= 0; }
    bool resetting() const override { return m_replugAt != 0; }
    bool plug() override;
    void unplug() override;
    void reenumerate() override;
    std::uint32_t latencyUs() const override { return m_timing.latencyUs(); }
    void setLatencyUs(std::uint32_t us) override { m_timing.setLatencyUs(us); }
    std::uint32_t resetDelayMs() const override { return m_resetDelayMs; }
    void setResetDelayMs(std::uint32_t ms) override { m_resetDelayMs = ms; }
    int connections() const override { return int(m_data.size()); }

private:
    struct Conn
    {
        int fd;
        std::uint64_t id;
        int scheduled; // answer reports not yet sent
    };
    // A report due on the link at `due`; a reset event has no connection.
    struct Event
    {
        std::uint64_t due;
        std::uint64_t conn;
        padproto::Report report;
        bool reset;
    };

    std::uint64_t now() const { return m_timing.now(); }
    bool openControl();
    void acceptData();
    void acceptControl();
    void readData(Conn &c);
    void serveControl(int fd);
    void schedule(std::uint64_t conn, const std::vector<padproto::Report> &responses, bool reset);
    void runDueEvents();
    void closeData(std::uint64_t id);
    Conn *findData(std::uint64_t id);
    std::int64_t nextTimeoutNs() const;

    ServeOptions m_options;
    ControllerCore &m_core;
    ControlHandler m_control;
    std::string m_ctlPath;

    int m_signalFd = -1;
    int m_ctlListen = -1;
    int m_dataListen = -1;
    std::vector<Conn> m_data;
    std::vector<int> m_ctl;
    std::deque<Event> m_events;
    std::uint64_t m_nextId = 1;
    LinkTiming m_timing;
    std::uint64_t m_replugAt = 0;
    std::uint32_t m_resetDelayMs;
};

} // namespace padsim
