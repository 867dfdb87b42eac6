// Running a program from a test or a benchmark: an argument list (never a
// shell), extra environment, a working folder, its output captured,
// discarded or kept in a file, and a bounded wait for its end. No Qt, so
// benchmarks of the console tools measure the tools alone.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace padtest {

struct Command
{
    enum class Output { Capture, Discard, File };

    // args[0] is the program's path.
    std::vector<std::string> args;
    // VAR=value items set on top of this process's environment (or instead
    // of it, with replaceEnvironment).
    std::vector<std::string> env;
    bool replaceEnvironment = false;
    // Names removed from the environment the program gets.
    std::vector<std::string> unset;
    // Empty: this process's current folder.
    std::string workDir;
    // Capture is what run() returns; start() discards it.
    Output output = Output::Capture;
    // With Output::File: standard output and errors, appended.
    std::string outputFile;
    // With Output::Capture: standard errors into the same output; else
    // apart, into RunResult::errors.
    bool mergeErrors = true;
    // Called by runProcess once the program runs, before the wait.
    std::function<void(pid_t)> whileRunning;
};

struct RunResult
{
    bool started = false;
    // Ended by itself before the timeout (else killed).
    bool finished = false;
    // Its exit status; -1 when it did not exit normally.
    int exitCode = -1;
    // A signal ended it (by itself, not at the timeout).
    bool crashed = false;
    std::string output;
    // Standard errors, when not merged into output.
    std::string errors;

    bool ok() const { return finished && exitCode == 0; }
};

// Starts the program; its pid, or -1.
pid_t startProcess(const Command &command);

// Waits at most timeoutMs (negative: without limit) for `pid` to end and
// reaps it. True when it ended; `exitCode` then holds its status (-1 when a
// signal ended it).
bool waitForExit(pid_t pid, int timeoutMs, int *exitCode = nullptr);

// SIGTERM, SIGKILL when it has not ended after graceMs; reaped.
void stopProcess(pid_t pid, int graceMs = 5000);

// Runs the program to its end; killed when it has not ended after timeoutMs.
RunResult runProcess(const Command &command, int timeoutMs);

// The value of an environment variable, `fallback` when unset or empty.
std::string fromEnv(const char *name, const std::string &fallback);

} // namespace padtest
