// tapfit's function menu: a new calibration run, the write-back, exit.
// What these do to the controller is CalibrationFlow's; the menu fills in
// its inputs from the settings and shows what it says.
#pragma once

#include "tapfit_app/CalibrationFlow.h"
#include "tapfit_base/ScreenMode.h"

#include <QMainWindow>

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

    // Prepares the controller with the settings' orientation flags (see
    // CalibrationFlow::start). Throws KorvelBaseException.
    void InitialP();

    // Leaves only the exit button usable.
    void disableStartButtons();

    CalibrationFlow &flow() { return m_flow; }
    CalibrationWriteBack &writeBack() { return m_flow.writeBackStep(); }
    PanelGuard &guard() { return m_flow.guard(); }
    // The outcome of the last write-back.
    const CalibrationWriteBack::Result &lastWriteBack() const { return m_flow.lastWriteBack(); }

    // Where the result box goes; empty: a modal message box (the default).
    using MessageSink = std::function<void(const QString &text)>;
    void setMessageSink(MessageSink sink) { m_messageSink = std::move(sink); }

    // A new calibration run: the neutral calibration first, then the targets.
    void startNewRun();
    // RESTORE after a failed verification: the previous calibration goes
    // back; the box says what the controller now holds.
    void restorePrevious();

    // Scales the form down where the screen is smaller than it and puts
    // the window inside the screen's free area; done on every show.
    void fitToScreen();
    double formScale() const { return m_formScale; }

    // The menu as laid out has no widgets of these names; as plain
    // functions they are not looked for when slots are connected by name.
    void on_btnset_clicked();
    void on_coa_clicked();
    void on_invx_clicked();
    void on_invy_clicked();
    void on_btnsavebin_clicked();
    // The write-back; form calls it after EXIT (the menu's button is
    // parseOutside).
    void on_RomWrite_clicked();

signals:
    // The screen chosen; a control the menu does not know chooses NoChoice.
    void functionChoice(ScreenMode mode);

public slots:
    void on_outside_clicked();
    void on_parseOutside_clicked();
    void on_Exit_clicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Designed
    {
        QWidget *widget;
        QRect geometry;
        qreal pointSize;
    };

    ScreenMode senderMode() const;
    void emitChoice();
    void emitChoice(ScreenMode mode);
    void showMessage(const QString &text);
    // The write-back's inputs as the settings and the last run have them.
    static CalibrationFlow::Inputs flowInputs();

    Ui::dialog *ui;
    CalibrationFlow m_flow;
    MessageSink m_messageSink;
    QSize m_designedSize;
    std::vector<Designed> m_designed;
    double m_formScale = 1;
};
