// Time to paint one frame of the 1920 x 1080 calibration window on the
// offscreen platform, in each phase of a run; and the CPU the window takes
// while nobody touches it, with its 10 ms clock running (frames only when
// something can have changed, against a frame on every tick).
//
//   bench/bench_tapfit_frame --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include "MainWindow.h"
#include "TouchStore.h"
#include "paintBackground.h"
#include "parameter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTouchDevice>
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;
QTouchDevice *g_device = nullptr;

std::unique_ptr<MainWindow> openWindow(bool clock = false)
{
    TouchStore::instance()->resetForTest();
    paintBackground::instance()->setCalibrationDone(false);
    std::unique_ptr<MainWindow> w(new MainWindow(nullptr, clock));
    w->setMode(13);
    w->setWindowState(Qt::WindowNoState);
    w->setGeometry(0, 0, kW, kH);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        qWarning("calibration window not exposed");
    return w;
}

void frames(QWidget *w, int n)
{
    for (int i = 0; i < n; ++i)
        w->repaint();
}

void tap(QWidget *w, QPoint p)
{
    QTest::touchEvent(w, g_device).press(0, p, w);
    frames(w, 2);
    QTest::touchEvent(w, g_device).release(0, p, w);
    frames(w, 4);
}

void runFrames(benchmark::State &state, QWidget *w)
{
    for (auto _ : state)
        w->repaint();
    state.SetItemsProcessed(state.iterations());
}

// Before the first touch: frame, opening text, large number.
void BM_FrameOpening(benchmark::State &state)
{
    auto w = openWindow();
    frames(w.get(), 3);
    runFrames(state, w.get());
}

// Target 1 highlighted while two fingers move: the target and its captions
// once per finger, and 100 trace dots per finger.
void BM_FrameHighlightedTwoFingers(benchmark::State &state)
{
    auto w = openWindow();
    tap(w.get(), QPoint(600, 400));
    QTest::touchEvent(w.get(), g_device).press(0, QPoint(300, 200), w.get()).press(1, QPoint(900, 700), w.get());
    frames(w.get(), 2);
    QTest::touchEvent(w.get(), g_device).move(0, QPoint(340, 230), w.get()).move(1, QPoint(950, 720), w.get());
    frames(w.get(), 2);
    runFrames(state, w.get());
}

// The finished run: nine rows read back from the point files every frame.
void BM_FrameResultTable(benchmark::State &state)
{
    auto w = openWindow();
    tap(w.get(), QPoint(600, 400));
    const int xs[3] = {192, 960, 1728};
    const int ys[3] = {108, 540, 972};
    for (int n = 0; n < 9; ++n)
        tap(w.get(), QPoint(xs[n / 3] + 3, ys[n % 3] - 2));
    frames(w.get(), 3);
    if (!paintBackground::instance()->calibrationDone())
        state.SkipWithError("the run did not finish");
    runFrames(state, w.get());
}

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// The screen left alone with its clock running: before the first touch, and
// waiting for target 2 after target 1 (the touch lifted). Counter cpu_pct:
// percent of one core.
void idle(benchmark::State &state, bool everyTick, bool afterTouch)
{
    auto w = openWindow(true);
    w->setRepaintAlways(everyTick);
    if (afterTouch) {
        tap(w.get(), QPoint(600, 400));
        tap(w.get(), QPoint(195, 110));
    }
    QTest::qWait(300);
    double cpu = 0, wall = 0;
    int paints = 0;
    for (auto _ : state) {
        const int p0 = w->paintCount();
        const double c0 = cpuSeconds();
        QElapsedTimer t;
        t.start();
        QTest::qWait(2000);
        wall += t.nsecsElapsed() / 1e9;
        cpu += cpuSeconds() - c0;
        paints += w->paintCount() - p0;
    }
    state.counters["cpu_pct"] = 100 * cpu / wall;
    state.counters["frames_per_s"] = paints / wall;
}

void BM_IdleOpening(benchmark::State &state) { idle(state, false, false); }
void BM_IdleAfterTouch(benchmark::State &state) { idle(state, false, true); }
void BM_IdleEveryTickAfterTouch(benchmark::State &state) { idle(state, true, true); }

BENCHMARK(BM_IdleOpening)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleAfterTouch)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleEveryTickAfterTouch)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameOpening)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameHighlightedTwoFingers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameResultTable)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_device = QTest::createTouchDevice();

    // A working directory of its own, with the folders the run writes to.
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("pattern"));
    QDir(dir.path()).mkdir(QStringLiteral("output"));
    QDir::setCurrent(dir.path());
    const QString ini = dir.filePath(QStringLiteral("PJT_Setting.ini"));
    QFile f(ini);
    if (f.open(QIODevice::WriteOnly | QIODevice::Text)) {
        f.write("[TargetItem]\nTARGET_X=10\nTARGET_Y=10\n");
        f.close();
    }
    parameter::instance()->reload(ini);
    parameter::instance()->setScreenSize(kW, kH);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
