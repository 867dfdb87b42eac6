// The whole calsolve process on the bundled 9-point sample: start, read the
// exchange files, fit, print and replace output/result.txt.
#include "ProcessRunner.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void BM_CalsolveProcess(benchmark::State &state)
{
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/calsolve-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path work(tmpl);
    fs::copy(CALSOLVE_SAMPLE, work / "pattern", fs::copy_options::recursive);
    fs::create_directory(work / "output");

    const fs::path old = fs::current_path();
    // The working folder belongs to the whole process; the command names none of its own, so it is
    // switched here, once, outside the timed loop.
    fs::current_path(work);
    padtest::Command command;
    command.args = {CALSOLVE_BIN};
    command.output = padtest::Command::Output::Discard;
    for (auto _ : state) {
        const padtest::RunResult r = padtest::runProcess(command, 60000);
        if (!r.started) {
            // Leaves by break, not return, so that the folder is still restored and removed below.
            state.SkipWithError("cannot start calsolve");
            break;
        }
        if (!r.ok()) {
            state.SkipWithError("calsolve did not exit with 0");
            break;
        }
    }
    // Step out before deleting, or later benchmarks would run in a folder that no longer exists.
    fs::current_path(old);
    fs::remove_all(work);
}

} // namespace

BENCHMARK(BM_CalsolveProcess)->Unit(benchmark::kMicrosecond);
