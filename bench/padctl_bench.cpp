// padctl run as a process against an emulated master + 4 slave controller.
//
//   PadctlInfo/<latency us>: `padctl info`. It reads five 4096-byte parameter
//     blocks: 20,480 bytes in 64-byte reports are 320 report times, the USB
//     floor (0.320 s at 1 ms per report); time_over_floor is the goal
//     (within 1.15). touchtune's start to dialog on the same controller is
//     the README's bench_touchtune_window figure.
//   PadctlThreshold/<latency us>: `padctl threshold N --json`, N alternating
//     so every run writes all five chips: end to end, and the backup, write,
//     reset and verify shares padctl reports in timing_ms.
//
//   build/bench/bench_padctl [--benchmark_repetitions=3]
// The programs come from PADSIM_BIN / PADCTL_BIN, or the build tree.
#include "EmulatorProcess.h"
#include "ProcessRunner.h"
#include "identity.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double kBlockBytes = 5 * 4096;
constexpr double kFloorReports = kBlockBytes / 64.0;

// Runs args with extraEnv; stdout captured, stderr dropped. The exit
// status, or -1.
int run(const std::vector<std::string> &args, const std::vector<std::string> &extraEnv, std::string *out)
{
    padtest::Command command;
    command.args = args;
    command.env = extraEnv;
    command.mergeErrors = false;
    const padtest::RunResult r = padtest::runProcess(command, 600000);
    if (out)
        *out = r.output;
    return r.finished ? r.exitCode : -1;
}

// The number after "key": in a JSON text; -1 when absent.
double jsonNumber(const std::string &text, const std::string &key)
{
    const std::size_t at = text.find("\"" + key + "\":");
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + key.size() + 3);
}

struct Setup
{
    padtest::EmulatorProcess sim;
    bool ready = false;
    std::string padctl = padtest::fromEnv("PADCTL_BIN", PADCTL_BIN_DEFAULT);
    std::vector<std::string> env;

    explicit Setup(int latencyUs)
    {
        ready = sim.start(padtest::EmulatorProcess::binary(PADSIM_BIN_DEFAULT),
                          {"--latency-us", std::to_string(latencyUs), "--type", "3"});
        env = {std::string(padproto::kEmulatorVariable) + "=" + sim.socketPath(),
               "XDG_STATE_HOME=" + sim.dir() + "/state-home"};
    }
};

void BM_PadctlInfo(benchmark::State &state)
{
    const int latencyUs = int(state.range(0));
    Setup s(latencyUs);
    if (!s.ready) {
        state.SkipWithError("padsim did not start (set PADSIM_BIN)");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        std::string out;
        const auto start = std::chrono::steady_clock::now();
        if (run({s.padctl, "info"}, s.env, &out) != 0 || out.find("S3 ") == std::string::npos) {
            state.SkipWithError("padctl info failed");
            break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (latencyUs > 0 && state.iterations() > 0) {
        const double floor = kFloorReports * latencyUs / 1e6;
        state.counters["floor_s"] = floor;
        state.counters["floor_reports"] = kFloorReports;
        state.counters["time_over_floor"] = seconds / double(state.iterations()) / floor;
    }
}

void BM_PadctlThreshold(benchmark::State &state)
{
    const int latencyUs = int(state.range(0));
    Setup s(latencyUs);
    if (!s.ready) {
        state.SkipWithError("padsim did not start (set PADSIM_BIN)");
        return;
    }
    double backup = 0, write = 0, reset = 0, verify = 0;
    int value = 20;
    for (auto _ : state) {
        value = value == 20 ? 21 : 20;
        std::string out;
        if (run({s.padctl, "threshold", std::to_string(value), "--json"}, s.env, &out) != 0
            || out.find("\"verified\":[\"M\",\"S0\",\"S1\",\"S2\",\"S3\"]") == std::string::npos) {
            state.SkipWithError("padctl threshold failed");
            break;
        }
        const std::string timing = out.substr(std::min(out.size(), out.find("\"timing_ms\"")));
        backup += jsonNumber(timing, "backup");
        write += jsonNumber(timing, "write");
        reset += jsonNumber(timing, "reset");
        verify += jsonNumber(timing, "verify");
    }
    const double n = double(state.iterations());
    state.counters["backup_ms"] = backup / n;
    state.counters["write_ms"] = write / n;
    state.counters["reset_ms"] = reset / n;
    state.counters["verify_ms"] = verify / n;
}

} // namespace

BENCHMARK(BM_PadctlInfo)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PadctlInfo)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PadctlThreshold)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PadctlThreshold)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
