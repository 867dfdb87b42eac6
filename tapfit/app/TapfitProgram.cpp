/*
 * Takes the program from its parsed options to its exit code. prepare() handles what needs no
 * window and says whether to go on; run() then checks for a controller, makes the exchange
 * folders, settles the monitor, builds the windows, repairs what an earlier run left and starts
 * the first screen. The order matters: each step can end the program before the next one touches
 * more, and the windows read the monitor that setUpMonitor() stored. After the event loop the
 * guard finishes with the controller, whether a window or a signal ended it.
 */
#include "tapfit_app/TapfitProgram.h"

#include "ExitLine.h"
#include "ExitSignals.h"
#include "MonitorChooser.h"
#include "padlink.h"
#include "tapfit_app/form.h"
#include "tapfit_app/MonitorSetup.h"
#include "tapfit_app/TapfitOptions.h"
#include "tapfit_base/parameter.h"
#include "tapfit_base/TapfitLog.h"
#include "tapfit_controller/KorvelBaseException.h"
#include "tapfit_display/QtDisplayQuery.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <memory>

namespace TapfitProgram {

// False means the program should end now, after an error as well as after --help or --version;
// only options.error tells the two apart. The error is tested first, so a wrong switch next to
// --help prints the error.
bool prepare(const TapfitOptions &options)
{
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "tapfit: %s\n", qPrintable(options.error));
        return false;
    }
    if (options.help || options.version) {
        const QString text = options.help ? TapfitOptions::helpText() : TapfitOptions::versionText();
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return false;
    }
    if (options.mouseTouch)
        QApplication::setAttribute(Qt::AA_SynthesizeTouchForUnhandledMouseEvents);
    // Diagnostic lines print as they are, without a category in front.
    qSetMessagePattern(QStringLiteral("%{message}"));
    TapfitLog::routeControllerLines();
    // From here on a signal waits for the event loop, which puts the
    // controller back before it leaves.
    ExitSignals::install();
    return true;
}

// Turns a KorvelBaseException from preparing the controller into a message box and false, so that
// run() can end with an exit code.
bool start(form &windows)
{
    try {
        windows.start();
        return true;
    } catch (const KorvelBaseException &e) {
        // Hidden first, so that the window cannot cover the box.
        windows.window().hide();
        QMessageBox box;
        box.setIcon(QMessageBox::Critical);
        box.setText(QString::fromLocal8Bit(e.what()));
        box.exec();
        return false;
    }
}

// Makes both folders in the working directory, which the relative names refer to. A folder already
// there is kept with its content, and one made before a later failure stays.
bool makeExchangeFolders(QString *error)
{
    for (const char *name : {"pattern", "output"}) {
        const QString folder = QString::fromLatin1(name);
        // isDir() follows links, so a link to a folder is accepted.
        const QFileInfo info(folder);
        if (info.isDir())
            continue;
        // exists() is false for a link that leads nowhere, so isSymLink() is asked as well;
        // otherwise mkdir would be the one to fail.
        if (info.exists() || info.isSymLink()) {
            *error = QStringLiteral("The folder \"%1\" cannot be made in %2: something else has that name.")
                         .arg(folder, QDir::currentPath());
            return false;
        }
        if (::mkdir(name, 0755) != 0) {
            *error = QStringLiteral("The folder \"%1\" cannot be made in %2: %3.")
                         .arg(folder, QDir::currentPath(), QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    return true;
}

// Returns true once the monitor is stored in parameter. On false, *cancelled tells a user who left
// the chooser from a real failure.
bool setUpMonitor(const IDisplayQuery &query, const TapfitOptions &options, bool *cancelled)
{
    // The command line wins over the setting; both may be empty, which leaves the choice to
    // MonitorSetup.
    const QString selector = options.screen.isEmpty() ? parameter::instance()->screenSetting() : options.screen;
    const MonitorSetup setup = MonitorSetup::run(query, selector, options.desktopMapping, [](const MonitorList &monitors) {
        MonitorChooser chooser(monitors);
        return chooser.exec();
    });
    *cancelled = setup.status == MonitorSetup::Status::Cancelled;
    if (setup.status != MonitorSetup::Status::Ok) {
        std::fprintf(stderr, "tapfit: %s\n", qPrintable(setup.error));
        // Someone who just cancelled needs no box about it; the line on stderr is enough.
        if (!*cancelled) {
            QMessageBox box;
            box.setIcon(QMessageBox::Critical);
            box.setText(setup.error);
            box.exec();
        }
        return false;
    }
    for (const QString &line : setup.lines)
        std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
    // Has to come before the form is built, since its constructor places windows by the touch
    // monitor stored here.
    parameter::instance()->initial(setup.monitor);
    return true;
}

int run(QApplication &app, const TapfitOptions &options)
{
    // Opened only to see whether a controller answers, and closed again at once.
    const int handle = IO_OpenDevice(0);
    if (handle == -1) {
        QMessageBox box;
        box.setText(QStringLiteral("No KORVEL device detected!"));
        box.exec();
        return 0;
    }
    IO_CloseDevice(handle);

    // The points and the result need both folders; without them nothing
    // in the controller is touched.
    QString why;
    if (!makeExchangeFolders(&why)) {
        QMessageBox box;
        box.setIcon(QMessageBox::Critical);
        box.setText(why);
        box.exec();
        std::fprintf(stderr, "tapfit: %s\n", qPrintable(why));
        return kStartFailed;
    }

    bool cancelled = false;
    // A cancelled choice is a normal end with exit code 0.
    if (!setUpMonitor(QtDisplayQuery(), options, &cancelled))
        return cancelled ? 0 : kStartFailed;
    ExitSignals exitSignals;
    // Lives until the program ends.
    std::unique_ptr<form> windows(new form);
    // Belongs to the menu inside windows, so it must not be used after windows is gone.
    PanelGuard &guard = windows->menu().guard();
    // A run killed earlier on this controller is put back first.
    bool mayStart = true;
    // The text says what was repaired and is empty when there is nothing to tell. With mayStart
    // false it becomes the reason shown for not starting.
    const std::string repaired = guard.repairAtStart(&mayStart);
    std::fflush(stdout);
    if (!mayStart) {
        windows->window().hide();
        QMessageBox box;
        box.setIcon(QMessageBox::Critical);
        box.setText(QString::fromStdString(repaired) + QStringLiteral("; nothing was written into the controller."));
        box.exec();
        return kStartFailed;
    }
    if (!start(*windows))
        return kStartFailed;
    // Done after start(), which may set opening lines itself and would replace these. The repair's
    // line goes in front of them.
    if (!repaired.empty())
        windows->window().setOpeningLines(QStringList(QString::fromStdString(repaired))
                                          + windows->window().openingLines());
    std::fflush(stdout);

    // The number passed to exit() comes back from app.exec() as the status, so a signal takes the
    // same way out as the menu, through guard.finish().
    QObject::connect(&exitSignals, &ExitSignals::arrived, &app, [&](int signo) {
        std::printf("tapfit: %s received: leaving as with BYE\n", ::strsignal(signo));
        std::fflush(stdout);
        QCoreApplication::exit(kSignalExitBase + signo);
    });
    const int status = app.exec();
    windows->window().hide();
    windows->menu().hide();
    // Never leave the panel worse than it was found; say what it holds.
    const QString waiting = guard.controllerNeutral()
        ? QStringLiteral("Putting the controller back as it was found...")
        : QString();
    // An empty waiting text means there is no neutral calibration to put back. finish() runs
    // either way and returns the line to show.
    ExitLine::show(waiting, [&] { return QString::fromStdString(guard.finish()); });
    std::fflush(stdout);
    return status;
}



} // namespace TapfitProgram
