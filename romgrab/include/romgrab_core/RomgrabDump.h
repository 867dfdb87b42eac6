// The dump itself: open the controller, read the region, write the file.
#pragma once

#include "romgrab_core/RomgrabArgs.h"

// Runs the dump for valid settings and returns the exit status (0 or -1).
int runRomgrabDump(const RomgrabSettings &settings);

// The whole program after argument reading; returns the exit status.
int runRomgrab(const RomgrabCommand &command);
