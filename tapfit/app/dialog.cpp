/*
 * Shows the function menu and joins its buttons to the calibration flow. A button that leads to
 * another screen emits functionChoice with a ScreenMode and leaves the switching of windows to the
 * receiver; the write-back and the restore run here through m_flow and end in a message. The menu
 * also scales itself to its screen whenever it is shown, working from the sizes noted in the
 * constructor.
 */
#include "tapfit_app/dialog.h"
#include "ui_dialog.h"

#include "CalibrationPlace.h"
#include "ProgressDisplay.h"
#include "tapfit_app/MenuFit.h"
#include "tapfit_app/ReportPicture.h"
#include "tapfit_base/parameter.h"
#include "tapfit_screens/paintBackground.h"

#include <QDebug>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QWindow>

dialog::dialog(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::dialog)
{
    // The flow writes the report's picture through this function, so it is set before any
    // write-back can run.
    m_flow.setPictureWriter(&ReportPicture::write);
    // setupUi connects the on_<name>_clicked slots by object name.
    ui->setupUi(this);
    setStyleSheet(QStringLiteral("background-color:rgb(236,255,255)"));
    ui->outside->setStyleSheet(QStringLiteral(
        "QPushButton{background-color:rgb(200,200,0);border: 3px solid rgb(200,200,0);border-radius:16px}"));
    ui->parseOutside->setStyleSheet(QStringLiteral(
        "QPushButton{background-color:rgb(255,80,40);border: 3px solid rgb(255,80,40);border-radius:16px}"));
    ui->Exit->setStyleSheet(QStringLiteral(
        "QPushButton{background-color:rgb(111,183,183);border: 3px solid rgb(111,183,183);border-radius:16px}"));
    // Noted once, before any scaling. Each later fit starts from these values, so rounding does
    // not add up from one show to the next.
    m_designedSize = size();
    for (QWidget *w : {static_cast<QWidget *>(ui->groupBox_2), static_cast<QWidget *>(ui->outside),
                       static_cast<QWidget *>(ui->parseOutside), static_cast<QWidget *>(ui->Exit)})
        m_designed.push_back({w, w->geometry(), w->font().pointSizeF()});
}

void dialog::showEvent(QShowEvent *event)
{
    // Before the base class and on each show, as the menu may come back on another screen.
    fitToScreen();
    QMainWindow::showEvent(event);
}

void dialog::fitToScreen()
{
    // There is no window handle until the native window exists; the primary screen stands in until
    // then.
    const QWindow *window = windowHandle();
    const QScreen *screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The available area leaves out panels and docks, so the buttons do not end up beneath them.
    const QRect free = screen->availableGeometry();
    const MenuFit::Fit fit = MenuFit::fit(m_designedSize.width(), m_designedSize.height(),
                                          {free.x(), free.y(), free.width(), free.height()}, x(), y());
    // Widgets and fonts are touched only when the scale changes; the position is looked at each
    // time. At scale 0.5 a font designed at 12 points is set to 6, and back at scale 1 to 12
    // again.
    if (fit.scale != m_formScale) {
        m_formScale = fit.scale;
        for (const Designed &d : m_designed) {
            const MenuFit::Rect r = MenuFit::scaled({d.geometry.x(), d.geometry.y(), d.geometry.width(),
                                                     d.geometry.height()}, fit.scale);
            d.widget->setGeometry(r.x, r.y, r.w, r.h);
            QFont f = d.widget->font();
            f.setPointSizeF(d.pointSize * fit.scale);
            d.widget->setFont(f);
        }
        const MenuFit::Rect all = MenuFit::scaled({0, 0, m_designedSize.width(), m_designedSize.height()}, fit.scale);
        resize(all.w, all.h);
    }
    if (fit.move)
        move(fit.x, fit.y);
}

dialog::~dialog()
{
    delete ui;
}

// Hands the flow the three orientation flags together with whether each one is usable, in the
// order swap, invx, invy. An exception from the flow passes through to the caller, and the
// progress display ends on the way.
void dialog::InitialP()
{
    const parameter *p = parameter::instance();
    ProgressDisplay progress;
    InitialFlags flags{p->swap(), p->invx(), p->invy()};
    flags.usable[0] = p->flagUsable(parameter::SwapFlag);
    flags.usable[1] = p->flagUsable(parameter::InvxFlag);
    flags.usable[2] = p->flagUsable(parameter::InvyFlag);
    m_flow.start(flags, &progress);
}

// Nothing in this class enables the two buttons again. startNewRun() does not need them, so a
// retry after the verification still works.
void dialog::disableStartButtons()
{
    ui->outside->setEnabled(false);
    ui->parseOutside->setEnabled(false);
}

// Finds the mode from the object name of the button whose signal is being handled. A renamed
// widget no longer matches, and a slot called directly has no sender; both give NoChoice.
ScreenMode dialog::senderMode() const
{
    const QObject *s = sender();
    const QString name = s ? s->objectName() : QString();
    if (name == QLatin1String("coa"))
        return ScreenMode::SwapCheck;
    if (name == QLatin1String("invx"))
        return ScreenMode::InvxCheck;
    if (name == QLatin1String("invy"))
        return ScreenMode::InvyCheck;
    if (name == QLatin1String("outside"))
        return ScreenMode::Calibration;
    if (name == QLatin1String("btnset"))
        return ScreenMode::Settings;
    if (name == QLatin1String("btnsavebin"))
        return ScreenMode::ImageExport;
    return ScreenMode::NoChoice;
}

// Only of use inside a slot that a button's signal has called; other callers name the mode
// themselves through the overload.
void dialog::emitChoice()
{
    emit functionChoice(senderMode());
}

void dialog::emitChoice(ScreenMode mode)
{
    emit functionChoice(mode);
}

// Never connected (no such widget); called directly they choose their screen.
void dialog::on_btnset_clicked()
{
    emitChoice(ScreenMode::Settings);
}

void dialog::on_coa_clicked()
{
    emitChoice(ScreenMode::SwapCheck);
}

void dialog::on_invx_clicked()
{
    emitChoice(ScreenMode::InvxCheck);
}

void dialog::on_invy_clicked()
{
    emitChoice(ScreenMode::InvyCheck);
}

void dialog::on_btnsavebin_clicked()
{
    emitChoice(ScreenMode::ImageExport);
}

// The same as pressing the calibration button, but callable from code: with no button as sender
// the mode has to be given.
void dialog::startNewRun()
{
    m_flow.newRun();
    emitChoice(ScreenMode::Calibration);
}

void dialog::showMessage(const QString &text)
{
    if (m_messageSink)
        m_messageSink(text);
    else
        QMessageBox::warning(this, QStringLiteral("Message Box"), text, QMessageBox::Ok, QMessageBox::NoButton);
}

void dialog::restorePrevious()
{
    showMessage(m_flow.restorePrevious());
}

void dialog::on_outside_clicked()
{
    // A new run starts from an uncalibrated controller.
    m_flow.newRun();
    // The sender is the "outside" button, which senderMode() maps to Calibration.
    emitChoice();
}

void dialog::on_parseOutside_clicked()
{
    on_RomWrite_clicked();
}

// Collected afresh for each write-back, so it holds the settings, the monitor and the retaken
// targets as they are at that moment. The sampler belongs to paintBackground, so this relies on
// the touches of the run just finished.
CalibrationFlow::Inputs dialog::flowInputs()
{
    const parameter *p = parameter::instance();
    CalibrationFlow::Inputs in;
    in.screenW = p->screenW();
    in.screenH = p->screenH();
    in.outlierPx = p->outlierPx();
    in.fitSpace = p->touchMonitor().fitSpace();
    in.displayLines = CalibrationPlace::lines();
    in.retaken = paintBackground::instance()->sampler().retaken();
    in.monitor = CalibrationPlace::monitor().toStdString();
    in.mapping = CalibrationPlace::mapping().toStdString();
    in.orientation = CalibrationPlace::orientation().toStdString();
    in.verifyMaxPx = p->verifyMaxPx();
    const QSizeF mm = p->touchMonitor().monitor().physicalMm;
    in.widthMm = mm.width();
    in.heightMm = mm.height();
    return in;
}

// Runs from the menu's button and also right after the last target, when form calls it directly.
// It therefore must not depend on sender().
void dialog::on_RomWrite_clicked()
{
    QString text;
    {
        // The display's thread only sleeps; started, it would hold the
        // result back by half a second.
        ProgressDisplay progress(false);
        // The inner block ends the progress display before the message opens, since a modal box
        // would otherwise keep it alive until closed.
        text = m_flow.writeBack(flowInputs(), &progress);
    }
    showMessage(text);
}

void dialog::on_Exit_clicked()
{
    // With Qt's default, closing the last visible window ends the event loop; the controller is
    // put back after that, not here.
    close();
}
