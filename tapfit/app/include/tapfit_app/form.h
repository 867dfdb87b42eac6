// Owns tapfit's four top-level windows and switches between them.
#pragma once

#include "tapfit_app/ControllerPresence.h"
#include "tapfit_app/dialog.h"
#include "tapfit_app/MainWindow.h"
#include "tapfit_app/Savebin.h"
#include "tapfit_base/setting.h"

#include <QObject>

class form : public QObject
{
    Q_OBJECT

public:
    // `startClock` is handed to the calibration window.
    explicit form(bool startClock = true);
    ~form() override;

    // Prepares the controller (may throw KorvelBaseException), then shows
    // the calibration targets; the menu stays hidden.
    void start();

    // The opening screen's line when no earlier calibration of the
    // controller is known.
    static QString noEarlierCalibrationText();

    dialog &menu() { return m_dialog; }
    setting &settings() { return m_setting; }
    MainWindow &window() { return m_mainWindow; }
    Savebin &savebin() { return m_savebin; }

public slots:
    void backMenu();
    void autoUpdate();
    void functionChoiced(ScreenMode mode);
    // The check after a write-back: its summary measured, then closed.
    void verificationMeasured();
    void verificationClosed(bool done);
    // RESTORE on a failed verification's summary.
    void restoreChosen();

private:
    // Constructed in this order, destroyed in reverse.
    dialog m_dialog;
    setting m_setting;
    MainWindow m_mainWindow;
    Savebin m_savebin;
    ControllerPresence m_presence;
};
