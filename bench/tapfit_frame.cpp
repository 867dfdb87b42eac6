// Time to paint one frame of the 1920 x 1080 calibration window on the
// offscreen platform, in each phase of a run. The window repaints every
// 10 ms, so a frame under 2 ms leaves the GUI thread idle 80% of the time.
//
//   bench/bench_tapfit_frame --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include "CalibrationTestWindow.h"
#include "TouchStore.h"
#include "paintBackground.h"
#include "parameter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTouchDevice>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;
QTouchDevice *g_device = nullptr;

std::unique_ptr<CalibrationTestWindow> openWindow()
{
    TouchStore::instance()->resetForTest();
    paintBackground::instance()->setCalibrationDone(false);
    std::unique_ptr<CalibrationTestWindow> w(new CalibrationTestWindow);
    w->setMode(13);
    w->resize(kW, kH);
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
