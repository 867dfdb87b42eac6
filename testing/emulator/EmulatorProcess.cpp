/*
 * Runs the emulator as a child process on one folder that holds its socket, state, scratch folder
 * and log. Both ways to start first stop the earlier run, then set the folder and meet in
 * launch(), which succeeds once the socket exists. m_pid and m_ended tell whether a child is left
 * to stop, and all paths are built from m_dir, so it is set before launching and cleared last.
 */
#include "EmulatorProcess.h"

#include "ProcessRunner.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>

namespace padtest {

EmulatorProcess::~EmulatorProcess()
{
    stop();
}

std::string EmulatorProcess::binary(const std::string &fallback)
{
    return fromEnv("PADSIM_BIN", fallback);
}

std::string EmulatorProcess::path(const char *name) const
{
    // Without a folder the result is empty, so that no name turns into a path at the root, such as
    // "/pad.sock".
    return m_dir.empty() ? std::string() : m_dir + "/" + name;
}

std::string EmulatorProcess::socketPath() const
{
    return path("pad.sock");
}

std::string EmulatorProcess::stateDir() const
{
    return path("state");
}

std::string EmulatorProcess::workDir() const
{
    return path("work");
}

bool EmulatorProcess::start(const std::string &binary, const std::vector<std::string> &serveArgs, int timeoutMs)
{
    stop();
    // Short paths: a Unix socket path must fit in 108 bytes.
    char dirTemplate[] = "/tmp/padsim-XXXXXX";
    if (!mkdtemp(dirTemplate))
        return false;
    m_dir = dirTemplate;
    m_keepDir = false;
    return launch(binary, serveArgs, timeoutMs);
}

bool EmulatorProcess::startIn(const std::string &folder, const std::string &binary,
                              const std::vector<std::string> &serveArgs, int timeoutMs)
{
    // Has to come before the two members change: stop() uses their old values to decide which
    // folder to remove.
    stop();
    m_dir = folder;
    m_keepDir = true;
    return launch(binary, serveArgs, timeoutMs);
}

bool EmulatorProcess::launch(const std::string &binary, const std::vector<std::string> &serveArgs, int timeoutMs)
{
    std::error_code ec;
    // A folder left by an earlier run is no error here, which lets startIn() find its state again.
    std::filesystem::create_directory(stateDir(), ec);
    std::filesystem::create_directory(workDir(), ec);

    Command command;
    command.args = {binary, "serve", "--socket", socketPath(), "--state", stateDir()};
    command.args.insert(command.args.end(), serveArgs.begin(), serveArgs.end());
    command.output = Command::Output::File;
    command.outputFile = path("padsim.log");
    m_pid = startProcess(command);
    m_ended = false;
    if (m_pid <= 0 || !waitForSocket(true, timeoutMs)) {
        // Kept for log() until the next start or stop.
        if (m_pid > 0)
            stopProcess(m_pid);
        m_pid = -1;
        m_ended = true;
        return false;
    }
    return true;
}

void EmulatorProcess::stop()
{
    if (m_pid > 0 && !m_ended)
        stopProcess(m_pid);
    m_pid = -1;
    m_ended = false;
    if (!m_dir.empty() && !m_keepDir) {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    m_dir.clear();
}

bool EmulatorProcess::isRunning() const
{
    if (m_pid <= 0 || m_ended)
        return false;
    // The end is remembered, so stop() does not signal this pid later; m_ended is mutable for this
    // const method.
    if (waitForExit(m_pid, 0))
        m_ended = true;
    return !m_ended;
}

bool EmulatorProcess::waitForSocket(bool present, int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::error_code ec;
        const bool there = !m_dir.empty() && std::filesystem::exists(socketPath(), ec);
        // Checked before the process and the deadline, so even a timeout of 0 gets one look, and a
        // socket that vanished with its process counts as gone.
        if (there == present)
            return true;
        if (!isRunning() || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string EmulatorProcess::log() const
{
    std::ifstream in(path("padsim.log"));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace padtest
