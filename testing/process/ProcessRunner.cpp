/*
 * Starts child programs with posix_spawn, collects their output and reaps them within a time
 * limit. Every start goes through spawn, which turns a Command into argument and environment
 * arrays and a list of redirections carried out in the child. Every reap goes through waitRaw.
 * When output is captured, runProcess drains the pipes first and gives the wait only what is left
 * of the same deadline. A pid from startProcess stays a zombie after its end until waitForExit or
 * stopProcess reaps it.
 */
#include "ProcessRunner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace padtest {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll would take a negative timeout as no limit. The cast drops
// fractions, so 0.9 ms left gives 0, which the callers treat as the deadline having passed.
int msLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Inherited variables that `unset` or `env` names are dropped before `env` is appended, so an
// override never sits beside the old value. A name in both lists ends up set. With
// replaceEnvironment, `unset` plays no part.
std::vector<std::string> environmentOf(const Command &command)
{
    std::vector<std::string> env;
    if (command.replaceEnvironment)
        return command.env;
    auto nameOf = [](const std::string &item) { return item.substr(0, item.find('=')); };
    auto replaced = [&](const std::string &name) {
        if (std::find(command.unset.begin(), command.unset.end(), name) != command.unset.end())
            return true;
        return std::any_of(command.env.begin(), command.env.end(),
                           [&](const std::string &item) { return nameOf(item) == name; });
    };
    for (char **e = environ; *e; ++e) {
        if (!replaced(nameOf(*e)))
            env.emplace_back(*e);
    }
    env.insert(env.end(), command.env.begin(), command.env.end());
    return env;
}

// The pointers lead into `items`, which must outlive them unchanged; the null entry marks the end
// of the array for exec.
std::vector<char *> pointers(std::vector<std::string> &items)
{
    std::vector<char *> p;
    for (std::string &s : items)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// `outFd` / `errFd`: write ends of pipes for standard output and errors,
// or -1; pipe ends are close-on-exec.
pid_t spawn(const Command &command, int outFd, int errFd)
{
    if (command.args.empty())
        return -1;
    std::vector<std::string> args = command.args;
    std::vector<std::string> env = environmentOf(command);
    std::vector<char *> argv = pointers(args);
    std::vector<char *> envp = pointers(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0) {
        // The duplicate does not inherit close-on-exec, so it survives exec while the pipe's own
        // descriptors are closed.
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
        if (errFd >= 0)
            posix_spawn_file_actions_adddup2(&actions, errFd, 2);
        else if (command.mergeErrors)
            posix_spawn_file_actions_adddup2(&actions, outFd, 2);
        else
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    } else if (command.output == Command::Output::File && !command.outputFile.empty()) {
        // Not O_CLOEXEC: this descriptor is the program's standard output.
        posix_spawn_file_actions_addopen(&actions, 1, command.outputFile.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0600);
        // Must follow the open of descriptor 1: the actions run in order, and this shares that
        // open file.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    // Comes after the opens, so a relative outputFile is resolved in the caller's folder, but a
    // relative args[0] in workDir, since exec runs last.
    if (!command.workDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, command.workDir.c_str());
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int statusOf(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

pid_t startProcess(const Command &command)
{
    Command quiet = command;
    if (quiet.output == Command::Output::Capture)
        quiet.output = Command::Output::Discard;
    return spawn(quiet, -1, -1);
}

// The raw wait status into `status`.
static bool waitRaw(pid_t pid, int timeoutMs, int *rawStatus)
{
    // waitpid would take 0 or a negative pid as a group or any child and could reap someone
    // else's.
    if (pid <= 0)
        return false;
    int status = 0;
    if (timeoutMs < 0) {
        pid_t r;
        do
            r = ::waitpid(pid, &status, 0);
        while (r < 0 && errno == EINTR);
        if (r != pid)
            return false;
        if (rawStatus)
            *rawStatus = status;
        return true;
    }
    // A pidfd becomes readable when the process ends: no polling.
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Checked before the deadline, so even a timeout of 0 reaps a program that has already
        // ended.
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (pidfd >= 0)
                ::close(pidfd);
            if (rawStatus)
                *rawStatus = status;
            return true;
        }
        // An error such as ECHILD (not our child, or already reaped) gives up at once instead of
        // waiting out the time.
        if ((r < 0 && errno != EINTR) || msLeft(deadline) == 0) {
            if (pidfd >= 0)
                ::close(pidfd);
            return false;
        }
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            ::poll(&p, 1, msLeft(deadline));
        } else {
            // Without a pidfd, waitpid is retried about every 2 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(2, msLeft(deadline))));
        }
    }
}

bool waitForExit(pid_t pid, int timeoutMs, int *exitCode)
{
    int status = 0;
    if (!waitRaw(pid, timeoutMs, &status))
        return false;
    if (exitCode)
        *exitCode = statusOf(status);
    return true;
}

void stopProcess(pid_t pid, int graceMs)
{
    // kill with 0 or -1 would signal a whole group or every process it may reach.
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    if (!waitForExit(pid, graceMs)) {
        ::kill(pid, SIGKILL);
        waitForExit(pid, -1);
    }
}

namespace {

// Waits for the end of a run; kills it at the timeout.
void finish(RunResult &result, pid_t pid, int timeoutMs)
{
    int status = 0;
    result.finished = waitRaw(pid, timeoutMs, &status);
    if (!result.finished) {
        // No grace: SIGTERM, one check, then SIGKILL. exitCode stays -1 and crashed false, so a
        // timeout is not taken for a crash.
        stopProcess(pid, 0);
        return;
    }
    result.exitCode = statusOf(status);
    result.crashed = WIFSIGNALED(status);
}

} // namespace

RunResult runProcess(const Command &command, int timeoutMs)
{
    RunResult result;
    if (command.output != Command::Output::Capture) {
        const pid_t pid = spawn(command, -1, -1);
        result.started = pid > 0;
        if (!result.started)
            return result;
        if (command.whileRunning)
            command.whileRunning(pid);
        finish(result, pid, timeoutMs);
        return result;
    }

    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    const bool apart = !command.mergeErrors;
    if (::pipe2(out, O_CLOEXEC) != 0)
        return result;
    if (apart && ::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return result;
    }
    // The parent's copies of the write ends are closed right after this; while one stayed open,
    // read would never report the end of the output.
    const pid_t pid = spawn(command, out[1], err[1]);
    ::close(out[1]);
    if (apart)
        ::close(err[1]);
    result.started = pid > 0;
    if (result.started && command.whileRunning)
        command.whileRunning(pid);
    // Counted from here, so time spent in whileRunning is not charged to the program.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Both pipes are read as they fill, so a chatty program never blocks.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {apart ? err[0] : -1, POLLIN, 0}};
    std::string *sinks[2] = {&result.output, &result.errors};
    char buf[4096];
    // Ends when both pipes are finished or time is up. A grandchild holding a pipe open can keep
    // it going after the program itself has ended; finish then still reaps that program with 0 ms
    // left.
    while (result.started && (fds[0].fd >= 0 || fds[1].fd >= 0) && msLeft(deadline) > 0) {
        const int ready = ::poll(fds, 2, msLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        for (int k = 0; k < 2; ++k) {
            // A hang-up must lead to a read too: data may remain, and only a read of 0 bytes
            // retires the pipe, as poll skips negative descriptors.
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
            if (n > 0)
                sinks[k]->append(buf, std::size_t(n));
            else if (n == 0 || errno != EINTR)
                fds[k].fd = -1;
        }
    }
    ::close(out[0]);
    if (apart)
        ::close(err[0]);
    if (!result.started)
        return result;
    // With a limit of 5000 ms and output that ended after 1200, the program has 3800 left to exit.
    finish(result, pid, msLeft(deadline));
    return result;
}

std::string fromEnv(const char *name, const std::string &fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

} // namespace padtest
