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
#include "BenchEmulator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kBlockBytes = 5 * 4096;
constexpr double kFloorReports = kBlockBytes / 64.0;

// Runs args with extraEnv; stdout captured, stderr dropped. The exit
// status, or -1.
int run(const std::vector<std::string> &args, const std::vector<std::string> &extraEnv, std::string *out)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    std::vector<std::string> a(args);
    std::vector<char *> argv;
    for (std::string &s : a)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore(extraEnv);
    for (char **e = environ; *e; ++e)
        envStore.emplace_back(*e);
    std::vector<char *> envp;
    for (std::string &e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        if (out)
            out->append(buf, std::size_t(n));
    close(fds[0]);
    int status = 0;
    if (!started || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The number after "key": in a JSON text; -1 when absent.
double jsonNumber(const std::string &text, const std::string &key)
{
    const std::size_t at = text.find("\"" + key + "\":");
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + key.size() + 3);
}

struct Setup
{
    bench::Emulator sim;
    std::string padctl = bench::fromEnv("PADCTL_BIN", PADCTL_BIN_DEFAULT);
    std::vector<std::string> env;

    explicit Setup(int latencyUs)
        : sim(latencyUs, PADSIM_BIN_DEFAULT, {"--type", "3"})
    {
        env = {"PADLINK_EMULATOR=" + sim.socket(), "XDG_STATE_HOME=" + sim.dir() + "/state-home"};
    }
};

void BM_PadctlInfo(benchmark::State &state)
{
    const int latencyUs = int(state.range(0));
    Setup s(latencyUs);
    if (!s.sim.ready()) {
        state.SkipWithError("padsim did not start (set PADSIM_BIN)");
        return;
    }
    for (auto _ : state) {
        std::string out;
        if (run({s.padctl, "info"}, s.env, &out) != 0 || out.find("S3 ") == std::string::npos) {
            state.SkipWithError("padctl info failed");
            break;
        }
    }
    if (latencyUs > 0) {
        state.counters["floor_s"] = kFloorReports * latencyUs / 1e6;
        state.counters["floor_reports"] = kFloorReports;
    }
}

void BM_PadctlThreshold(benchmark::State &state)
{
    const int latencyUs = int(state.range(0));
    Setup s(latencyUs);
    if (!s.sim.ready()) {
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
