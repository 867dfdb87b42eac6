#include "dialog.h"
#include "ui_dialog.h"

#include "CaliCommand.h"
#include "Console.h"
#include "InitialP.h"
#include "ProgressDisplay.h"
#include "parameter.h"

#include <QDebug>
#include <QMessageBox>

namespace {

void writeIdentity()
{
    if (Sub_WriteCaliParam(1, 0, 0, 1, 0, 0, 2, 0, 0) != 0)
        padconsole::out("update fail!\n\n");
    else
        padconsole::out("update sucess!\n");
}

} // namespace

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
}

dialog::~dialog()
{
    delete ui;
}

void dialog::InitialP()
{
    const parameter *p = parameter::instance();
    ProgressDisplay progress;
    ::InitialP(InitialFlags{p->swap(), p->invx(), p->invy()}, &progress);
}

void dialog::disableStartButtons()
{
    ui->outside->setEnabled(false);
    ui->parseOutside->setEnabled(false);
}

int dialog::senderId() const
{
    const QObject *s = sender();
    const QString name = s ? s->objectName() : QString();
    if (name == QLatin1String("coa"))
        return 10;
    if (name == QLatin1String("invx"))
        return 11;
    if (name == QLatin1String("invy"))
        return 12;
    if (name == QLatin1String("outside"))
        return 13;
    if (name == QLatin1String("btnset"))
        return 101;
    if (name == QLatin1String("btnsavebin"))
        return 102;
    return -1;
}

void dialog::emitChoice()
{
    emit functionChoice(senderId());
}

void dialog::on_btnset_clicked()
{
    emitChoice();
}

void dialog::on_coa_clicked()
{
    emitChoice();
}

void dialog::on_invx_clicked()
{
    emitChoice();
}

void dialog::on_invy_clicked()
{
    emitChoice();
}

void dialog::on_btnsavebin_clicked()
{
    emitChoice();
}

void dialog::on_outside_clicked()
{
    // A new run starts from an uncalibrated controller.
    writeIdentity();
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
        m_lastResult = m_writeBack.run(&progress);
    }
    if (m_lastResult.outcome == CalibrationWriteBack::Outcome::Failed)
        qWarning().noquote() << "write-back failed:" << m_lastResult.detail;

    const QString text = CalibrationWriteBack::messageFor(m_lastResult.outcome);
    if (m_messageSink)
        m_messageSink(text);
    else
        QMessageBox::warning(this, QStringLiteral("Message Box"), text, QMessageBox::Ok, QMessageBox::NoButton);
}

void dialog::on_Exit_clicked()
{
    close();
}
