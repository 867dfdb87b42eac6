#include "PanelGuard.h"

#include "CaliCommand.h"
#include "CoefficientCheck.h"
#include "Console.h"
#include "padlink.h"

#include <algorithm>
#include <cstdio>

namespace {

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

PanelGuard::PanelGuard(std::string historyDir)
    : m_dir(std::move(historyDir))
{
}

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

void PanelGuard::started(const InitialResult &initial)
{
    m_started = true;
    m_initial = initial;
    m_neutral = initial.neutralWritten;
    int type = 0, chips = 0;
    if (askIdentity(type, chips)) {
        m_identity.type = type;
        m_identity.chips = chips;
    }
    m_identity.firmware = initial.firmware;
}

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
    m_lastRecord.clear();
    if (history().add(r, &why)) {
        m_lastRecord = r.path;
        m_written.push_back(r.path);
    }
    else
        std::fprintf(stderr, "tapfit: calibration not kept in the history: %s\n", why.c_str());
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

std::string PanelGuard::finish()
{
    if (!m_started || !m_neutral)
        return std::string();
    m_neutral = false;

    // The flags first: the calibration kept was made with them.
    if (m_initial.flagsWritten && !restoreOrientationFlags(m_initial.oldFlags))
        std::fprintf(stderr, "tapfit: the orientation flags could not be put back\n");

    const std::vector<padstore::CalibrationRecord> kept = history().list(&m_identity);
    std::string line;
    if (kept.empty()) {
        line = "no earlier calibration of this controller is kept: the controller is left with the neutral calibration";
    } else {
        const padstore::CalibrationRecord &r = kept.front();
        if (writeCalibration(r.coef) == 0)
            line = "restored the calibration of " + r.time;
        else
            line = "could not restore the calibration of " + r.time
                + ": the controller is left with the neutral calibration";
    }
    padconsole::out("%s\n", line.c_str());
    return line;
}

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
        const CoefficientVerdict check = checkCoefficients(r.coef, r.screenW, r.screenH);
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
    if (!previousCalibration(r)) {
        line = "no earlier calibration of this controller can go back: the controller keeps the new calibration";
    } else if (m_initial.flagsWritten && !restoreOrientationFlags(m_initial.oldFlags)) {
        // The earlier calibration was made with the flags start-up found.
        line = "could not put back the orientation flags of " + describe(r)
            + ": nothing restored, the controller keeps the new calibration";
    } else {
        switch (writeCalibration(r.coef)) {
        case 0:
            line = "restored " + describe(r) + ": the controller now holds it";
            break;
        case -1:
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
