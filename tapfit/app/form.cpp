/*
 * Owns the windows and decides which of them is visible. Their signals arrive here: a choice in
 * the menu opens a screen, backMenu returns to the menu, and a finished set of targets goes
 * through autoUpdate to the write-back and then, if the flow agrees, to the verification. The
 * verification's end leads back to the menu or into a new run. The constructor already reads the
 * touch monitor from parameter, so that has to be set up first.
 */
#include "tapfit_app/form.h"

#include "tapfit_base/parameter.h"
#include "tapfit_base/TouchStore.h"
#include "tapfit_screens/paintBackground.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <cstdio>

namespace {

// On a desktop of several monitors the menu and the other windows open in
// the corner of the touch monitor, as they do in the corner of a single one:
// the other monitors are left as they are.
void placeOnTouchMonitor(QWidget &w)
{
    const QRect monitor = parameter::instance()->touchMonitor().monitor().geometry;
    const QScreen *primary = QGuiApplication::primaryScreen();
    // Nothing to do when no monitor is known or when it is the primary one.
    if (!primary || monitor.isEmpty() || monitor == primary->geometry())
        return;
    for (QScreen *s : QGuiApplication::screens()) {
        if (s->geometry() != monitor)
            continue;
        // Asking for the id creates the native window; before that windowHandle() is null and the
        // next line would crash.
        w.winId();
        w.windowHandle()->setScreen(s);
        w.move(monitor.topLeft());
    }
}

} // namespace

form::form(bool startClock)
    : QObject(nullptr)
    , m_mainWindow(nullptr, startClock)
{
    placeOnTouchMonitor(m_dialog);
    placeOnTouchMonitor(m_setting);
    placeOnTouchMonitor(m_savebin);
    connect(&m_dialog, &dialog::functionChoice, this, &form::functionChoiced);
    connect(&m_mainWindow, &MainWindow::backMenu, this, &form::backMenu);
    connect(&m_mainWindow, &MainWindow::autoUpdate, this, &form::autoUpdate);
    connect(&m_setting, &setting::backMenu, this, &form::backMenu);
    connect(&m_savebin, &Savebin::backMenu, this, &form::backMenu);
    connect(&m_mainWindow, &MainWindow::verificationMeasured, this, &form::verificationMeasured);
    connect(&m_mainWindow, &MainWindow::verificationClosed, this, &form::verificationClosed);
    connect(&m_mainWindow, &MainWindow::restoreChosen, this, &form::restoreChosen);
    // k counts from 0, so the first cross prints as check 1.
    connect(&m_mainWindow, &MainWindow::verificationTouched, this, [this](int k) {
        std::printf("verification check %d of %d taken\n", k + 1, VerificationRun::kChecks);
        std::fflush(stdout);
    });
    // An empty text clears the line once the controller is back.
    connect(&m_presence, &ControllerPresence::changed, this, [this](bool present) {
        m_mainWindow.setStatusLine(present ? QString() : CalibrationWriteBack::notConnectedText());
    });
}

form::~form() = default;

void form::start()
{
    // First, because it can throw: then no window has been shown and no presence check has been
    // started.
    m_dialog.InitialP();
    if (!m_dialog.guard().hasEarlierCalibration())
        m_mainWindow.setOpeningLines({noEarlierCalibrationText()});
    m_mainWindow.setMode(ScreenMode::Calibration);
    // A controller still missing is said from the first frame on.
    m_presence.check();
    m_mainWindow.setNoticeLine(parameter::instance()->touchMonitor().warning());
    m_mainWindow.show();
    m_presence.start();
}

QString form::noEarlierCalibrationText()
{
    return QStringLiteral("No earlier calibration of this controller is known: leaving without writing one "
                          "leaves touches uncorrected.");
}

// Hides all three other windows without asking which one sent the signal, so each of them can use
// this slot.
void form::backMenu()
{
    m_setting.hide();
    m_mainWindow.hide();
    m_savebin.hide();
    m_dialog.show();
}

// Runs when the targets are done. The menu is shown first, so that the result's message has a
// visible window behind it, and the write-back returns only after its message has been dealt with.
// The flow is asked about a verification after that, since it depends on how the write-back went;
// without one the menu simply stays.
void form::autoUpdate()
{
    m_setting.hide();
    m_mainWindow.hide();
    m_savebin.hide();
    m_dialog.show();
    m_dialog.on_RomWrite_clicked();
    m_dialog.disableStartButtons();
    const CalibrationFlow::VerificationStart check = m_dialog.flow().verificationStart();
    if (!check.start)
        return;

    // Touches now come through the new calibration: five crosses show the
    // error a user will feel.
    paintBackground::instance()->setCalibrationDone(false);
    // The calibration's points are dropped, so that the crosses start with an empty store.
    TouchStore::instance()->clearPoints();
    m_mainWindow.startVerification(check.limitPx, check.mmPerPx, check.mmNote);
    m_dialog.hide();
    m_mainWindow.show();
}

// The flow judges the measured errors; an empty answer means there is no reason to offer the
// earlier calibration.
void form::verificationMeasured()
{
    const std::string offer = m_dialog.flow().verificationMeasured(m_mainWindow.verification().result());
    if (!offer.empty())
        m_mainWindow.offerRestore(QString::fromStdString(offer));
}

void form::restoreChosen()
{
    // The outcome is shown before the menu replaces the verification screen.
    m_dialog.restorePrevious();
    backMenu();
}

void form::verificationClosed(bool done)
{
    if (done) {
        backMenu();
        return;
    }
    // RETRY: a new run from the neutral calibration, as the menu's start.
    m_dialog.startNewRun();
}

void form::functionChoiced(ScreenMode mode)
{
    switch (mode) {
    case ScreenMode::Settings:
        m_dialog.hide();
        m_setting.show();
        break;
    case ScreenMode::ImageExport:
        m_dialog.hide();
        m_savebin.show();
        break;
    // The calibration and the orientation checks share the main window and differ only in its
    // mode, which is set before the window shows. NoChoice ends up here too.
    default:
        m_mainWindow.setMode(mode);
        m_dialog.hide();
        m_mainWindow.show();
        break;
    }
}
