// Which process a record in the state folder belongs to, told apart from a
// later process that got the same pid (after an exit, or a reboot).
#pragma once

#include <string>

namespace padstore {

struct ProcessMark {
    long pid = 0;
    unsigned long long startTicks = 0; // start time in clock ticks after boot (/proc/<pid>/stat)
    std::string boot;                  // the kernel's boot id

    // The running process.
    static ProcessMark self();
    // True while that very process runs: the pid exists, started at the
    // same tick, in this boot.
    bool running() const;
};

} // namespace padstore
