#pragma once

#include <QProgressDialog>

// Progress dialog whose bar cycles: one step per stepOne(), back to the
// start after the maximum.
class ProgressBar : public QProgressDialog
{
    Q_OBJECT

public:
    explicit ProgressBar(QWidget *parent = nullptr);

public slots:
    void stepOne();
};
