// touchtune as a user meets it, under a private Xvfb, against an emulated
// type-3 controller (master + 4 slaves) at 1 ms per report:
//   StartToSettingsDialog: process start until "QL Controller" is visible;
//     the fixed 1300 ms settle pause is inside, the `without_pause_ms`
//     counter gives the rest.
//   ThresholdToEveryChip: a click on "+" until all five chips hold the new
//     threshold (the 2.0-2.5 s wait of the dialog is inside); the
//     `update_end_ms` counter runs on until the update tool has ended, its
//     reset and the wait for the controller included.
//
//   build/bench/bench_touchtune_window --benchmark_repetitions=3
#include "PadsimFixture.h"
#include "TouchtuneForm.h"
#include "fwimage/ImageLayout.h"
#include "identity.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

using namespace xvfb;

namespace {

constexpr double kSettlePauseMs = 1300;

QString binDir()
{
    return qEnvironmentVariable("PAD_BIN_DIR");
}

struct Session
{
    PadsimFixture padsim;
    QTemporaryDir work;
    QTemporaryDir lockDir;
    std::unique_ptr<FormMap> form;

    bool start()
    {
        PadsimFixture::Options options;
        options.type = 3;
        options.extraArgs = QStringList{"--latency-us", "1000"};
        form = std::make_unique<FormMap>();
        return padsim.start(options) && work.isValid() && lockDir.isValid();
    }

    std::unique_ptr<QProcess> launch()
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM");
        env.insert("DISPLAY", gServer->display());
        env.insert(QString::fromLatin1(padproto::kEmulatorVariable), padsim.socketPath());
        env.insert("TMPDIR", lockDir.path());
        env.insert("XDG_RUNTIME_DIR", lockDir.path());
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(work.path());
        p->setStandardOutputFile(QProcess::nullDevice());
        p->setStandardErrorFile(QProcess::nullDevice());
        p->start(binDir() + "/touchtune", QStringList());
        return p;
    }

    int chipThreshold(const QString &chip) const
    {
        const QByteArray b = padsim.peek(chip, int(fwimage::kThresholdOffsets[0]), 1);
        return b.size() == 1 ? int(quint8(b.at(0))) : -1;
    }
};

// Owned here, not leaked: ending it stops the emulator before main returns.
std::unique_ptr<Session> g_session;

Session *session()
{
    if (!g_session) {
        g_session = std::make_unique<Session>();
        if (!g_session->start()) {
            std::fprintf(stderr, "cannot start the emulator: %s\n", qPrintable(g_session->padsim.log()));
            std::exit(1);
        }
    }
    return g_session.get();
}

void stop(QProcess &p)
{
    p.terminate();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

void BM_StartToSettingsDialog(benchmark::State &state)
{
    Session *s = session();
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto proc = s->launch();
        const QString window = waitForWindow(proc->processId(), QStringLiteral("QL Controller"), 120000);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        stop(*proc);
        if (window.isEmpty()) {
            state.SkipWithError("the settings dialog did not show");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
        total += ms;
    }
    state.counters["without_pause_ms"] = benchmark::Counter(total / double(state.iterations()) - kSettlePauseMs);
}

void BM_ThresholdToEveryChip(benchmark::State &state)
{
    Session *s = session();
    auto proc = s->launch();
    const QString window = waitForWindow(proc->processId(), QStringLiteral("QL Controller"), 120000);
    if (window.isEmpty()) {
        state.SkipWithError("the settings dialog did not show");
        return;
    }
    const QRect geometry = windowGeometry(window);
    const QStringList chips{"M", "S0", "S1", "S2", "S3"};
    double updateEnd = 0;
    for (auto _ : state) {
        const int before = s->chipThreshold("M");
        const bool up = before < 29;
        const QWidget *button = up ? s->form->ui.threshButtonAdd : s->form->ui.threshButtonSub;
        const int want = up ? before + 1 : before - 1;
        QElapsedTimer clock;
        clock.start();
        clickAt(geometry.topLeft() + s->form->rect(const_cast<QWidget *>(button)).center());
        const bool held = waitFor([&] {
            for (const QString &chip : chips)
                if (s->chipThreshold(chip) != want)
                    return false;
            return true;
        }, 180000, 5);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!held) {
            state.SkipWithError("the chips did not take the threshold");
            break;
        }
        waitFor([&] { return childrenOf(proc->processId()).isEmpty(); }, 180000, 5);
        updateEnd += double(clock.nsecsElapsed()) / 1e6;
        // Outside the timing: the update tool ends, the controller comes back
        // from its reset and the dialog reloads before the next change.
        waitForQuiet([&] {
            return !childrenOf(proc->processId()).isEmpty()
                   || !windows(proc->processId(), QStringLiteral("Loading data...")).isEmpty()
                   || !s->padsim.ctl({"status"}).contains("resetting no");
        }, 3000, 600000, 50);
    }
    if (state.iterations() > 0)
        state.counters["update_end_ms"] = benchmark::Counter(updateEnd / double(state.iterations()));
    stop(*proc);
}

} // namespace

BENCHMARK(BM_StartToSettingsDialog)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_ThresholdToEveryChip)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("PAD_BIN_DIR"))
        qputenv("PAD_BIN_DIR", PAD_BIN_DIR_DEFAULT);
    if (qEnvironmentVariableIsEmpty("PADSIM_BIN"))
        qputenv("PADSIM_BIN", QByteArray(PAD_BIN_DIR_DEFAULT) + "/padsim");
    const std::unique_ptr<XServer> server = startPrivateServer(kDesktop);
    if (!server) {
        std::fprintf(stderr, "Xvfb and xdotool are needed, and Xvfb must start\n");
        return 1;
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_session.reset();
    return 0;
}
