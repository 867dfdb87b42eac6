#include "tapfit_base/ProgressBar.h"

ProgressBar::ProgressBar(QWidget *parent)
    : QProgressDialog(parent)
{
    // The bar cycles: reaching the maximum must neither reset nor hide it.
    setAutoReset(false);
    setAutoClose(false);
}

void ProgressBar::stepOne()
{
    if (value() + 1 > maximum())
        setValue(minimum());
    else
        setValue(value() + 1);
}
