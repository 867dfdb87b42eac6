#include "dialog.h"
#include "ui_dialog.h"

#include "CaliCommand.h"
#include "ControllerPresence.h"
#include "InitialP.h"
#include "KorvelBaseException.h"
#include "MenuFit.h"
#include "ProgressDisplay.h"
#include "CalibrationPlace.h"
#include "ReportPicture.h"
#include "paintBackground.h"
#include "parameter.h"

#include <QDebug>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QWindow>

dialog::dialog(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::dialog)
{
    // setupUi connects the on_<name>_clicked slots by object name.
    ui->setupUi(this);
    setStyleSheet(QStringLiteral("background-color:rgb(236,255,255)"));
    ui->outside->setStyleSheet(QStringLiteral(
        "QPushButton{background-color:rgb(200,200,0);border: 3px solid rgb(200,200,0);border-radius:16px}"));
    ui->parseOutside->setStyleSheet(QStringLiteral(
        "QPushButton{background-color:rgb(255,80,40);border: 3px solid rgb(255,80,40);border-radius:16px}"));
    ui->Exit->setStyleSheet(QStringLiteral(
        "QPushButton{background-color:rgb(111,183,183);border: 3px solid rgb(111,183,183);border-radius:16px}"));
    m_designedSize = size();
    for (QWidget *w : {static_cast<QWidget *>(ui->groupBox_2), static_cast<QWidget *>(ui->outside),
                       static_cast<QWidget *>(ui->parseOutside), static_cast<QWidget *>(ui->Exit)})
        m_designed.push_back({w, w->geometry(), w->font().pointSizeF()});
}

void dialog::showEvent(QShowEvent *event)
{
    fitToScreen();
    QMainWindow::showEvent(event);
}

void dialog::fitToScreen()
{
    const QWindow *window = windowHandle();
    const QScreen *screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect free = screen->availableGeometry();
    const MenuFit::Fit fit = MenuFit::fit(m_designedSize.width(), m_designedSize.height(),
                                          {free.x(), free.y(), free.width(), free.height()}, x(), y());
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

void dialog::InitialP()
{
    const parameter *p = parameter::instance();
    ProgressDisplay progress;
    InitialFlags flags{p->swap(), p->invx(), p->invy()};
    flags.usable[0] = p->flagUsable(parameter::SwapFlag);
    flags.usable[1] = p->flagUsable(parameter::InvxFlag);
    flags.usable[2] = p->flagUsable(parameter::InvyFlag);
    std::string why;
    InitialResult initial = ::InitialP(flags, &progress, [&](const InitialResult &found) {
        return m_guard.beforeStartupWrite(found, &why);
    });
    if (initial.refused)
        throw KorvelBaseException("Nothing was written into the controller: " + why, -5);
    // A controller slow back from the start-up's reset misses the neutral
    // write, and touches made meanwhile go nowhere: the targets wait for it.
    if (!initial.neutralWritten) {
        progress.start("Waiting for the controller , don't touch", 500, 20);
        if (ControllerPresence::waitForController(kControllerBackMs))
            initial.neutralWritten = writeNeutralCalibration();
        progress.finish();
    }
    m_guard.started(initial);
}

void dialog::disableStartButtons()
{
    ui->outside->setEnabled(false);
    ui->parseOutside->setEnabled(false);
}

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

void dialog::startNewRun()
{
    if (m_guard.beforeNeutral() && writeNeutralCalibration())
        m_guard.neutralWritten();
    emitChoice(ScreenMode::Calibration);
}

void dialog::verificationMeasured(const calreport::Verification &v)
{
    std::string why;
    if (!calreport::checksAligned(v, &why)) {
        std::fprintf(stderr, "tapfit: verification not kept: %s\n", why.c_str());
        return;
    }
    if (!calreport::writeVerificationSection(".", v, &why))
        std::fprintf(stderr, "tapfit: verification not written to the report: %s\n", why.c_str());
    m_guard.verified(v.rmsPx, v.worstPx, v.pass);
    QString picture;
    if (!ReportPicture::write(QStringLiteral("."), &v, parameter::instance()->outlierPx(), &picture))
        std::fprintf(stderr, "tapfit: report.png not written: %s\n", qPrintable(picture));
    m_guard.keepReports(".");
}

void dialog::restorePrevious()
{
    QString text = QString::fromStdString(m_guard.restorePrevious());
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    if (m_messageSink)
        m_messageSink(text);
    else
        QMessageBox::warning(this, QStringLiteral("Message Box"), text, QMessageBox::Ok, QMessageBox::NoButton);
}

void dialog::on_outside_clicked()
{
    // A new run starts from an uncalibrated controller.
    if (m_guard.beforeNeutral() && writeNeutralCalibration())
        m_guard.neutralWritten();
    emitChoice();
}

void dialog::on_parseOutside_clicked()
{
    on_RomWrite_clicked();
}

void dialog::on_RomWrite_clicked()
{
    {
        // The display's thread only sleeps; started, it would hold the
        // result back by half a second.
        ProgressDisplay progress(false);
        const parameter *p = parameter::instance();
        m_writeBack.setScreen(p->screenW(), p->screenH());
        m_writeBack.setOutlierPx(p->outlierPx());
        m_writeBack.setFitSpace(p->touchMonitor().fitSpace());
        m_writeBack.setDisplayLines(CalibrationPlace::lines());
        calreport::RunFacts facts;
        facts.known = true;
        facts.retaken = paintBackground::instance()->sampler().retaken();
        facts.threshold = m_guard.initial().blockRead ? m_guard.initial().threshold : -1;
        facts.option = m_guard.initial().option;
        facts.replaced = m_guard.replacedText();
        m_writeBack.setRunFacts(facts);
        m_guard.setPlace(CalibrationPlace::monitor().toStdString(), CalibrationPlace::mapping().toStdString(),
                         CalibrationPlace::orientation().toStdString());
        m_lastResult = m_writeBack.run(&progress);
    }
    if (m_lastResult.outcome == CalibrationWriteBack::Outcome::Failed)
        std::fprintf(stderr, "write-back failed: %s\n", qPrintable(m_lastResult.detail));
    if (m_lastResult.sent) {
        const parameter *p = parameter::instance();
        m_guard.calibrationSent(m_lastResult.coefficients.data(), int(p->screenW()), int(p->screenH()));
        QString picture;
        if (!ReportPicture::write(QStringLiteral("."), nullptr, p->outlierPx(), &picture))
            std::fprintf(stderr, "tapfit: report.png not written: %s\n", qPrintable(picture));
        // Kept beside the run's history entry: the next run's reports
        // replace output/, not these.
        m_guard.keepReports(".");
    }

    QString text = CalibrationWriteBack::messageFor(m_lastResult);
    // Nothing new went in: say what the controller holds instead.
    const std::string holds = m_lastResult.sent ? std::string() : m_guard.holdsText();
    if (!holds.empty()) {
        std::printf("%s\n", holds.c_str());
        std::fflush(stdout);
        text += QLatin1Char('\n') + QString::fromStdString(holds);
    }
    if (m_messageSink)
        m_messageSink(text);
    else
        QMessageBox::warning(this, QStringLiteral("Message Box"), text, QMessageBox::Ok, QMessageBox::NoButton);
}

void dialog::on_Exit_clicked()
{
    close();
}
