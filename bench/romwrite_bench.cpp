// romwrite run as a process against an emulated master + 4 slave controller.
//
//   RomwriteUpdate/<latency us>: `romwrite fw_M.bin fw_S0.bin .. fw_S3.bin
//     /r /j`, the images' threshold alternating so every run writes all five
//     chips, resets the controller and waits until it answers again: what
//     touchtune's apply waits for.
//
//   build/bench/bench_romwrite [--benchmark_repetitions=3]
// The programs come from PADSIM_BIN / ROMWRITE_BIN, or the build tree.
#include "EmulatorProcess.h"
#include "ProcessRunner.h"
#include "identity.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kImages{"fw_M.bin", "fw_S0.bin", "fw_S1.bin", "fw_S2.bin", "fw_S3.bin"};
constexpr std::streamoff kThreshold = 0xC44D;

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

void BM_RomwriteUpdate(benchmark::State &state)
{
    const int latencyUs = int(state.range(0));
    padtest::EmulatorProcess sim;
    if (!sim.start(padtest::EmulatorProcess::binary(PADSIM_BIN_DEFAULT),
                   {"--latency-us", std::to_string(latencyUs), "--type", "3"})) {
        state.SkipWithError("padsim did not start (set PADSIM_BIN)");
        return;
    }
    const std::string romwrite = padtest::fromEnv("ROMWRITE_BIN", ROMWRITE_BIN_DEFAULT);
    const std::vector<std::string> env{std::string(padproto::kEmulatorVariable) + "=" + sim.socketPath(),
                                       "XDG_STATE_HOME=" + sim.dir() + "/state-home"};
    // The chips' own images, as romgrab would dump them.
    std::vector<std::string> images;
    for (const std::string &name : kImages)
        images.push_back(readFile(sim.stateDir() + "/" + name));
    char value = 20;
    for (auto _ : state) {
        state.PauseTiming();
        value = value == 20 ? 21 : 20;
        std::vector<std::string> args{romwrite};
        for (std::size_t i = 0; i < kImages.size(); ++i) {
            std::string image = images[i];
            image[std::size_t(kThreshold)] = value;
            const std::string path = sim.workDir() + "/" + kImages[i];
            writeFile(path, image);
            args.push_back(path);
        }
        args.push_back("/r");
        args.push_back("/j");
        state.ResumeTiming();
        padtest::Command command;
        command.args = args;
        command.env = env;
        command.mergeErrors = false;
        const padtest::RunResult r = padtest::runProcess(command, 600000);
        if (!r.finished || r.exitCode != 0 || r.output.find("Controller ready.") == std::string::npos) {
            state.SkipWithError(("romwrite failed: " + r.output).c_str());
            break;
        }
    }
}

} // namespace

BENCHMARK(BM_RomwriteUpdate)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RomwriteUpdate)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

BENCHMARK_MAIN();
