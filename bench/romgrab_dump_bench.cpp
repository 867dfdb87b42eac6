// romgrab run as a process, dumping 64 KiB (the default region) from the
// emulator into a file. With 1 ms per report the floor is 65,536 bytes in
// 64-byte reports: 1,024 report times, 1.024 s.
//
//   bench_romgrab_dump [--benchmark_repetitions=5]
// The programs come from PADSIM_BIN / ROMGRAB_BIN, or the build tree.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr double kSize = 65536;
constexpr double kFloorReports = kSize / 64.0;

std::string fromEnv(const char *name, const char *fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? v : fallback;
}

pid_t spawn(std::vector<std::string> args, const std::vector<std::string> &extraEnv, bool quiet)
{
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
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
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

class Emulator
{
public:
    explicit Emulator(int latencyUs)
    {
        char dirTemplate[] = "/tmp/romgrabbench-XXXXXX";
        if (!mkdtemp(dirTemplate))
            return;
        m_dir = dirTemplate;
        m_socket = m_dir + "/pad.sock";
        m_pid = spawn({fromEnv("PADSIM_BIN", PADSIM_BIN_DEFAULT), "serve", "--socket", m_socket, "--state",
                       m_dir + "/state", "--latency-us", std::to_string(latencyUs)},
                      {}, true);
        for (int i = 0; i < 1000 && m_pid > 0 && !std::filesystem::exists(m_socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~Emulator()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (!m_dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(m_dir, ec);
        }
    }
    bool ready() const { return m_pid > 0 && std::filesystem::exists(m_socket); }
    const std::string &socket() const { return m_socket; }
    const std::string &dir() const { return m_dir; }

private:
    pid_t m_pid = -1;
    std::string m_dir;
    std::string m_socket;
};

void BM_RomgrabDump64K(benchmark::State &state)
{
    const int latencyUs = int(state.range(0));
    Emulator sim(latencyUs);
    if (!sim.ready()) {
        state.SkipWithError("padsim did not start (set PADSIM_BIN)");
        return;
    }
    const std::string romgrab = fromEnv("ROMGRAB_BIN", ROMGRAB_BIN_DEFAULT);
    const std::string out = sim.dir() + "/dump.bin";
    for (auto _ : state) {
        // romgrab takes a path starting with '/' for an option: give it
        // relative to the working folder.
        const std::string rel = std::filesystem::relative(out).string();
        const pid_t pid = spawn({romgrab, rel}, {"PADLINK_EMULATOR=" + sim.socket()}, true);
        int status = -1;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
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
