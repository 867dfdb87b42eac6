// touchtune's start-up: the single-instance lock, the load on the worker
// with the waiting bar, then the settings dialog or the "NO Device" box.
#pragma once

#include "touchtune_app/MainDialog.h"

namespace touchtune {

// The key of the lock that keeps a second copy from running.
constexpr const char *kInstanceKey = "windows quillon driver";

// The load sequence's controller search and the dialog's hot-plug
// notifications, both over `discovery`: the program chooses it once, so a
// controller found on one source is never watched on another.
DialogContext discoveryContext(const DiscoveryBackend &discovery);

// Runs the program; returns its exit status: 0, or 1 when the
// single-instance lock cannot be taken for a reason other than another copy.
int runApplication(int &argc, char **argv);

} // namespace touchtune
