/*
 * Turns parsed arguments into a single command run and its exit status. One Reporter gathers the
 * text and JSON for the whole run; help, version and usage errors are answered first, and
 * otherwise the console sinks are silenced before the switch passes that Reporter to the chosen
 * command. All paths end in finish(), which returns the status it was given.
 */
#include "padctl_core/Commands.h"

#include "PadVersion.h"
#include "padlink_console/Console.h"

#include <cstdio>

int runPadctl(const PadctlArgs &a)
{
    Reporter r(a.json);
    // With --json even these answer with the one JSON object.
    if (a.help) {
        if (a.json)
            r.object().set("usage", padctlUsage());
        else
            std::fputs(padctlUsage().c_str(), stdout);
        return r.finish(kPadctlDone);
    }
    if (a.version) {
        if (a.json)
            r.object().set("version", std::string(PAD_VERSION_STRING));
        else
            std::printf("padctl %s\n", PAD_VERSION_STRING);
        return r.finish(kPadctlDone);
    }
    // Tested after help and version, so a faulty command line that also holds --help still gets
    // the usage text and status 0.
    if (!a.error.empty()) {
        // One line and where to look, not the whole usage.
        r.fail(a.error);
        std::fputs("Try 'padctl --help' for the commands.\n", stderr);
        return r.finish(kPadctlUsage);
    }
    // The shared controller routines print their progress (block dots,
    // coefficient diagnostics); padctl says what happened per chip instead.
    padconsole::setOutSink([](const std::string &) {});
    padconsole::setDebugSink([](const std::string &) {});

    // PadctlCommand::None leaves this as it is and ends as a usage error.
    int status = kPadctlUsage;
    switch (a.command) {
    case PadctlCommand::Info:
        status = runInfo(r);
        break;
    case PadctlCommand::Threshold:
        status = runThreshold(a, r);
        break;
    case PadctlCommand::Option:
        status = runOption(a, r);
        break;
    case PadctlCommand::Backup:
        status = runBackup(a, r);
        break;
    case PadctlCommand::BackupList:
        status = runBackupList(r);
        break;
    case PadctlCommand::BackupShow:
        status = runBackupShow(a, r);
        break;
    case PadctlCommand::Restore: {
        // Resolving a list number writes the path into `file`, and `a` is const, so restore works
        // on a copy.
        PadctlArgs listed = a;
        status = resolveListedBackup(listed, r);
        if (status == kPadctlDone)
            status = runRestore(listed, r);
        break;
    }
    case PadctlCommand::CalibrationList:
    case PadctlCommand::CalibrationRestore:
    case PadctlCommand::CalibrationNeutral:
    case PadctlCommand::CalibrationLoad:
    case PadctlCommand::CalibrationRepair:
        status = runCalibration(a, r);
        break;
    case PadctlCommand::None:
        break;
    }
    return r.finish(status);
}
