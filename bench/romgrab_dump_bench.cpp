// romgrab run as a process, dumping 64 KiB (the default region) from the
// emulator into a file. With 1 ms per report the floor is 65,536 bytes in
// 64-byte reports: 1,024 report times, 1.024 s.
//
//   bench_romgrab_dump [--benchmark_repetitions=5]
// The programs come from PADSIM_BIN / ROMGRAB_BIN, or the build tree.
#include "EmulatorProcess.h"
#include "ProcessRunner.h"
#include "identity.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr double kSize = 65536;
constexpr double kFloorReports = kSize / 64.0;


void BM_RomgrabDump64K(benchmark::State &state)
{
    const int latencyUs = int(state.range(0));
    padtest::EmulatorProcess sim;
    if (!sim.start(padtest::EmulatorProcess::binary(PADSIM_BIN_DEFAULT), {"--latency-us", std::to_string(latencyUs)})) {
        state.SkipWithError("padsim did not start (set PADSIM_BIN)");
        return;
    }
    const std::string romgrab = padtest::fromEnv("ROMGRAB_BIN", ROMGRAB_BIN_DEFAULT);
    const std::string out = sim.dir() + "/dump.bin";
    for (auto _ : state) {
        // romgrab takes a path starting with '/' for an option: give it
        // relative to the working folder.
        const std::string rel = std::filesystem::relative(out).string();
        padtest::Command command;
        command.args = {romgrab, rel};
        command.env = {std::string(padproto::kEmulatorVariable) + "=" + sim.socketPath()};
        command.output = padtest::Command::Output::Discard;
        if (!padtest::runProcess(command, 600000).ok()) {
            state.SkipWithError("romgrab failed");
            break;
        }
        std::error_code ec;
        if (std::filesystem::file_size(out, ec) != 65536) {
            state.SkipWithError("dump has the wrong size");
            break;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kSize));
    if (latencyUs > 0) {
        state.counters["floor_s"] = kFloorReports * latencyUs / 1e6;
        state.counters["floor_reports"] = kFloorReports;
    }
}

} // namespace

BENCHMARK(BM_RomgrabDump64K)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RomgrabDump64K)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
