#include "tapfit_base/setting.h"
#include "ui_setting.h"

#include "tapfit_base/parameter.h"

setting::setting(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::setting)
{
    // setupUi connects the on_<name>_clicked slots by object name.
    ui->setupUi(this);
    setFixedSize(size());

    const parameter *p = parameter::instance();
    ui->count_edit->setText(QString::number(p->targetCount(), 10));
    ui->TxM_edit->setText(QString::number(p->targetXMultiple(), 10));
    ui->TxD_edit->setText(QString::number(p->targetXDivision(), 10));
    ui->TyM_edit->setText(QString::number(p->targetYMultiple(), 10));
    ui->TyD_edit->setText(QString::number(p->targetYDivision(), 10));
}

setting::~setting()
{
    delete ui;
}

void setting::on_pushButton_OK_clicked()
{
    // The edited values are only shown; the store and the file stay as read.
    emit backMenu();
}

void setting::on_pushButton_Cancel_clicked()
{
    emit backMenu();
}
