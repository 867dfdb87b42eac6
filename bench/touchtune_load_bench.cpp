// The load sequence for a type-3 controller (master + 4 slaves) against the
// emulator at 1 ms per report, timed as a whole and in its three parts:
// the fixed settle pause, the five dumps by romgrab, and reading the images.
//
//   build/bin/bench_touchtune_load --benchmark_repetitions=3
#include "PadsimFixture.h"
#include "touchtune_core/DeviceRecord.h"
#include "touchtune_core/DeviceSequences.h"
#include "touchtune_core/ImageOperations.h"
#include "touchtune_core/ToolRunner.h"
#include "touchtune_discovery/ControllerFinder.h"
#include "touchtune_discovery/DiscoveryBackend.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <cstdlib>
#include <memory>

using namespace touchtune;

namespace {

// The dumps of a master + 4 slave controller, as the load runs them.
const QList<QStringList> kDumps = dumpCommands(3);

QString binDir()
{
    return qEnvironmentVariable("PAD_BIN_DIR");
}

// One emulated type-3 controller and a scratch working directory for the run.
struct Bench
{
    PadsimFixture padsim;
    QTemporaryDir work;
    std::unique_ptr<DeviceRecord> record;

    bool start()
    {
        PadsimFixture::Options options;
        options.type = 3;
        options.extraArgs = QStringList{"--latency-us", "1000"};
        if (!padsim.start(options) || !work.isValid())
            return false;
        padsim.exportToThisProcess();
        QDir::setCurrent(work.path());
        record = std::make_unique<DeviceRecord>();
        return true;
    }
};

// Owned here, not leaked: ending it stops the emulator before main returns.
std::unique_ptr<Bench> g_bench;

Bench &bench()
{
    if (!g_bench) {
        g_bench = std::make_unique<Bench>();
        if (!g_bench->start()) {
            std::fprintf(stderr, "cannot start the emulator: %s\n", qPrintable(g_bench->padsim.log()));
            std::exit(1);
        }
    }
    return *g_bench;
}

void realSleep(int ms)
{
    QThread::msleep(static_cast<unsigned long>(ms));
}

void BM_LoadSequence(benchmark::State &state)
{
    Bench &b = bench();
    SequenceHooks hooks;
    hooks.sleepMs = realSleep;
    hooks.toolFolder = binDir();
    // The emulator this process exported, found as touchtune finds it.
    hooks.findController = searchIn(DiscoveryBackend::fromEnvironment());
    for (auto _ : state) {
        b.record->present = 0;
        const LoadResult r = loadDeviceData(*b.record, hooks);
        if (b.record->present != 1 || b.record->type != 3) {
            const QString why = !r.found ? QStringLiteral("no controller found")
                                         : QStringLiteral("%1: %2").arg(r.failedImage, r.reason);
            state.SkipWithError(qPrintable("the controller was not loaded: " + why));
            break;
        }
    }
}

void BM_SettlePause(benchmark::State &state)
{
    for (auto _ : state)
        realSleep(kSettleDelayMs);
}

void BM_FiveDumps(benchmark::State &state)
{
    bench();
    const QString tool = dumpToolPath(binDir());
    for (auto _ : state) {
        for (const QStringList &args : kDumps)
            runTool(tool, args);
    }
    if (QFileInfo("fw_S3.bin").size() != 65536)
        state.SkipWithError("the dumps did not arrive");
}

void BM_OneDump(benchmark::State &state)
{
    bench();
    const QString tool = dumpToolPath(binDir());
    for (auto _ : state)
        runTool(tool, kDumps.front());
    state.SetBytesProcessed(state.iterations() * 65536);
}

void BM_ReadImages(benchmark::State &state)
{
    Bench &b = bench();
    if (QFileInfo("fw_S0.bin").size() != 65536) {
        for (const QStringList &args : kDumps)
            runTool(dumpToolPath(binDir()), args);
    }
    for (auto _ : state) {
        loadImage(*b.record, "fw_M.bin");
        parseImage(*b.record);
        readOptionRecords(*b.record, "fw_M.bin");
        readOptionRecords(*b.record, "fw_S0.bin");
        readSlaveBytes(*b.record, "fw_S0.bin");
        benchmark::DoNotOptimize(b.record->thresholdBytes);
    }
}

void BM_Search(benchmark::State &state)
{
    Bench &b = bench();
    for (auto _ : state) {
        b.record->present = 1;   // found and present: no pause, no dumps
        loadDeviceData(*b.record, SequenceHooks());
    }
}

} // namespace

BENCHMARK(BM_LoadSequence)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SettlePause)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FiveDumps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OneDump)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ReadImages)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Search)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("PAD_BIN_DIR"))
        qputenv("PAD_BIN_DIR", PAD_BIN_DIR_DEFAULT);
    if (qEnvironmentVariableIsEmpty("PADSIM_BIN"))
        qputenv("PADSIM_BIN", QByteArray(PAD_BIN_DIR_DEFAULT) + "/padsim");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_bench.reset();
    return 0;
}
