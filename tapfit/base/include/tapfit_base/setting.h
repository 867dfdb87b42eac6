#pragma once

#include <QWidget>

namespace Ui {
class setting;
}

// The settings screen: shows the values that lay out the calibration
// targets; OK and Cancel both return to the function menu.
class setting : public QWidget
{
    Q_OBJECT

public:
    explicit setting(QWidget *parent = nullptr);
    ~setting() override;

signals:
    void backMenu();

private slots:
    void on_pushButton_OK_clicked();
    void on_pushButton_Cancel_clicked();

private:
    Ui::setting *ui;
};
