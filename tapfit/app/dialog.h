// tapfit's function menu: a new calibration run, the write-back, exit.
// Also holds the start-up step that prepares the controller.
#pragma once

#include "CalibrationWriteBack.h"

#include <QFile>
#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <vector>

namespace Ui {
class dialog;
}

class dialog : public QMainWindow
{
    Q_OBJECT

public:
    explicit dialog(QWidget *parent = nullptr);
    ~dialog() override;

    // Prepares the controller (orientation flags, reset, identity
    // coefficients). Throws KorvelBaseException.
    void InitialP();

    // Leaves only the exit button usable.
    void disableStartButtons();

    CalibrationWriteBack &writeBack() { return m_writeBack; }
    // The outcome of the last write-back.
    const CalibrationWriteBack::Result &lastWriteBack() const { return m_lastResult; }

    // Where the result box goes; empty: a modal message box (the default).
    using MessageSink = std::function<void(const QString &text)>;
    void setMessageSink(MessageSink sink) { m_messageSink = std::move(sink); }

signals:
    void functionChoice(int id);

public slots:
    void on_btnset_clicked();
    void on_RomWrite_clicked();
    void on_coa_clicked();
    void on_invx_clicked();
    void on_invy_clicked();
    void on_outside_clicked();
    void on_parseOutside_clicked();
    void on_btnsavebin_clicked();
    void on_Exit_clicked();

private:
    int senderId() const;
    void emitChoice();

    Ui::dialog *ui;
    CalibrationWriteBack m_writeBack;
    CalibrationWriteBack::Result m_lastResult;
    MessageSink m_messageSink;
};
