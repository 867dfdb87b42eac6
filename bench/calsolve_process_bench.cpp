// The whole calsolve process on the bundled 9-point sample: start, read the
// exchange files, fit, print and replace output/result.txt.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace fs = std::filesystem;

namespace {

void BM_CalsolveProcess(benchmark::State &state)
{
    char tmpl[] = "/tmp/calsolve-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path work(tmpl);
    fs::copy(CALSOLVE_SAMPLE, work / "pattern", fs::copy_options::recursive);
    fs::create_directory(work / "output");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const fs::path old = fs::current_path();
    fs::current_path(work);
    char *argv[] = {const_cast<char *>(CALSOLVE_BIN), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, CALSOLVE_BIN, &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start calsolve");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("calsolve did not exit with 0");
            break;
        }
    }
    fs::current_path(old);
    posix_spawn_file_actions_destroy(&actions);
    fs::remove_all(work);
}

} // namespace

BENCHMARK(BM_CalsolveProcess)->Unit(benchmark::kMicrosecond);
