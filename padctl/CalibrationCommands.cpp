// calibration: the history of this controller, and sending a calibration
// again (from the history, the neutral one, or a file).
#include "CommandSupport.h"
#include "padctl_core/Commands.h"

#include "CalibrationSource.h"
#include "CalibrationState.h"
#include "CalibrationText.h"
#include "calib/CoefficientCheck.h"
#include "calib/WriteResult.h"
#include "padlink_ops/CaliCommand.h"
#include "padlink_ops/CalibrationRestore.h"
#include "padstore/CalibrationHistory.h"
#include "padstore/LiveCalibration.h"

#include <map>

#include <cmath>
#include <cstdio>

#include <sys/stat.h>

namespace {

// How many history entries the list shows.
constexpr std::size_t kListed = 10;

// The coefficients in the order given, separated by single spaces, for the indented line under a
// list entry.
std::string coefficientText(const double c[8])
{
    std::string s;
    for (std::size_t i = 0; i < calib::kCoefficientCount; ++i) {
        char text[40];
        // The longest "%.9g" text, such as "-1.23456789e-308", has 16 characters; with the space
        // and the terminator that is 18 of the 40 bytes.
        std::snprintf(text, sizeof text, "%s%.9g", i ? " " : "", c[i]);
        s += text;
    }
    return s;
}

JsonValue coefficientJson(const double c[8])
{
    JsonValue a = JsonValue::array();
    for (std::size_t i = 0; i < calib::kCoefficientCount; ++i)
        a.push(c[i]);
    return a;
}

// The reports of the run that wrote an entry, kept beside it; empty for
// those not there (entries of older runs, or written by padctl).
std::vector<std::string> keptReports(const padstore::CalibrationRecord &rec)
{
    std::vector<std::string> found;
    for (const char *name : {"report.txt", "report.png"}) {
        const std::string path = padstore::CalibrationHistory::reportPath(rec.path, name);
        struct stat st{};
        // lstat does not follow links, so a symlink under a report's name is not a regular file
        // and is left out, as is a folder.
        if (!path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            found.push_back(path);
    }
    return found;
}

// n is the number from the list, counted from 1, which 'padctl calibration restore N' takes; it is
// not the index.
JsonValue recordJson(const padstore::CalibrationRecord &rec, std::size_t n)
{
    JsonValue o = JsonValue::object();
    o.set("n", unsigned(n)).set("time", rec.time).set("screen", JsonValue::array().push(rec.screenW).push(rec.screenH));
    // A negative figure stands for one that is not known and goes out as an empty value, so a
    // reader of the JSON does not take it for a measurement.
    o.set("rms", rec.rms >= 0 ? JsonValue(rec.rms) : JsonValue());
    o.set("worst", rec.worst >= 0 ? JsonValue(rec.worst) : JsonValue());
    o.set("verdict",
          rec.verdict != padstore::Verdict::Unknown ? JsonValue(padstore::verdictText(rec.verdict)) : JsonValue());
    o.set("coefficients", coefficientJson(rec.coef)).set("file", rec.path);
    JsonValue reports = JsonValue::array();
    for (const std::string &path : keptReports(rec))
        reports.push(path);
    o.set("reports", reports);
    return o;
}

std::string figuresText(const padstore::CalibrationRecord &rec)
{
    return calibrationFiguresText(rec);
}

// The controller's identity (it is opened only to be identified).
int identify(Reporter &r, padstore::ControllerIdentity &id, const std::string &consequence)
{
    AttachedController c;
    if (const int status = openController(c, r, consequence))
        return status;
    // Closed before the caller goes on, because writeCalibration is not handed this object and
    // reaches the controller by itself. id is set only on success.
    c.close();
    id = c.identity();
    return 0;
}

// The coefficient checks a calibration passes before it is sent; false, with
// the reason, when it fails them.
bool acceptable(const double c[8], int screenW, int screenH, std::string &why)
{
    // The coefficients are judged together with the screen size they belong to, so the caller must
    // pass the size from the same record.
    const calib::CoefficientVerdict v =
        calib::checkCoefficients(calib::Coefficients::fromResultOrder(c), screenW, screenH);
    why = v.reason;
    return v.ok;
}

// Sends the coefficients (result-file order) with the calibration command.
int send(Reporter &r, const double c[8], const std::string &what)
{
    // Taken here and not in the callers, so that restore, load and neutral all send under the
    // lock. It stays in scope until the outcome has been reported.
    padstore::ControllerLock lock;
    if (const int status = takeWriterLock(lock, r, "nothing sent"))
        return status;
    const int rc = writeCalibration(calib::Coefficients::fromResultOrder(c));
    // Set before the outcome is looked at, so the JSON shows which coefficients were tried even
    // when they were refused.
    r.object().set("coefficients", coefficientJson(c));
    // Each case sets "sent" and returns its own status. Callers record the calibration as held
    // only on kPadctlDone, so no other case may return that.
    switch (rc) {
    case calib::kWritten:
        r.say("the controller acknowledged " + what + "; it now maps touches with it");
        r.object().set("sent", true);
        return kPadctlDone;
    case calib::kOutOfRange:
        r.fail("refused: a coefficient is outside the range the controller takes; nothing sent");
        r.object().set("sent", false);
        return kPadctlRefused;
    case calib::kNoController:
        r.fail("no controller found (or it did not pause touch delivery); the calibration was not sent");
        r.object().set("sent", false);
        return kPadctlNoController;
    default:
        r.fail("the controller did not acknowledge " + what + "; it keeps the calibration it had");
        r.object().set("sent", false);
        return kPadctlWriteFailed;
    }
}

// One controller's entries, the one it holds marked "*".
JsonValue sayEntries(Reporter &r, const std::vector<padstore::CalibrationRecord> &all,
                     const padstore::CalibrationState &held)
{
    // Both the text lines and the JSON stop after kListed entries, while the numbers are positions
    // in the full list.
    JsonValue list = JsonValue::array();
    for (std::size_t i = 0; i < all.size() && i < kListed; ++i) {
        const padstore::CalibrationRecord &rec = all[i];
        // held.index is a position in `all`, so `held` must have been worked out from this same
        // list; one from another list would put the mark on the wrong entry.
        const bool live = held.kind == padstore::CalibrationState::Kind::Entry && held.index == i;
        r.say(std::string(live ? "*" : " ") + std::to_string(i + 1) + "  " + rec.time + "  "
              + std::to_string(rec.screenW) + "x" + std::to_string(rec.screenH) + "  " + figuresText(rec)
              + (live ? "  <- held now (written " + held.time + ")" : ""));
        r.say("    " + coefficientText(rec.coef));
        const std::vector<std::string> reports = keptReports(rec);
        // The label is 13 characters wide and later lines start with as many spaces, so the paths
        // stand under each other.
        for (std::size_t k = 0; k < reports.size(); ++k)
            r.say(std::string(k ? "             " : "    reports: ") + reports[k]);
        list.push(recordJson(rec, i + 1).set("live", live));
    }
    // The neutral calibration has no history entry to mark, so it gets a line of its own.
    if (held.kind == padstore::CalibrationState::Kind::Neutral)
        r.say("*  neutral calibration held now (sent " + held.time + ")");
    return list;
}

const char kAsFarAsKnown[] = "* marks the calibration the controller holds, as far as this computer knows";

// Remembers what the controller now holds (after an acknowledged send).
void remember(Reporter &r, const padstore::ControllerIdentity &id, const std::string &entry)
{
    std::string error;
    const padstore::CalibrationHistory history = padstore::CalibrationHistory::userDefault(&error);
    // entry is the path of the history file that was sent, or empty for the neutral calibration. A
    // failure here is only a warning, since the controller has already acknowledged the
    // calibration and the command itself has succeeded.
    const std::string warning = rememberSent(history.dir(), id, entry);
    if (!warning.empty())
        r.warn(warning);
}

// Lists one controller's entries when it can be opened, and otherwise those of every controller,
// grouped. Nothing is sent, so no writer lock is taken.
int listHistory(Reporter &r)
{
    std::string error;
    const padstore::CalibrationHistory history = padstore::CalibrationHistory::userDefault(&error);
    if (history.dir().empty()) {
        r.fail("the calibration history cannot be read: " + error);
        return kPadctlRefused;
    }
    // A controller attached: its own history. Without one the history of
    // every controller, since the list is wanted most when one is away.
    AttachedController c;
    std::string detail;
    // Opened directly and not through openController, because a missing controller is no failure
    // here: any status but Ok goes on to the list of every controller.
    if (c.open(&detail) == AttachedController::Status::Ok) {
        c.close();
        const padstore::ControllerIdentity id = c.identity();
        const std::vector<padstore::CalibrationRecord> all = history.list(&id);
        if (all.empty())
            r.say("no calibration of this controller (" + padstore::describe(id) + ") in " + history.dir());
        const padstore::CalibrationState held = heldCalibration(history.dir(), id, all);
        r.object().set("calibrations", sayEntries(r, all, held));
        // An empty list still gets the legend when something is known to be held, for instance the
        // neutral calibration, which prints a "*" line without any entry.
        if (!all.empty() || held.kind != padstore::CalibrationState::Kind::Unknown)
            r.say(kAsFarAsKnown);
        return kPadctlDone;
    }
    const std::vector<padstore::CalibrationRecord> every = history.list();
    // Controllers in the order of their newest entry.
    std::vector<padstore::ControllerIdentity> order;
    // The map would give the groups in the alphabetical order of their descriptions, so `order`
    // keeps the order of first appearance beside it. Entries of controllers A, B, A give the order
    // A, B, with two entries under A.
    std::map<std::string, std::vector<padstore::CalibrationRecord>> byController;
    for (const padstore::CalibrationRecord &rec : every) {
        // operator[] creates an empty vector for a description not met before, and that emptiness
        // is what tells a new controller below. The entry must therefore be pushed after the test,
        // not before it.
        std::vector<padstore::CalibrationRecord> &mine = byController[padstore::describe(rec.id)];
        if (mine.empty())
            order.push_back(rec.id);
        mine.push_back(rec);
    }
    r.say("no controller attached: the history of every controller in " + history.dir());
    if (order.empty())
        r.say("no calibration in " + history.dir());
    JsonValue controllers = JsonValue::array();
    for (const padstore::ControllerIdentity &id : order) {
        const std::vector<padstore::CalibrationRecord> &all = byController[padstore::describe(id)];
        r.say(padstore::describe(id) + ":");
        // Worked out per group, because the index it holds counts within this controller's
        // entries. The numbers shown start again at 1 for each controller too.
        const padstore::CalibrationState held = heldCalibration(history.dir(), id, all);
        controllers.push(JsonValue::object()
                             .set("type", id.type)
                             .set("chips", id.chips)
                             .set("firmware", id.firmware)
                             .set("calibrations", sayEntries(r, all, held)));
    }
    if (!order.empty())
        r.say(kAsFarAsKnown);
    r.object().set("controllers", controllers);
    return kPadctlDone;
}

// Without a number: the newest entry whose verification passed and whose
// coefficients pass the checks; failing that, the newest unverified one
// (never verified, or kept before verdicts were); never one that failed.
// Null when there is none; `skipped` names the entries the checks refused.
const padstore::CalibrationRecord *newestGood(const std::vector<padstore::CalibrationRecord> &all,
                                              std::string &skipped)
{
    // The verdict is the outer loop, so a passed entry wins over an unverified one even when it is
    // older. If the newest entry is unverified and the second passed, the second is returned. An
    // entry with any other verdict matches neither round.
    for (padstore::Verdict wanted : {padstore::Verdict::Pass, padstore::Verdict::Unknown}) {
        for (const padstore::CalibrationRecord &rec : all) {
            if (rec.verdict != wanted)
                continue;
            std::string why;
            // The pointer leads into `all`, so the caller must keep that vector alive and
            // unchanged while using it.
            if (acceptable(rec.coef, rec.screenW, rec.screenH, why))
                return &rec;
            // An entry has one verdict and so comes up in one round at most; it cannot be named
            // twice. The text may be filled even when a later entry is returned.
            skipped += (skipped.empty() ? "" : "; ") + rec.time + " (" + why + ")";
        }
    }
    return nullptr;
}

int restoreNewestGood(Reporter &r)
{
    // The identity comes first, since the history is filtered by it: a calibration made on another
    // controller is not a candidate.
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
    // Told apart from the case below, where entries exist but none qualifies; there the user can
    // still pick one by number.
    if (all.empty()) {
        r.fail("the history holds 0 calibrations of this controller (" + padstore::describe(id) + "); nothing sent");
        return kPadctlRefused;
    }
    std::string skipped;
    const padstore::CalibrationRecord *rec = newestGood(all, skipped);
    // Said whether or not an entry was found, so the user learns why a newer calibration was
    // passed over.
    if (!skipped.empty())
        r.say("skipped, the coefficient checks refuse them: " + skipped);
    if (!rec) {
        r.fail("the history holds no calibration of this controller (" + padstore::describe(id)
               + ") that passed its verification and the coefficient checks; 'padctl calibration' lists them,"
                 " 'padctl calibration restore N' sends one by its number; nothing sent");
        return kPadctlRefused;
    }
    // The distance from the start of the vector is the index, and one more is the number in the
    // list: the third entry has index 2 and number 3.
    const std::size_t n = std::size_t(rec - all.data()) + 1;
    r.object().set("calibration", recordJson(*rec, n));
    const int status = send(r, rec->coef,
                            "the calibration of " + rec->time + " (number " + std::to_string(n) + ", "
                                + figuresText(*rec) + ")");
    if (status == kPadctlDone)
        remember(r, id, rec->path);
    return status;
}

int restoreFromHistory(const PadctlArgs &a, Reporter &r)
{
    // Without a number the verdict decides which entry is sent. With one the user has chosen, so
    // the verdict is not looked at, and only the coefficient checks below can still refuse it.
    if (!a.hasValue)
        return restoreNewestGood(r);
    // Refused before the conversion to an unsigned type further down, where a negative number
    // would turn into a huge one, and before the controller is opened.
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
    // With three entries, 3 passes and reads index 2, while 4 is refused. Zero and below were
    // turned away above, so the index cannot wrap.
    if (std::size_t(a.value) > all.size()) {
        r.fail("the history holds " + std::to_string(all.size()) + " calibration" + (all.size() == 1 ? "" : "s")
               + " of this controller (" + padstore::describe(id) + "), not " + std::to_string(a.value)
               + "; nothing sent");
        return kPadctlRefused;
    }
    const padstore::CalibrationRecord &rec = all[std::size_t(a.value - 1)];
    // Set ahead of the checks, so the JSON describes the chosen entry even when it is refused.
    r.object().set("calibration", recordJson(rec, std::size_t(a.value)));
    // Checked again: a history file is only a file in the user's folder.
    std::string why;
    if (!acceptable(rec.coef, rec.screenW, rec.screenH, why)) {
        r.fail("refused: the calibration of " + rec.time + " fails the coefficient checks (" + why + "); nothing sent");
        return kPadctlRefused;
    }
    const int status = send(r, rec.coef, "the calibration of " + rec.time + " (" + figuresText(rec) + ")");
    // Only an acknowledged send changes what the controller holds; after any other status the
    // earlier record of it must stand.
    if (status == kPadctlDone)
        remember(r, id, rec.path);
    return status;
}

// A loaded calibration already in this controller's history is marked as
// held; any other joins the history, as a write-back from tapfit does.
void keepLoaded(Reporter &r, const padstore::ControllerIdentity &id, const padstore::CalibrationRecord &loaded)
{
    // Runs after the controller has acknowledged the coefficients, so trouble with the history is
    // only a warning and leaves the command's status alone.
    std::string error;
    padstore::CalibrationHistory history = padstore::CalibrationHistory::userDefault(&error);
    if (history.dir().empty()) {
        r.warn("not kept in the calibration history: " + error);
        return;
    }
    const std::vector<padstore::CalibrationRecord> all = history.list(&id);
    // The index of the matching entry, or negative when there is none; the number shown to the
    // user is one higher.
    const int same = padstore::findSameCalibration(all, loaded);
    if (same >= 0) {
        const padstore::CalibrationRecord &rec = all[std::size_t(same)];
        r.say("already in the calibration history as number " + std::to_string(same + 1) + " (" + rec.time
              + "): not added again");
        r.object().set("history", rec.path);
        // The entry already there is marked as held, not the loaded file, so the list can put its
        // "*" on it.
        remember(r, id, rec.path);
        return;
    }
    // A copy, because the file's own time and controller must not carry over: the entry belongs to
    // the controller it was just sent to.
    padstore::CalibrationRecord rec = loaded;
    rec.time.clear();
    rec.id = id;
    if (history.add(rec, &error)) {
        r.say("kept in the calibration history: " + rec.path);
        r.object().set("history", rec.path);
        remember(r, id, rec.path);
    } else {
        r.warn("not kept in the calibration history: " + error);
    }
}

// The file is read and its coefficients are checked before the controller is opened, so a bad file
// is refused without touching the hardware. The history comes last, after the acknowledgement.
int loadFile(const PadctlArgs &a, Reporter &r)
{
    CalibrationSource src;
    std::string error;
    switch (readCalibrationSource(a.file, a.screenW, a.screenH, src, &error)) {
    case SourceStatus::Ok:
        break;
    // A usage error and not a refusal: the file can be used once the command also gives the screen
    // size.
    case SourceStatus::NeedsScreen:
        r.fail(error + "; nothing sent");
        return kPadctlUsage;
    case SourceStatus::Unreadable:
        r.fail("refused: " + error + "; nothing sent");
        return kPadctlRefused;
    }
    std::string why;
    if (!acceptable(src.record.coef, src.record.screenW, src.record.screenH, why)) {
        r.fail("refused: the coefficients of " + a.file + " fail the checks (" + why + "); nothing sent");
        return kPadctlRefused;
    }
    padstore::ControllerIdentity id;
    if (const int status = identify(r, id, "nothing sent"))
        return status;
    const int status = send(r, src.record.coef, "the coefficients of " + a.file);
    // keepLoaded both adds the entry and marks it as held, so remember is not called here.
    if (status == kPadctlDone)
        keepLoaded(r, id, src.record);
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
    // The sending is done in there, not through send() above; the rest of this function turns the
    // outcome into text, JSON and a status.
    const RepairOutcome out = repairInterrupted(journals, history, id);
    r.object().set("journal", out.found == RepairOutcome::Found::None ? JsonValue() : JsonValue(out.journal.path));
    switch (out.found) {
    // Nothing to repair counts as success, so the command can be run again without harm to a
    // script's exit status.
    case RepairOutcome::Found::None:
        r.say("no interrupted calibration of this controller (" + padstore::describe(id) + "); nothing to put back");
        r.object().set("repaired", false);
        return kPadctlDone;
    case RepairOutcome::Found::Running:
    // Neither case may send: a run still under way is using the controller, and an unreadable
    // journal does not tell what to put back.
    case RepairOutcome::Found::Unreadable:
        r.fail(out.line + "; nothing sent");
        r.object().set("repaired", false);
        return kPadctlRefused;
    case RepairOutcome::Found::Interrupted:
        break;
    }
    // Reached only for an interrupted run, the one case in which the restore result has a meaning.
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
    // read fails both when there is no journal and when one cannot be read. The error text tells
    // them apart: info stays silent about the first and mentions the second.
    if (journals.dir().empty() || !journals.read(id, j, &error)) {
        if (!error.empty() && !journals.dir().empty())
            r.say("calibration: a calibration journal cannot be read (" + error + ")");
        return;
    }
    // While the owning process lives, the journal is no sign of an interruption, so no repair is
    // offered.
    if (j.owner.running()) {
        r.say("calibration: a calibration run (" + j.program + ", pid " + std::to_string(j.owner.pid)
              + ") is under way");
        r.object().set("calibration_run", JsonValue::object().set("started", j.started).set("running", true));
        return;
    }
    r.say("calibration: " + interruptedText(j));
    // The 13 spaces match the width of "calibration: ", which puts this line under the text of the
    // one before.
    r.say("             put back with: padctl calibration repair"
          + (j.hasCalibration ? " (the calibration of " + j.calibration.time + ")" : std::string(" (no earlier calibration is known)")));
    // "restores" is the time of the calibration that would be put back, and stays empty when the
    // journal knows none.
    r.object().set("calibration_run", JsonValue::object()
                                          .set("started", j.started)
                                          .set("running", false)
                                          .set("restores", j.hasCalibration ? JsonValue(j.calibration.time) : JsonValue())
                                          .set("repair", "padctl calibration repair"));
}

// Sends each calibration command to its function and returns that function's status unchanged.
// Only the neutral one is handled in place, as it needs neither a file nor a history entry.
int runCalibration(const PadctlArgs &a, Reporter &r)
{
    switch (a.command) {
    case PadctlCommand::CalibrationList:
        return listHistory(r);
    case PadctlCommand::CalibrationRestore:
        return restoreFromHistory(a, r);
    case PadctlCommand::CalibrationNeutral: {
        padstore::ControllerIdentity id;
        if (const int status = identify(r, id, "the calibration was not sent"))
            return status;
        // The pointer is used within this one expression, so it stays valid during the send even
        // if neutral() returns a temporary. These coefficients are built in, so they skip the
        // acceptable() step that entries and files go through.
        const int status = send(r, calib::Coefficients::neutral().data(),
                                "the neutral calibration (touches are reported raw)");
        // The empty entry says that no history file matches what is held, which is how the neutral
        // calibration is recorded.
        if (status == kPadctlDone)
            remember(r, id, "");
        return status;
    }
    case PadctlCommand::CalibrationLoad:
        return loadFile(a, r);
    case PadctlCommand::CalibrationRepair:
        return repairInterruptedRun(r);
    // A command outside this group ends as a usage error, with nothing opened or sent.
    default:
        break;
    }
    return kPadctlUsage;
}
