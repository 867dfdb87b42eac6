/*
 * Records what the touch controller should return to before a run changes it, and puts that back
 * when the run ends with the neutral calibration in place. beforeStartupWrite() gathers identity,
 * flags and return calibration and journals them; started() then opens the guard for the later
 * calls. An accepted write-back becomes the new return point and removes the journal, while a
 * further neutral calibration goes through beforeNeutral(), which writes it again. finish() comes
 * last and acts once. A journal left behind lets repairAtStart() in a later run finish the job.
 */
#include "tapfit_app/PanelGuard.h"

#include "calib/CoefficientCheck.h"
#include "calib/WriteResult.h"
#include "padlink.h"
#include "padlink_console/Console.h"
#include "padlink_ops/CaliCommand.h"
#include "padlink_ops/OrientationFlags.h"
#include "padstore/ControllerLock.h"
#include "padstore/LiveCalibration.h"
#include "padstore/ParamBackup.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// The handle is closed before the result is looked at, so a failed query does not leak it. type
// and chips count only when this returns true; a failed open leaves them untouched.
bool askIdentity(int &type, int &chips)
{
    const int h = IO_OpenDevice(0);
    if (h < 0)
        return false;
    std::uint16_t vid = 0, pid = 0;
    std::uint8_t t = 0, c = 0;
    const int r = IO_GetIdentity(h, &vid, &pid, &t, &c);
    IO_CloseDevice(h);
    type = t;
    chips = c;
    return r == 0;
}

} // namespace

PanelGuard::PanelGuard(std::string historyDir, std::string journalDir)
    : m_dir(std::move(historyDir))
    , m_journalDir(std::move(journalDir))
{
}

// Opens the store anew on each call. A folder given to the constructor wins; otherwise the user's
// own is used, and a problem with it is printed, not returned.
padstore::CalibrationHistory PanelGuard::history() const
{
    if (!m_dir.empty())
        return padstore::CalibrationHistory(m_dir);
    std::string why;
    padstore::CalibrationHistory h = padstore::CalibrationHistory::userDefault(&why);
    if (!why.empty())
        std::fprintf(stderr, "tapfit: calibration history: %s\n", why.c_str());
    return h;
}

padstore::JournalStore PanelGuard::journals() const
{
    if (!m_journalDir.empty())
        return padstore::JournalStore(m_journalDir);
    std::string why;
    padstore::JournalStore j = padstore::JournalStore::userDefault(&why);
    if (!why.empty())
        std::fprintf(stderr, "tapfit: calibration journal: %s\n", why.c_str());
    return j;
}

std::string PanelGuard::repairAtStart(bool *mayStart)
{
    *mayStart = true;
    padstore::ControllerIdentity id;
    if (!identifyAttachedController(id))
        return std::string();
    padstore::JournalStore store = journals();
    // Only a journal found as Running keeps tapfit from starting; a missing controller or another
    // repair outcome lets it go on.
    const RepairOutcome r = repairInterrupted(store, history(), id);
    if (r.found == RepairOutcome::Found::Running)
        *mayStart = false;
    if (!r.line.empty())
        padconsole::out("%s\n", r.line.c_str());
    return r.line;
}

// Saves the return point held in m_identity, m_returnFlags and m_returnTo, so these must be filled
// first. m_journalKept is set only after the write succeeded, and removeJournal() does nothing
// without it.
bool PanelGuard::writeJournal(std::string *why)
{
    padstore::CalibrationJournal j;
    j.started = m_startTime;
    j.id = m_identity;
    j.program = "tapfit";
    j.owner = padstore::ProcessMark::self();
    for (int i = 0; i < 3; ++i)
        j.flags[i] = m_returnFlags[i];
    j.hasCalibration = m_hasReturnTo;
    if (m_hasReturnTo)
        j.calibration = m_returnTo;
    padstore::JournalStore store = journals();
    if (!store.write(j, why))
        return false;
    m_journalKept = true;
    return true;
}

void PanelGuard::removeJournal()
{
    if (!m_journalKept)
        return;
    std::string why;
    // On failure m_journalKept stays true, so the next call tries again.
    if (journals().remove(m_identity, &why))
        m_journalKept = false;
    else
        std::fprintf(stderr, "tapfit: calibration journal: %s\n", why.c_str());
}

// Without a readable block, a firmware text and an answered identity query there is nothing to
// file the controller under and no old flags to keep, so it gives up before changing any member.
// False with *why set means the return point was not secured.
bool PanelGuard::beforeStartupWrite(const InitialResult &found, std::string *why)
{
    int type = 0, chips = 0;
    if (!found.blockRead || found.firmware.empty() || !askIdentity(type, chips)) {
        *why = "the controller's parameter block could not be read, so what it holds cannot be kept";
        return false;
    }
    m_identity.type = type;
    m_identity.chips = chips;
    m_identity.firmware = found.firmware;
    m_startTime = padstore::utcTimeText();
    for (int i = 0; i < 3; ++i)
        m_returnFlags[i] = found.oldFlags[i];
    // The newest calibration of this controller that passes the checks.
    const std::vector<padstore::CalibrationRecord> entries = history().list(&m_identity);
    const RestoreChoice choice = chooseRestore(nullptr, entries);
    m_hasReturnTo = choice.found;
    if (choice.found)
        m_returnTo = choice.record;
    // What the controller holds now can differ from the return point: after a neutral calibration
    // was sent, m_replaces says so while m_returnTo can still name an older entry. This part only
    // fills the description.
    padstore::LiveMark mark;
    const bool marked = padstore::readLiveMark(history().dir(), m_identity, mark);
    const padstore::CalibrationState held = padstore::liveCalibration(entries, marked ? &mark : nullptr);
    switch (held.kind) {
    case padstore::CalibrationState::Kind::Entry:
        m_replaces = describe(entries[held.index]) + ", history entry " + padstore::baseName(entries[held.index].path);
        break;
    case padstore::CalibrationState::Kind::Neutral:
        m_replaces = "the neutral calibration (sent " + held.time + ")";
        break;
    case padstore::CalibrationState::Kind::Unknown:
        m_replaces = "unknown: this computer has no record of a calibration of this controller";
        break;
    }
    std::string error;
    if (!writeJournal(&error)) {
        *why = "the calibration journal cannot be kept: " + error;
        return false;
    }
    return true;
}

void PanelGuard::started(const InitialResult &initial)
{
    m_started = true;
    m_initial = initial;
    m_neutral = initial.neutralWritten;
    // Nothing of this run is in the controller: no journal needed.
    if (!m_neutral && !initial.flagsWritten)
        removeJournal();
}

// Before started() it agrees without writing. Later in the run calibrationSent() may have removed
// the journal, and a new neutral calibration needs one that names the newer return point.
bool PanelGuard::beforeNeutral()
{
    if (!m_started)
        return true;
    std::string why;
    if (writeJournal(&why))
        return true;
    std::fprintf(stderr, "tapfit: the neutral calibration is not written: the calibration journal cannot be kept: %s\n",
                 why.c_str());
    return false;
}

// Called once the controller has taken the coefficients. The history entry comes first, then the
// return point, and the journal goes last, so an interruption in between still leaves a journal to
// repair from.
void PanelGuard::calibrationSent(const double coef[8], int screenW, int screenH)
{
    m_neutral = false;
    padstore::CalibrationRecord r;
    r.id = m_identity;
    r.screenW = screenW;
    r.screenH = screenH;
    r.monitor = m_monitor;
    r.mapping = m_mapping;
    r.orientation = m_orientation;
    for (int i = 0; i < 8; ++i)
        r.coef[i] = coef[i];
    std::string why;
    // Cleared before add(): if the entry cannot be kept, verified() and keepReports() find no path
    // and do nothing, instead of writing to the entry of an earlier write-back.
    m_lastRecord.clear();
    if (history().add(r, &why)) {
        m_lastRecord = r.path;
        m_written.push_back(r.path);
        // A second write-back of this run replaces this one.
        m_replaces = describe(r) + ", history entry " + padstore::baseName(r.path);
    }
    else
        std::fprintf(stderr, "tapfit: calibration not kept in the history: %s\n", why.c_str());
    if (r.time.empty())
        r.time = padstore::utcTimeText();
    m_writtenTime = r.time;
    m_restoredTime.clear();
    // A later run from the neutral calibration returns to this one, with
    // the flags it was made with.
    m_hasReturnTo = true;
    m_returnTo = r;
    for (int i = 0; i < 3; ++i)
        m_returnFlags[i] = m_initial.flagsAfter[i];
    removeJournal();
}

void PanelGuard::verified(double rms, double worst, bool pass)
{
    if (m_lastRecord.empty())
        return;
    std::string why;
    const padstore::Verdict verdict = pass ? padstore::Verdict::Pass : padstore::Verdict::Fail;
    if (!history().updateVerification(m_lastRecord, rms, worst, verdict, &why))
        std::fprintf(stderr, "tapfit: verification not kept in the history: %s\n", why.c_str());
}

void PanelGuard::keepReports(const std::string &dir)
{
    if (m_lastRecord.empty())
        return;
    const padstore::CalibrationHistory h = history();
    // A report that is missing or cannot be kept does not stop the other.
    for (const char *name : {"report.txt", "report.png"}) {
        std::ifstream in(dir + "/output/" + name, std::ios::binary);
        if (!in)
            continue;
        std::ostringstream data;
        data << in.rdbuf();
        std::string why;
        if (!h.keepReport(m_lastRecord, name, data.str(), &why))
            std::fprintf(stderr, "tapfit: %s not kept beside the history entry: %s\n", name, why.c_str());
    }
}

std::string PanelGuard::holdsText() const
{
    if (!m_started)
        return std::string();
    // A restored time wins over a written one, as restorePrevious() follows the write-back it
    // undoes; calibrationSent() clears it again. With neither set, no write-back was accepted.
    if (!m_neutral) {
        if (!m_restoredTime.empty())
            return restoredLine(m_restoredTime);
        return m_writtenTime.empty() ? std::string("the controller keeps the calibration it had")
                                     : "the controller holds the new calibration of " + m_writtenTime;
    }
    return neutralLine()
        + (m_hasReturnTo ? "; leaving puts back the calibration of " + m_returnTo.time
                         : std::string("; no earlier calibration of this controller is known"));
}

std::string PanelGuard::finish()
{
    if (!m_started)
        return std::string();
    // Taken before m_started is cleared, since holdsText() returns an empty line after that.
    std::string line = holdsText();
    // Once only: what follows has put the controller back.
    m_started = false;
    if (!m_neutral) {
        removeJournal();
    } else {
        m_neutral = false;
        // m_returnTo may be missing from the history if add() failed, so it is handed over besides
        // the list.
        const RestoreChoice choice = chooseRestore(m_hasReturnTo ? &m_returnTo : nullptr, history().list(&m_identity));
        const RestoreOutcome out = putBack(m_returnFlags, choice);
        line = out.line;
        if (out.ok)
            removeJournal();
        else if (m_journalKept)
            line += "; the next start of tapfit or touchtune puts it back";
    }
    padconsole::out("%s\n", line.c_str());
    return line;
}

// Walks this controller's entries and takes the first that qualifies. Entries of this run are
// skipped by path, as restoring one would bring back what is being undone; an unverified entry
// still qualifies, a failed one does not. out is written only on success.
bool PanelGuard::previousCalibration(padstore::CalibrationRecord &out) const
{
    if (!m_started)
        return false;
    for (const padstore::CalibrationRecord &r : history().list(&m_identity)) {
        if (std::find(m_written.begin(), m_written.end(), r.path) != m_written.end())
            continue;
        if (r.verdict == padstore::Verdict::Fail)
            continue;
        // A history file is only a file in the user's folder: checked as
        // any calibration about to be sent.
        const calib::CoefficientVerdict check =
            calib::checkCoefficients(calib::Coefficients::fromResultOrder(r.coef), r.screenW, r.screenH);
        if (!check.ok) {
            std::fprintf(stderr, "tapfit: the calibration of %s is not offered: %s\n", r.time.c_str(),
                         check.reason.c_str());
            continue;
        }
        out = r;
        return true;
    }
    return false;
}

std::string PanelGuard::describe(const padstore::CalibrationRecord &r)
{
    std::string s = "the calibration of " + r.time;
    // Negative figures stand for a calibration without verification. With rms 0.8 and worst 1.5
    // the text reads "RMS 0.80 px, worst 1.50 px", and a comma leads to the verdict unless that is
    // Unknown.
    if (r.rms >= 0 && r.worst >= 0) {
        char figures[96];
        std::snprintf(figures, sizeof figures, " (RMS %.2f px, worst %.2f px%s%s)", r.rms, r.worst,
                      r.verdict == padstore::Verdict::Unknown ? "" : ", ", padstore::verdictText(r.verdict));
        s += figures;
    } else {
        s += " (not verified)";
    }
    return s;
}

std::string PanelGuard::restorePrevious()
{
    padstore::CalibrationRecord r;
    std::string line;
    // Declared outside the branches so that it lasts through the flags and the coefficients, which
    // are two separate writes. The chain ends at the first step that fails: no record, lock busy,
    // flags refused.
    padstore::ControllerLock lock;
    std::string busy;
    if (!previousCalibration(r)) {
        line = "no earlier calibration of this controller can go back: the controller keeps the new calibration";
    } else if (!lock.acquire("tapfit", &busy)) {
        // Flags and calibration go back together, or not at all.
        line = "could not restore " + describe(r) + ": " + busy + "; the controller keeps the new calibration";
    } else if (m_initial.flagsWritten && !restoreOrientationFlags(m_initial.oldFlags)) {
        // The earlier calibration was made with the flags start-up found.
        line = "could not put back the orientation flags of " + describe(r)
            + ": nothing restored, the controller keeps the new calibration";
    } else {
        switch (writeCalibration(calib::Coefficients::fromResultOrder(r.coef))) {
        case calib::kWritten:
            line = "restored " + describe(r) + ": the controller now holds it";
            m_restoredTime = r.time;
            break;
        case calib::kNoController:
            line = "could not restore " + describe(r) + ": no controller answered";
            break;
        default:
            line = "could not restore " + describe(r) + ": the controller did not take it and keeps the new calibration";
            break;
        }
    }
    padconsole::out("%s\n", line.c_str());
    return line;
}
