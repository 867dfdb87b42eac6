// calibration: the history of this controller, and sending a calibration
// again (from the history, the neutral one, or a file).
#include "Commands.h"
#include "CommandSupport.h"

#include "CaliCommand.h"
#include "CalibrationRestore.h"
#include "CalibrationSource.h"
#include "padstore/CalibrationHistory.h"

#include <cmath>
#include <cstdio>

namespace {

// How many history entries the list shows.
constexpr std::size_t kListed = 10;

std::string figure(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

std::string coefficientText(const double c[8])
{
    std::string s;
    for (int i = 0; i < 8; ++i) {
        char text[40];
        std::snprintf(text, sizeof text, "%s%.9g", i ? " " : "", c[i]);
        s += text;
    }
    return s;
}

JsonValue coefficientJson(const double c[8])
{
    JsonValue a = JsonValue::array();
    for (int i = 0; i < 8; ++i)
        a.push(c[i]);
    return a;
}

JsonValue recordJson(const padstore::CalibrationRecord &rec, std::size_t n)
{
    JsonValue o = JsonValue::object();
    o.set("n", unsigned(n)).set("time", rec.time).set("screen", JsonValue::array().push(rec.screenW).push(rec.screenH));
    o.set("rms", rec.rms >= 0 ? JsonValue(rec.rms) : JsonValue());
    o.set("worst", rec.worst >= 0 ? JsonValue(rec.worst) : JsonValue());
    o.set("verdict",
          rec.verdict != padstore::Verdict::Unknown ? JsonValue(padstore::verdictText(rec.verdict)) : JsonValue());
    o.set("coefficients", coefficientJson(rec.coef)).set("file", rec.path);
    return o;
}

std::string figuresText(const padstore::CalibrationRecord &rec)
{
    if (rec.rms < 0)
        return "not verified";
    std::string s = "RMS " + figure(rec.rms) + " px, worst " + (rec.worst >= 0 ? figure(rec.worst) : std::string("?"))
        + " px";
    if (rec.verdict != padstore::Verdict::Unknown)
        s += std::string(", ") + padstore::verdictText(rec.verdict);
    return s;
}

// The controller's identity (it is opened only to be identified).
int identify(Reporter &r, padstore::ControllerIdentity &id, const std::string &consequence)
{
    AttachedController c;
    if (const int status = openController(c, r, consequence))
        return status;
    c.close();
    id = c.identity();
    return 0;
}

// Sends the coefficients (result-file order) with the calibration command.
int send(Reporter &r, const double c[8], const std::string &what)
{
    padstore::ControllerLock lock;
    if (const int status = takeWriterLock(lock, r, "nothing sent"))
        return status;
    const int rc = writeCalibration(c);
    r.object().set("coefficients", coefficientJson(c));
    switch (rc) {
    case 0:
        r.say("the controller acknowledged " + what + "; it now maps touches with it");
        r.object().set("sent", true);
        return kPadctlDone;
    case -2:
        r.fail("refused: a coefficient is outside the range the controller takes; nothing sent");
        r.object().set("sent", false);
        return kPadctlRefused;
    case -1:
        r.fail("no controller found (or it did not pause touch delivery); the calibration was not sent");
        r.object().set("sent", false);
        return kPadctlNoController;
    default:
        r.fail("the controller did not acknowledge " + what + "; it keeps the calibration it had");
        r.object().set("sent", false);
        return kPadctlWriteFailed;
    }
}

int listHistory(Reporter &r)
{
    padstore::ControllerIdentity id;
    if (const int status = identify(r, id, ""))
        return status;
    std::string error;
    const padstore::CalibrationHistory history = padstore::CalibrationHistory::userDefault(&error);
    if (history.dir().empty()) {
        r.fail("the calibration history cannot be read: " + error);
        return kPadctlRefused;
    }
    const std::vector<padstore::CalibrationRecord> all = history.list(&id);
    JsonValue list = JsonValue::array();
    if (all.empty())
        r.say("no calibration of this controller (" + padstore::describe(id) + ") in " + history.dir());
    for (std::size_t i = 0; i < all.size() && i < kListed; ++i) {
        const padstore::CalibrationRecord &rec = all[i];
        r.say(std::to_string(i + 1) + "  " + rec.time + "  " + std::to_string(rec.screenW) + "x"
              + std::to_string(rec.screenH) + "  " + figuresText(rec));
        r.say("   " + coefficientText(rec.coef));
        list.push(recordJson(rec, i + 1));
    }
    r.object().set("calibrations", list);
    return kPadctlDone;
}

// Without a number: the newest entry whose verification passed and whose
// coefficients pass the checks; failing that, the newest unverified one
// (never verified, or kept before verdicts were); never one that failed.
// Null when there is none; `skipped` names the entries the checks refused.
const padstore::CalibrationRecord *newestGood(const std::vector<padstore::CalibrationRecord> &all,
                                              std::string &skipped)
{
    for (padstore::Verdict wanted : {padstore::Verdict::Pass, padstore::Verdict::Unknown}) {
        for (const padstore::CalibrationRecord &rec : all) {
            if (rec.verdict != wanted)
                continue;
            std::string why;
            if (calibrationAcceptable(rec.coef, rec.screenW, rec.screenH, &why))
                return &rec;
            skipped += (skipped.empty() ? "" : "; ") + rec.time + " (" + why + ")";
        }
    }
    return nullptr;
}

int restoreNewestGood(Reporter &r)
{
    padstore::ControllerIdentity id;
    if (const int status = identify(r, id, "nothing sent"))
        return status;
    std::string error;
    const padstore::CalibrationHistory history = padstore::CalibrationHistory::userDefault(&error);
    if (history.dir().empty()) {
        // Say which folder (a symlink, a shared one) is refused, not "no calibrations".
        r.fail("the calibration history cannot be read: " + error + "; nothing sent");
        return kPadctlRefused;
    }
    const std::vector<padstore::CalibrationRecord> all = history.list(&id);
    if (all.empty()) {
        r.fail("the history holds 0 calibrations of this controller (" + padstore::describe(id) + "); nothing sent");
        return kPadctlRefused;
    }
    std::string skipped;
    const padstore::CalibrationRecord *rec = newestGood(all, skipped);
    if (!skipped.empty())
        r.say("skipped, the coefficient checks refuse them: " + skipped);
    if (!rec) {
        r.fail("the history holds no calibration of this controller (" + padstore::describe(id)
               + ") that passed its verification and the coefficient checks; 'padctl calibration' lists them,"
                 " 'padctl calibration restore N' sends one by its number; nothing sent");
        return kPadctlRefused;
    }
    const std::size_t n = std::size_t(rec - all.data()) + 1;
    r.object().set("calibration", recordJson(*rec, n));
    return send(r, rec->coef,
                "the calibration of " + rec->time + " (number " + std::to_string(n) + ", " + figuresText(*rec) + ")");
}

int restoreFromHistory(const PadctlArgs &a, Reporter &r)
{
    if (!a.hasValue)
        return restoreNewestGood(r);
    if (a.value < 1) {
        r.fail("calibration number " + std::to_string(a.value) + " does not exist (1 is the newest); nothing sent");
        return kPadctlRefused;
    }
    padstore::ControllerIdentity id;
    if (const int status = identify(r, id, "nothing sent"))
        return status;
    std::string error;
    const padstore::CalibrationHistory history = padstore::CalibrationHistory::userDefault(&error);
    if (history.dir().empty()) {
        // Say which folder (a symlink, a shared one) is refused, not "no calibrations".
        r.fail("the calibration history cannot be read: " + error + "; nothing sent");
        return kPadctlRefused;
    }
    const std::vector<padstore::CalibrationRecord> all = history.list(&id);
    if (std::size_t(a.value) > all.size()) {
        r.fail("the history holds " + std::to_string(all.size()) + " calibration" + (all.size() == 1 ? "" : "s")
               + " of this controller (" + padstore::describe(id) + "), not " + std::to_string(a.value)
               + "; nothing sent");
        return kPadctlRefused;
    }
    const padstore::CalibrationRecord &rec = all[std::size_t(a.value - 1)];
    r.object().set("calibration", recordJson(rec, std::size_t(a.value)));
    // Checked again: a history file is only a file in the user's folder.
    std::string why;
    if (!calibrationAcceptable(rec.coef, rec.screenW, rec.screenH, &why)) {
        r.fail("refused: the calibration of " + rec.time + " fails the coefficient checks (" + why + "); nothing sent");
        return kPadctlRefused;
    }
    return send(r, rec.coef, "the calibration of " + rec.time + " (" + figuresText(rec) + ")");
}

int loadFile(const PadctlArgs &a, Reporter &r)
{
    CalibrationSource src;
    std::string error;
    switch (readCalibrationSource(a.file, a.screenW, a.screenH, src, &error)) {
    case SourceStatus::Ok:
        break;
    case SourceStatus::NeedsScreen:
        r.fail(error + "; nothing sent");
        return kPadctlUsage;
    case SourceStatus::Unreadable:
        r.fail("refused: " + error + "; nothing sent");
        return kPadctlRefused;
    }
    std::string why;
    if (!calibrationAcceptable(src.record.coef, src.record.screenW, src.record.screenH, &why)) {
        r.fail("refused: the coefficients of " + a.file + " fail the checks (" + why + "); nothing sent");
        return kPadctlRefused;
    }
    padstore::ControllerIdentity id;
    if (const int status = identify(r, id, "nothing sent"))
        return status;
    const int status = send(r, src.record.coef, "the coefficients of " + a.file);
    if (status == kPadctlDone && !src.fromHistory) {
        // A calibration that reached the controller goes into the history,
        // as a write-back from tapfit does.
        padstore::CalibrationRecord rec = src.record;
        rec.time.clear();
        rec.id = id;
        std::string herr;
        padstore::CalibrationHistory history = padstore::CalibrationHistory::userDefault(&herr);
        if (!history.dir().empty() && history.add(rec, &herr)) {
            r.say("kept in the calibration history: " + rec.path);
            r.object().set("history", rec.path);
        } else {
            r.warn("not kept in the calibration history: " + herr);
        }
    }
    return status;
}

int repairInterruptedRun(Reporter &r)
{
    padstore::ControllerIdentity id;
    if (const int status = identify(r, id, "nothing sent"))
        return status;
    std::string error;
    padstore::JournalStore journals = padstore::JournalStore::userDefault(&error);
    const padstore::CalibrationHistory history = padstore::CalibrationHistory::userDefault(&error);
    const RepairOutcome out = repairInterrupted(journals, history, id);
    r.object().set("journal", out.found == RepairOutcome::Found::None ? JsonValue() : JsonValue(out.journal.path));
    switch (out.found) {
    case RepairOutcome::Found::None:
        r.say("no interrupted calibration of this controller (" + padstore::describe(id) + "); nothing to put back");
        r.object().set("repaired", false);
        return kPadctlDone;
    case RepairOutcome::Found::Running:
    case RepairOutcome::Found::Unreadable:
        r.fail(out.line + "; nothing sent");
        r.object().set("repaired", false);
        return kPadctlRefused;
    case RepairOutcome::Found::Interrupted:
        break;
    }
    r.object().set("repaired", out.restore.ok);
    if (!out.restore.ok) {
        r.fail(out.line);
        return kPadctlWriteFailed;
    }
    r.say(out.line);
    return kPadctlDone;
}

} // namespace

// The journal of an interrupted calibration run on this controller, for info.
void reportInterruptedCalibration(Reporter &r, const padstore::ControllerIdentity &id)
{
    std::string error;
    // Read only: info creates no folder either.
    const padstore::JournalStore journals = padstore::JournalStore::userExisting(&error);
    padstore::CalibrationJournal j;
    if (journals.dir().empty() || !journals.read(id, j, &error)) {
        if (!error.empty() && !journals.dir().empty())
            r.say("calibration: a calibration journal cannot be read (" + error + ")");
        return;
    }
    if (j.owner.running()) {
        r.say("calibration: a calibration run (" + j.program + ", pid " + std::to_string(j.owner.pid)
              + ") is under way");
        r.object().set("calibration_run", JsonValue::object().set("started", j.started).set("running", true));
        return;
    }
    r.say("calibration: " + interruptedText(j));
    r.say("             put back with: padctl calibration repair"
          + (j.hasCalibration ? " (the calibration of " + j.calibration.time + ")" : std::string(" (no earlier calibration is known)")));
    r.object().set("calibration_run", JsonValue::object()
                                          .set("started", j.started)
                                          .set("running", false)
                                          .set("restores", j.hasCalibration ? JsonValue(j.calibration.time) : JsonValue())
                                          .set("repair", "padctl calibration repair"));
}

int runCalibration(const PadctlArgs &a, Reporter &r)
{
    switch (a.command) {
    case PadctlCommand::CalibrationList:
        return listHistory(r);
    case PadctlCommand::CalibrationRestore:
        return restoreFromHistory(a, r);
    case PadctlCommand::CalibrationNeutral: {
        return send(r, kNeutralCoefficients, "the neutral calibration (touches are reported raw)");
    }
    case PadctlCommand::CalibrationLoad:
        return loadFile(a, r);
    case PadctlCommand::CalibrationRepair:
        return repairInterruptedRun(r);
    default:
        break;
    }
    return kPadctlUsage;
}
