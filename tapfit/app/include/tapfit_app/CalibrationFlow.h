// What happens to the controller around a calibration run, in order: the
// start-up step, the write-back and its history entry, the check after it,
// RESTORE after a failed check and RETRY from the neutral calibration. No
// widgets and no settings store: the windows hand in what the run was made
// on and show the texts this returns, so tests drive it alone.
#pragma once

#include "tapfit_app/CalibrationWriteBack.h"
#include "tapfit_app/PanelGuard.h"
#include "tapfit_controller/InitialP.h"
#include "tapfit_display/FitSpace.h"
#include "tapfit_report/CalibrationReport.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class CalibrationFlow
{
public:
    // What a write-back and the check after it are made on.
    struct Inputs
    {
        double screenW = 0, screenH = 0; // the pixels the points were taken on
        double outlierPx = 0;            // leave-one-out limit; 0: off
        FitSpace fitSpace;
        QStringList displayLines;        // the report's monitor, mapping and orientation lines
        std::vector<int> retaken;        // points taken again, 1-based
        std::string monitor, mapping, orientation; // for the history entry
        double verifyMaxPx = 0;          // the check's limit
        double widthMm = 0, heightMm = 0; // the monitor's size as it says (0: unknown)
    };

    // How the check after a write-back is shown; start false: no check.
    struct VerificationStart
    {
        bool start = false;
        double limitPx = 0;
        double mmPerPx = 0;
        std::string mmNote;
    };

    // Draws dir/output/report.png (with the check's crosses when given);
    // false with a reason. Without one no picture is drawn.
    using PictureWriter =
        std::function<bool(const QString &dir, const calreport::Verification *verification, double outlierPx,
                           QString *error)>;

    // History and journal folders as PanelGuard takes them.
    explicit CalibrationFlow(std::string historyDir = std::string(), std::string journalDir = std::string());

    void setPictureWriter(PictureWriter writer) { m_picture = std::move(writer); }

    // Prepares the controller (orientation flags, reset, the neutral
    // calibration); a controller slow back from the reset is waited for up
    // to kControllerBackMs. Throws KorvelBaseException. `progress` may be null.
    void start(const InitialFlags &flags, IInitialProgress *progress);
    static constexpr int kControllerBackMs = 10000;

    // A new run: the neutral calibration goes in again, journal first.
    void newRun();

    // The write-back of the points in the working folder; kept in the
    // history with its reports when the controller took it. Returns the
    // box text, which says what the controller holds when nothing new went
    // in (also printed). `progress` may be null.
    QString writeBack(const Inputs &in, IInitialProgress *progress);
    const CalibrationWriteBack::Result &lastWriteBack() const { return m_lastResult; }
    // The check after the last write-back: only after one the controller took.
    VerificationStart verificationStart() const;

    // The check's five touches measured: its lines printed, its section in
    // the report, its verdict in the history. Returns what RESTORE would
    // put back after a FAIL (empty: no RESTORE).
    std::string verificationMeasured(const calreport::Verification &v);
    // RESTORE: the previous calibration goes back; returns the box text,
    // which says what the controller now holds.
    QString restorePrevious();

    PanelGuard &guard() { return m_guard; }
    const PanelGuard &guard() const { return m_guard; }
    CalibrationWriteBack &writeBackStep() { return m_writeBack; }

private:
    void writePicture(const calreport::Verification *v);

    PanelGuard m_guard;
    CalibrationWriteBack m_writeBack;
    CalibrationWriteBack::Result m_lastResult;
    Inputs m_inputs;
    PictureWriter m_picture;
};
