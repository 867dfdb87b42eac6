#include "touchtune_app/Application.h"

#include "touchtune_app/CommandLine.h"
#include "touchtune_app/DumpThread.h"
#include "touchtune_app/InterruptedCalibration.h"
#include "touchtune_app/MainDialog.h"
#include "touchtune_app/SingleInstanceLock.h"
#include "touchtune_app/StartupSteps.h"
#include "touchtune_app/WaitingDialog.h"
#include "touchtune_core/DeviceRecord.h"
#include "touchtune_discovery/ControllerFinder.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include <cstdio>

namespace touchtune {

namespace {

// The primary monitor: on a desktop of several the dialog opens whole on
// one of them, not across the gap between two.
QRect primaryMonitor()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

} // namespace

DialogContext discoveryContext(const DiscoveryBackend &discovery)
{
    DialogContext context;
    context.hooks.findController = searchIn(discovery);
    context.discovery = discovery;
    return context;
}

int runApplication(int &argc, char **argv)
{
    // Before QApplication: these answer on a console without a display.
    const CommandLine options = parseCommandLine(argc, argv);
    if (options.help || options.version) {
        std::fputs(qPrintable(options.help ? helpText() : versionText()), stdout);
        return 0;
    }
    QApplication app(argc, argv);

    SingleInstanceLock lock(QString::fromLatin1(kInstanceKey));
    switch (lock.tryAcquire()) {
    case SingleInstanceLock::State::Acquired:
        break;
    case SingleInstanceLock::State::HeldElsewhere:
        std::fprintf(stderr, "touchtune is already running\n");
        return 0;
    case SingleInstanceLock::State::Unavailable:
        // Running without the lock could let two copies write the controller.
        std::fprintf(stderr, "touchtune: cannot take the single-instance lock: %s\n", qPrintable(lock.error()));
        return 1;
    }

    DeviceRecord &record = DeviceRecord::instance();
    DialogContext context = discoveryContext(DiscoveryBackend::fromEnvironment());
    // Before the load, so it reads what the repair put back.
    context.notice = repairInterruptedCalibration(context.hooks.toolFolder);
    if (!context.notice.isEmpty()) {
        std::printf("%s\n", qPrintable(context.notice));
        std::fflush(stdout);
    }
    DumpThread worker(record, context.hooks);
    WaitingDialog waiting;
    QObject::connect(&worker, &DumpThread::done, &waiting, &WaitingDialog::Stop);
    worker.start(QThread::InheritPriority);

    waiting.setWindowTitle(QStringLiteral("Loading data..."));
    waiting.resize(300, 60);
    const int seenType = waitForType(record.type, [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); });
    waiting.startProgress(kProgressIntervalMs, progressMaximum(seenType));
    waiting.show();
    app.exec();

    // The waiting dialog may have been closed by hand before the load ended:
    // nothing reads the record while the worker still writes it.
    worker.finish();

    const int type = record.type.load();
    if (type != -1 && type != 0) {
        context.mouseTouch = options.mouseTouch;
        context.screen = options.screen;
        context.worker = &worker;
        context.waiting = &waiting;
        MainDialog dialog(record, context);
        QObject::connect(&dialog, &MainDialog::calibrationEnded, &app, [] { QCoreApplication::exit(0); });
        dialog.move(centredPosition(primaryMonitor(), dialog.size()));
        dialog.show();
        app.exec();
        worker.finish();
    } else {
        QMessageBox::warning(nullptr, QStringLiteral("Warning"), QStringLiteral("NO Device"), QMessageBox::Ok);
    }
    return 0;
}

} // namespace touchtune
