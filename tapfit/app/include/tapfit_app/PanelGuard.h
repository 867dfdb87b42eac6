// Keeps the panel no worse than tapfit found it. Start-up writes the
// neutral calibration (so the run sees raw touches) and its orientation
// flags; before it does, a journal in the state folder records what to put
// back, so a killed run is repaired by the next start. When tapfit ends with
// the neutral calibration still in the controller, the calibration to
// return to goes back (checked like any send), with the flags it was made
// with. Every accepted write-back is kept in the user's calibration history.
#pragma once

#include "padlink_ops/CalibrationRestore.h"
#include "padstore/CalibrationHistory.h"
#include "padstore/CalibrationJournal.h"
#include "tapfit_controller/InitialP.h"

#include <string>
#include <vector>

class PanelGuard
{
public:
    // History and journal folders; empty: the user's own
    // ($XDG_STATE_HOME/padsuite/calibrations and .../journal).
    explicit PanelGuard(std::string historyDir = std::string(), std::string journalDir = std::string());

    // Before the start-up step: a journal left by a killed run on this
    // controller is put back. Returns the line to show (empty: none). False
    // in *mayStart when another run is under way on the controller.
    std::string repairAtStart(bool *mayStart);
    // The start-up step read the block: the journal goes in before it writes.
    // False (with *why) when it cannot be kept: then nothing is written.
    bool beforeStartupWrite(const InitialResult &found, std::string *why);
    // After the start-up step: what it found, and the controller it talked to.
    void started(const InitialResult &initial);
    // Before the neutral calibration goes in again (a new run): the journal
    // again. False when it cannot be kept.
    bool beforeNeutral();
    // The neutral calibration went into the controller.
    void neutralWritten() { m_neutral = true; }
    // A write-back the controller took: kept in the history; the controller
    // holds a calibration again, so the journal goes.
    void calibrationSent(const double coef[8], int screenW, int screenH);
    // The verification's figures and verdict for the calibration last sent.
    void verified(double rms, double worst, bool pass);
    // Copies dir's output/report.txt and output/report.png beside the
    // history entry of the calibration last sent (nothing without one).
    void keepReports(const std::string &dir);
    // The calibration a write-back now would replace, for the report: the
    // one the controller held at the start as far as this computer knows,
    // or the one this run wrote last.
    const std::string &replacedText() const { return m_replaces; }
    // What the start-up step read (threshold, option, flags).
    const InitialResult &initial() const { return m_initial; }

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
    // An earlier calibration of this controller is known (it goes back when
    // the run ends without a new one).
    bool hasEarlierCalibration() const { return m_hasReturnTo; }
    const padstore::ControllerIdentity &identity() const { return m_identity; }
    const std::string &lastRecordPath() const { return m_lastRecord; }

    // What the controller holds as the run stands, one line (empty before
    // the start-up step).
    std::string holdsText() const;

    // At the end of the program: when the controller holds the neutral
    // calibration of this run, the calibration to return to goes back with
    // its flags. Prints and returns the line saying what the controller now
    // holds (empty when tapfit never started).
    std::string finish();

private:
    padstore::CalibrationHistory history() const;
    padstore::JournalStore journals() const;
    bool writeJournal(std::string *why);
    void removeJournal();

    std::string m_dir;
    std::string m_journalDir;
    bool m_started = false;
    bool m_neutral = false;
    bool m_journalKept = false;
    InitialResult m_initial;
    padstore::ControllerIdentity m_identity;
    std::string m_lastRecord;
    // History files this run wrote.
    std::vector<std::string> m_written;
    // What the controller goes back to when the run ends without a new
    // calibration.
    bool m_hasReturnTo = false;
    padstore::CalibrationRecord m_returnTo;
    std::uint8_t m_returnFlags[3] = {0, 0, 0};
    std::string m_startTime;
    // The calibration this run wrote, or put back after a failed check.
    std::string m_writtenTime;
    std::string m_restoredTime;
    std::string m_monitor, m_mapping, m_orientation;
    std::string m_replaces;
};
