// 64 KiB read through padlink from the emulator, in 640-byte calls as the
// dump tool makes them. Prints the reports exchanged each way, payload bytes
// per report and, with link latency, the time against the physical floor:
// 65,536 bytes in 64-byte reports is 1,024 report times (1.024 s at 1 ms).
//
//   bench_padlink_read [--benchmark_repetitions=5]
// The emulator comes from PADSIM_BIN, or the build tree's padsim.
#include "EmulatorProcess.h"
#include "identity.h"
#include "padlink.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint32_t kSize = 65536;
constexpr std::uint32_t kReadBase = 0xA0000000u;
constexpr double kFloorReports = kSize / 64.0;


// The dump tool's loop: 640-byte calls until the size is read.
bool read64k(int h, std::vector<std::uint8_t> &out)
{
    out.clear();
    std::uint32_t address = kReadBase;
    while (out.size() < kSize) {
        std::uint8_t chunk[PADLINK_READ_CHUNK];
        std::uint32_t n = 0;
        if (IO_ReadData(h, address, chunk, &n) != 0 || n == 0)
            return false;
        const std::size_t take = std::min<std::size_t>(n, kSize - out.size());
        out.insert(out.end(), chunk, chunk + take);
        address += n;
    }
    return true;
}

void BM_Read64K(benchmark::State &state)
{
    const int latencyUs = int(state.range(0));
    padtest::EmulatorProcess sim;
    if (!sim.start(padtest::EmulatorProcess::binary(PADSIM_BIN_DEFAULT), {"--latency-us", std::to_string(latencyUs)})) {
        state.SkipWithError("padsim did not start (set PADSIM_BIN)");
        return;
    }
    setenv(padproto::kEmulatorVariable, sim.socketPath().c_str(), 1);
    const int h = IO_OpenDevice(0);
    if (h < 0) {
        state.SkipWithError("IO_OpenDevice failed");
        return;
    }
    std::vector<std::uint8_t> data;
    data.reserve(kSize);
    std::uint64_t sent0 = 0, received0 = 0, sent1 = 0, received1 = 0;
    IO_GetReportCounts(h, &sent0, &received0);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!read64k(h, data)) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(data.data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    IO_GetReportCounts(h, &sent1, &received1);
    IO_CloseDevice(h);

    const double iterations = double(state.iterations());
    const double out = double(sent1 - sent0) / iterations;
    const double in = double(received1 - received0) / iterations;
    state.counters["reports_out"] = out;
    state.counters["reports_in"] = in;
    state.counters["reports_total"] = out + in;
    state.counters["payload_per_report_in"] = kSize / in;
    state.counters["payload_per_report_all"] = kSize / (out + in);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kSize);
    if (latencyUs > 0) {
        const double floor = kFloorReports * latencyUs / 1e6;
        state.counters["floor_s"] = floor;
        state.counters["time_over_floor"] = seconds / iterations / floor;
        state.counters["floor_reports"] = kFloorReports;
        state.counters["reports_over_floor"] = (out + in) / kFloorReports;
    }
}

} // namespace

BENCHMARK(BM_Read64K)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Read64K)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

BENCHMARK_MAIN();
