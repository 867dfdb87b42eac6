// The write-back as the user waits for it: from the touch on EXIT to the
// result box, against the emulator, with calsolve beside the benchmark's
// build. The menu once waited a fixed 500 ms for the solver; now it waits for
// the solver to end. Also timed alone: the solver process, and the
// coefficient command (open, delivery off, command, delivery on, close).
//
//   PADSIM_BIN=build/bin/padsim PAD_BIN_DIR=build/bin bench/bench_tapfit_writeback
//
// The figures go to stdout; the lines the window and calsolve print, to stderr.
#include "EmulatorProcess.h"
#include "identity.h"
#include "padlink_ops/CaliCommand.h"
#include "calib/Mapping.h"
#include "tapfit_app/CalibrationWriteBack.h"
#include "tapfit_controller/InitialP.h"
#include "padlink_ops/OrientationFlags.h"
#include "tapfit_base/TouchStore.h"
#include "tapfit_app/form.h"
#include "tapfit_screens/paintBackground.h"
#include "tapfit_base/parameter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTouchDevice>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ext/stdio_filebuf.h>
#include <iostream>
#include <unistd.h>

namespace {

QTouchDevice *g_device = nullptr;
QString g_bin;

void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

void pointFiles()
{
    writeFile("pattern/trainTargetX.txt", "192 192 192 960 960 960 1728 1728 1728 ");
    writeFile("pattern/trainTargetY.txt", "108 540 972 108 540 972 108 540 972 ");
    writeFile("pattern/trainTouchX.txt", "210 205 199 951 948 944 1701 1698 1694 ");
    writeFile("pattern/trainTouchY.txt", "121 551 981 118 549 979 116 546 977 ");
    writeFile("pattern/OSscreen_DEF.txt", "1920 1080\n");
}

// An emulator without link latency, the one the controller routines talk to.
bool useEmulator(padtest::EmulatorProcess &sim, benchmark::State &state)
{
    if (!sim.start(padtest::EmulatorProcess::binary("build/bin/padsim"), {"--latency-us", "0"})) {
        state.SkipWithError("padsim did not start");
        return false;
    }
    qputenv(padproto::kEmulatorVariable, QByteArray::fromStdString(sim.socketPath()));
    return true;
}

void BM_ExitToBox(benchmark::State &state)
{
    padtest::EmulatorProcess sim;
    if (!useEmulator(sim, state))
        return;
    form windows(false);
    windows.menu().writeBack().setSolverPath(g_bin + "/calsolve");
    QString text;
    qint64 shownAt = 0;
    QElapsedTimer clock;
    clock.start();
    windows.menu().setMessageSink([&](const QString &t) {
        shownAt = clock.nsecsElapsed();
        text = t;
    });
    MainWindow &w = windows.window();
    w.setWindowState(Qt::WindowNoState);
    w.setGeometry(0, 0, 1920, 1080);
    w.setMode(ScreenMode::Calibration);
    w.show();
    // One calibration run, then EXIT again and again.
    auto tap = [&](QPoint p) {
        QTest::touchEvent(&w, g_device).press(0, p, &w);
        for (int i = 0; i < 3; ++i)
            w.repaint();
        QTest::touchEvent(&w, g_device).release(0, p, &w);
        for (int i = 0; i < 4; ++i)
            w.repaint();
    };
    // A whole calibration run before each EXIT: after a write-back the
    // window moves on to the verification.
    const auto run = [&] {
        w.show();
        w.setMode(ScreenMode::Calibration);
        paintBackground::instance()->setCalibrationDone(false);
        TouchStore::instance()->clearPoints();
        tap(QPoint(700, 400));
        const int xs[3] = {192, 960, 1728};
        const int ys[3] = {108, 540, 972};
        for (int n = 0; n < 9; ++n)
            tap(QPoint(int(0.97 * xs[n / 3] + 20), int(0.98 * ys[n % 3] + 15)));
        // The frames that end the run and close its files.
        for (int i = 0; i < 3; ++i)
            w.repaint();
    };
    for (auto _ : state) {
        run();
        w.show();
        w.repaint();
        text.clear();
        const qint64 touchedAt = clock.nsecsElapsed();
        QTest::touchEvent(&w, g_device).press(0, QPoint(480, 540), &w);
        w.repaint();
        if (text != QLatin1String("Update FW OK !!!")) {
            state.SkipWithError(qPrintable("write-back said: " + text));
            break;
        }
        state.SetIterationTime((shownAt - touchedAt) / 1e9);
    }
}

void BM_SolverAlone(benchmark::State &state)
{
    pointFiles();
    for (auto _ : state) {
        QProcess p;
        p.start(g_bin + "/calsolve", QStringList());
        p.closeWriteChannel();
        p.waitForFinished();
    }
}

void BM_CoefficientCommandAlone(benchmark::State &state)
{
    padtest::EmulatorProcess sim;
    if (!useEmulator(sim, state))
        return;
    for (auto _ : state) {
        if (Sub_WriteCaliParam(1.01, 0.02, -0.01, 0.99, 12.5, -7.25, calib::kPerspectiveModel, 0.0001, -0.0002) != 0) {
            state.SkipWithError("command failed");
            break;
        }
    }
}

// The start-up step before the first target shows: read the block, write
// the flags, reset, wait for the controller, write the neutral calibration;
// and the flags put back at the end of a run. The emulator comes back from
// a reset in its default 300 ms. Both once waited a fixed 3 s after the
// reset.
void BM_StartupStep(benchmark::State &state)
{
    padtest::EmulatorProcess sim;
    if (!useEmulator(sim, state))
        return;
    bool swap = false;
    for (auto _ : state) {
        // A flag that changes each time: the block is written and the
        // controller reset every time.
        swap = !swap;
        const InitialResult r = InitialP(InitialFlags{swap, false, false}, nullptr);
        if (!r.flagsWritten || !r.neutralWritten) {
            state.SkipWithError("the start-up step did not write");
            break;
        }
    }
}

void BM_FlagsPutBack(benchmark::State &state)
{
    padtest::EmulatorProcess sim;
    if (!useEmulator(sim, state))
        return;
    std::uint8_t flags[3] = {0, 0, 0};
    for (auto _ : state) {
        flags[0] = flags[0] ? 0 : 1;
        if (!restoreOrientationFlags(flags)) {
            state.SkipWithError("the flags did not go back");
            break;
        }
    }
}

BENCHMARK(BM_ExitToBox)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolverAlone)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoefficientCommandAlone)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupStep)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlagsPutBack)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_device = QTest::createTouchDevice();
    g_bin = qEnvironmentVariableIsEmpty("PAD_BIN_DIR") ? QStringLiteral("build/bin")
                                                      : qEnvironmentVariable("PAD_BIN_DIR");
    g_bin = QDir(g_bin).absolutePath();
    // The emulator starts after the change into the scratch folder below: a
    // relative path to it would no longer lead anywhere.
    const QString sim = qEnvironmentVariableIsEmpty("PADSIM_BIN") ? g_bin + QStringLiteral("/padsim")
                                                                 : qEnvironmentVariable("PADSIM_BIN");
    qputenv("PADSIM_BIN", QFile::encodeName(QFileInfo(sim).absoluteFilePath()));

    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("pattern"));
    QDir(dir.path()).mkdir(QStringLiteral("output"));
    QDir::setCurrent(dir.path());
    // Each accepted write-back is kept in the calibration history: here, not
    // in the user's.
    qputenv("XDG_STATE_HOME", dir.filePath(QStringLiteral("state")).toLocal8Bit());
    const QString ini = dir.filePath(QStringLiteral("PJT_Setting.ini"));
    writeFile(ini, "[TargetItem]\nTARGET_X=10\nTARGET_Y=10\n");
    parameter::instance()->reload(ini);
    parameter::instance()->setScreenSize(1920, 1080);

    // What the window and its solver print goes to stderr; stdout keeps the
    // figures alone, as every other benchmark's.
    const int figuresFd = dup(STDOUT_FILENO);
    __gnu_cxx::stdio_filebuf<char> figures(figuresFd, std::ios::out);
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    std::streambuf *const previous = std::cout.rdbuf(&figures);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::cout.flush();
    std::cout.rdbuf(previous);
    benchmark::Shutdown();
    return 0;
}
