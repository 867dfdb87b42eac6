// Fuzz target: arbitrary bytes as a stream of 64-byte reports into the
// controller model (and, behind a marker byte, as control commands). The
// model must answer every complete request, keep answers well formed, and
// never touch memory it does not own.
#include "padsim_core/ControlHandler.h"
#include "padsim_core/ControllerCore.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::uint8_t kControlMarker = 0xC7;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

struct NullLink : padsim::IDeviceLink
{
    bool on = true;
    std::uint32_t latency = 0, delay = 300;
    bool plugged() const override { return on; }
    bool resetting() const override { return false; }
    bool plug() override { return on = true; }
    void unplug() override { on = false; }
    void reenumerate() override {}
    std::uint32_t latencyUs() const override { return latency; }
    void setLatencyUs(std::uint32_t us) override { latency = us; }
    std::uint32_t resetDelayMs() const override { return delay; }
    void setResetDelayMs(std::uint32_t ms) override { delay = ms; }
    int connections() const override { return 0; }
};

void fuzzControl(padsim::ControllerCore &core, const std::uint8_t *data, std::size_t size)
{
    NullLink link;
    padsim::ControlHandler handler(core, link);
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += char(data[i]);
    }
    handler.execute(args);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    padsim::CoreConfig config;
    config.type = 1 + data[0] % 3;
    config.busyUs = 0;
    std::uint64_t clock = 0;
    config.clockUs = [&clock] { return clock += 100; };
    padsim::ControllerCore core(config);
    ++data;
    --size;
    if (size && data[0] == kControlMarker) {
        fuzzControl(core, data + 1, size - 1);
        return 0;
    }
    std::vector<padproto::Report> out;
    for (std::size_t at = 0; at < size; at += padproto::kReportSize) {
        padproto::Report r{};
        const std::size_t n = std::min(padproto::kReportSize, size - at);
        std::copy(data + at, data + at + n, r.begin());
        out.clear();
        core.handle(r, out);
        // A request that is not the first part of a longer one is answered.
        check(!out.empty() || padproto::hasMore(r));
        for (const auto &resp : out) {
            check(resp[3] <= padproto::kPayloadMax);
            check(padproto::sequence(resp) == padproto::sequence(r));
            check(padproto::command(resp) == padproto::command(r));
        }
        if (!out.empty()) {
            for (std::size_t i = 0; i + 1 < out.size(); ++i)
                check(padproto::hasMore(out[i]));
            check(!padproto::hasMore(out.back()));
        }
        if (core.takeResetRequest())
            core.powerCycle();
    }
    for (int chip = 0; chip < core.chipCount(); ++chip)
        check(core.image(chip).size() == 65536);
    return 0;
}
