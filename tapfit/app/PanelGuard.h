// Keeps the panel no worse than tapfit found it. Start-up writes the
// neutral calibration (so the run sees raw touches) and its orientation
// flags; when tapfit ends with the neutral calibration still in the
// controller, the newest calibration kept for this controller goes back,
// with the flags start-up overwrote. Every accepted write-back is kept in
// the user's calibration history.
#pragma once

#include "InitialP.h"
#include "padstore/CalibrationHistory.h"

#include <string>
#include <vector>

class PanelGuard
{
public:
    // History folder; empty: the user's own ($XDG_STATE_HOME/padsuite/calibrations).
    explicit PanelGuard(std::string historyDir = std::string());

    // After the start-up step: what it found, and the controller it talked to.
    void started(const InitialResult &initial);
    // The neutral calibration went into the controller.
    void neutralWritten() { m_neutral = true; }
    // A write-back the controller took: kept in the history.
    void calibrationSent(const double coef[8], int screenW, int screenH);
    // The verification's figures and verdict for the calibration last sent.
    void verified(double rms, double worst, bool pass);

    // The calibration this controller held before this run, as the history
    // knows it: its newest entry not written by this run, not marked FAIL
    // and passing the coefficient checks. False when there is none.
    bool previousCalibration(padstore::CalibrationRecord &out) const;
    // "the calibration of <time> (RMS .. px, worst .. px, PASS)".
    static std::string describe(const padstore::CalibrationRecord &r);
    // After a failed verification: the orientation flags start-up found and
    // the previous calibration go back. Returns the line printed, which
    // says what the controller now holds.
    std::string restorePrevious();
    // Where the next calibrations are made, for their history entries.
    void setPlace(const std::string &monitor, const std::string &mapping, const std::string &orientation)
    {
        m_monitor = monitor;
        m_mapping = mapping;
        m_orientation = orientation;
    }

    bool controllerNeutral() const { return m_neutral; }
    const padstore::ControllerIdentity &identity() const { return m_identity; }
    const std::string &lastRecordPath() const { return m_lastRecord; }

    // At the end of the program: when the controller holds the neutral
    // calibration of this run, the orientation flags and the newest
    // calibration of this controller go back. Returns the line printed
    // (empty when nothing had to be done).
    std::string finish();

private:
    padstore::CalibrationHistory history() const;

    std::string m_dir;
    bool m_started = false;
    bool m_neutral = false;
    InitialResult m_initial;
    padstore::ControllerIdentity m_identity;
    std::string m_lastRecord;
    // History files this run wrote.
    std::vector<std::string> m_written;
    std::string m_monitor, m_mapping, m_orientation;
};
