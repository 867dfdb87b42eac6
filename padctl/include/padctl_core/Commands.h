// padctl's commands; each returns the exit status.
#pragma once

#include "padctl_core/PadctlArgs.h"
#include "padctl_core/Reporter.h"

#include "padstore/ControllerIdentity.h"

int runInfo(Reporter &r);
int runThreshold(const PadctlArgs &a, Reporter &r);
int runOption(const PadctlArgs &a, Reporter &r);
int runBackup(const PadctlArgs &a, Reporter &r);
int runRestore(const PadctlArgs &a, Reporter &r);
int runBackupList(Reporter &r);
int runBackupShow(const PadctlArgs &a, Reporter &r);
// A backup given by its number in the list: `a.file` becomes its path.
// The exit status (kPadctlDone when `a` names a file).
int resolveListedBackup(PadctlArgs &a, Reporter &r);
int runCalibration(const PadctlArgs &a, Reporter &r);
// For info: the line about an interrupted calibration run, if there is one.
void reportInterruptedCalibration(Reporter &r, const padstore::ControllerIdentity &id);

// Runs the whole program on parsed arguments.
int runPadctl(const PadctlArgs &a);
