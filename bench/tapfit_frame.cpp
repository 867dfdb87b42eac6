// Time to paint one frame of the 1920 x 1080 calibration window on the
// offscreen platform, in each phase of a run; and the CPU the window takes
// while nobody touches it, with its 10 ms clock running (frames only when
// something can have changed, against a frame on every tick).
//
//   bench/bench_tapfit_frame --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include "tapfit_app/MainWindow.h"
#include "tapfit_base/TouchStore.h"
#include "tapfit_base/parameter.h"
#include "tapfit_report/PointErrors.h"
#include "tapfit_screens/PaintTest.h"
#include "tapfit_screens/paintBackground.h"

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
    w->setMode(ScreenMode::Calibration);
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

// Nine pairs with target 5 touched 300 px off.
void strayRun(QWidget *w, int targets = 9)
{
    tap(w, QPoint(600, 400));
    const int xs[3] = {192, 960, 1728};
    const int ys[3] = {108, 540, 972};
    for (int n = 0; n < targets; ++n)
        tap(w, QPoint(xs[n / 3] + 3, ys[n % 3] - 2) + (n == 4 ? QPoint(300, 0) : QPoint()));
}

paintBackground *targetElement(MainWindow *w)
{
    auto *test = dynamic_cast<PaintTest *>(w->holder().held());
    return test ? dynamic_cast<paintBackground *>(test->elements().value(2)) : nullptr;
}

// The result table with each point's leave-one-out error and a red row.
void BM_FrameResultTableRed(benchmark::State &state)
{
    auto w = openWindow();
    strayRun(w.get());
    frames(w.get(), 3);
    if (paintBackground::instance()->outlierText().isEmpty())
        state.SkipWithError("no point found off");
    runFrames(state, w.get());
}

// From the release on the last target to the first frame that shows the
// table with its errors (the nine leave-one-out fits included).
void BM_LastTouchToTable(benchmark::State &state)
{
    int framesTaken = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto w = openWindow();
        strayRun(w.get(), 8);
        QTest::touchEvent(w.get(), g_device).press(0, QPoint(1731, 970), w.get());
        frames(w.get(), 2);
        paintBackground *e = targetElement(w.get());
        state.ResumeTiming();
        QTest::touchEvent(w.get(), g_device).release(0, QPoint(1731, 970), w.get());
        int n = 0;
        while (!(e && e->run().resultTableShown() && e->errors().errorPx.size() == 9) && n < 20) {
            w->repaint();
            ++n;
        }
        // The frame that draws the table.
        w->repaint();
        framesTaken = n + 1;
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    state.counters["frames"] = framesTaken;
}

// The nine leave-one-out fits alone.
void BM_LeaveOneOutNine(benchmark::State &state)
{
    std::vector<calreport::PointPair> pairs;
    const int xs[3] = {192, 960, 1728};
    const int ys[3] = {108, 540, 972};
    for (int n = 0; n < 9; ++n)
        pairs.push_back({double(xs[n / 3]), double(ys[n % 3]), xs[n / 3] * 0.97 + 20.0 + (n == 4 ? 300 : 0),
                         ys[n % 3] * 1.02 - 9.0});
    for (auto _ : state)
        benchmark::DoNotOptimize(calreport::leaveOneOutErrors(pairs, kW, kH, 20));
}

// The verification: a cross waiting for its touch, and the summary.
void BM_FrameVerifyCross(benchmark::State &state)
{
    auto w = openWindow();
    w->startVerification(4, 0.25);
    frames(w.get(), 2);
    runFrames(state, w.get());
}

void BM_FrameVerifySummary(benchmark::State &state)
{
    auto w = openWindow();
    w->startVerification(4, 0.25);
    frames(w.get(), 2);
    const QPoint crosses[5] = {{576, 270}, {1344, 270}, {960, 540}, {576, 810}, {1344, 810}};
    for (const QPoint &c : crosses)
        tap(w.get(), c + QPoint(1, 2));
    if (!w->verification().done())
        state.SkipWithError("the verification did not finish");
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
BENCHMARK(BM_FrameResultTableRed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LastTouchToTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LeaveOneOutNine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameVerifyCross)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameVerifySummary)->Unit(benchmark::kMicrosecond);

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
