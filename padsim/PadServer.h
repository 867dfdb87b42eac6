// The emulator's transport: a Unix-domain SOCK_SEQPACKET socket carrying
// one 64-byte report per packet, and a control socket beside it (PATH.ctl)
// that stays while the device is unplugged. One thread, one poll loop.
#pragma once

#include "ControlHandler.h"
#include "ControllerCore.h"
#include "ImageStore.h"
#include "ServeOptions.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace padsim {

class PadServer : public IDeviceLink
{
public:
    PadServer(const ServeOptions &options, ControllerCore &core, ImageStore &store);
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
    std::uint32_t latencyUs() const override { return m_latencyUs; }
    void setLatencyUs(std::uint32_t us) override { m_latencyUs = us; }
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

    static std::uint64_t now();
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
    ImageStore &m_store;
    ControlHandler m_control;
    std::string m_ctlPath;

    int m_signalFd = -1;
    int m_ctlListen = -1;
    int m_dataListen = -1;
    std::vector<Conn> m_data;
    std::vector<int> m_ctl;
    std::deque<Event> m_events;
    std::uint64_t m_nextId = 1;
    std::uint64_t m_outFree = 0; // host to device pipe busy until
    std::uint64_t m_inFree = 0;  // device to host pipe busy until
    std::uint64_t m_replugAt = 0;
    std::uint32_t m_latencyUs;
    std::uint32_t m_resetDelayMs;
};

} // namespace padsim
