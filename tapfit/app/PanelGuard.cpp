#include "PanelGuard.h"

#include "CaliCommand.h"
#include "Console.h"
#include "padlink.h"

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
    for (int i = 0; i < 8; ++i)
        r.coef[i] = coef[i];
    std::string why;
    m_lastRecord.clear();
    if (history().add(r, &why))
        m_lastRecord = r.path;
    else
        std::fprintf(stderr, "tapfit: calibration not kept in the history: %s\n", why.c_str());
}

void PanelGuard::verified(double rms, double worst)
{
    if (m_lastRecord.empty())
        return;
    std::string why;
    if (!history().updateVerification(m_lastRecord, rms, worst, &why))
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
