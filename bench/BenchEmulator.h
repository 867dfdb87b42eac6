// A private controller emulator for a benchmark, without Qt: `padsim serve`
// in a fresh temporary folder, stopped and removed at the end of scope.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char **environ;

namespace bench {

inline std::string fromEnv(const char *name, const char *fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? v : fallback;
}

// Starts args[0] with args, the current environment plus extraEnv; quiet
// sends its output to /dev/null. Returns the pid, or -1.
inline pid_t spawn(std::vector<std::string> args, const std::vector<std::string> &extraEnv, bool quiet)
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
    // padsim comes from PADSIM_BIN, else `defaultBinary`; `extraArgs` go to
    // `padsim serve` (as {"--type", "3"}).
    Emulator(int latencyUs, const char *defaultBinary, const std::vector<std::string> &extraArgs = {})
    {
        char dirTemplate[] = "/tmp/padbench-XXXXXX";
        if (!mkdtemp(dirTemplate))
            return;
        m_dir = dirTemplate;
        m_socket = m_dir + "/pad.sock";
        std::vector<std::string> args{fromEnv("PADSIM_BIN", defaultBinary), "serve", "--socket", m_socket,
                                      "--state", m_dir + "/state", "--latency-us", std::to_string(latencyUs)};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        m_pid = spawn(args, {}, true);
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
    Emulator(const Emulator &) = delete;
    Emulator &operator=(const Emulator &) = delete;

    bool ready() const { return m_pid > 0 && std::filesystem::exists(m_socket); }
    const std::string &socket() const { return m_socket; }
    const std::string &dir() const { return m_dir; }

private:
    pid_t m_pid = -1;
    std::string m_dir;
    std::string m_socket;
};

} // namespace bench
