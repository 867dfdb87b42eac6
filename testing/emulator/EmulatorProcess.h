// A private controller emulator for a test or a benchmark: `padsim serve` in
// a fresh temporary folder with its own socket, so runs go in parallel and
// leave nothing behind. No Qt: PadsimFixture builds its Qt conveniences on
// it, and the benchmarks of the console tools use it as it is.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace padtest {

class EmulatorProcess
{
public:
    EmulatorProcess() = default;
    ~EmulatorProcess();
    EmulatorProcess(const EmulatorProcess &) = delete;
    EmulatorProcess &operator=(const EmulatorProcess &) = delete;

    // Starts `binary serve --socket <dir>/pad.sock --state <dir>/state`
    // followed by `serveArgs`, and waits until the socket is there. False
    // when it ends first or timeoutMs passes (then it is stopped).
    bool start(const std::string &binary, const std::vector<std::string> &serveArgs, int timeoutMs = 10000);
    // The same in a folder the caller keeps, so that a restart finds the
    // state (and the log) of the run before.
    bool startIn(const std::string &folder, const std::string &binary, const std::vector<std::string> &serveArgs,
                 int timeoutMs = 10000);
    // SIGTERM, then wait; the socket is gone afterwards, and the folder
    // unless it is the caller's.
    void stop();
    bool isRunning() const;

    // Waits until the socket is there (present) or gone, or the emulator
    // ends, or timeoutMs passes; true when the socket is as asked.
    bool waitForSocket(bool present, int timeoutMs) const;

    // Empty before start().
    const std::string &dir() const { return m_dir; }
    std::string socketPath() const;
    std::string stateDir() const;
    // A scratch folder beside the state, for a working directory.
    std::string workDir() const;
    // What the emulator printed so far.
    std::string log() const;

    // PADSIM_BIN when set, else `fallback`.
    static std::string binary(const std::string &fallback);

private:
    std::string path(const char *name) const;

    bool launch(const std::string &binary, const std::vector<std::string> &serveArgs, int timeoutMs);

    pid_t m_pid = -1;
    mutable bool m_ended = false;
    std::string m_dir;
    bool m_keepDir = false;
};

} // namespace padtest
