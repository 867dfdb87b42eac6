/*
 * Ties a controller's calibration history to the live mark kept for the same folder. rememberSent
 * writes the mark, heldCalibration reads it back and lets padstore match it against the entries,
 * and calibrationStateLine turns the answer into one text line and a JSON object of the same
 * state.
 */
#include "CalibrationState.h"

#include "CalibrationText.h"


std::string rememberSent(const std::string &historyDir, const padstore::ControllerIdentity &id,
                         const std::string &entry)
{
    const padstore::LiveMark mark = padstore::liveMarkNow(entry);
    std::string error;
    if (padstore::writeLiveMark(historyDir, id, mark, &error))
        return "";
    return "which calibration the controller holds is not remembered: " + error;
}

padstore::CalibrationState heldCalibration(const std::string &historyDir, const padstore::ControllerIdentity &id,
                                           const std::vector<padstore::CalibrationRecord> &entries)
{
    padstore::LiveMark mark;
    const bool haveMark = padstore::readLiveMark(historyDir, id, mark);
    // A null pointer tells padstore that no mark could be read, so the blank one is not taken for
    // a real mark.
    return padstore::liveCalibration(entries, haveMark ? &mark : nullptr);
}

std::string calibrationStateLine(const padstore::ControllerIdentity &id, JsonValue &json)
{
    std::string error;
    const padstore::CalibrationHistory history = padstore::CalibrationHistory::userDefault(&error);
    const std::vector<padstore::CalibrationRecord> entries = history.list(&id);
    const padstore::CalibrationState s = heldCalibration(history.dir(), id, entries);
    const std::string known = " (as far as this computer knows)";
    json = JsonValue::object();
    switch (s.kind) {
    case padstore::CalibrationState::Kind::Entry: {
        // s.index counts from zero in this same entries vector, so the state and the lookup must
        // share one list; index 1 is shown as number 2.
        const padstore::CalibrationRecord &rec = entries[s.index];
        json.set("state", "history").set("n", unsigned(s.index + 1)).set("time", s.time).set("file", rec.path);
        return "calibration:  number " + std::to_string(s.index + 1) + " of the history, written " + s.time + ", "
            + calibrationFiguresText(rec) + known;
    }
    case padstore::CalibrationState::Kind::Neutral:
        json.set("state", "neutral").set("time", s.time);
        return "calibration:  neutral (touches reported raw) since " + s.time + known;
    case padstore::CalibrationState::Kind::Unknown:
        break;
    }
    json.set("state", JsonValue());
    return "calibration:  unknown: none was written from this computer";
}
