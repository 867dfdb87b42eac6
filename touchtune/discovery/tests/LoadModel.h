// The search part of touchtune's load sequence, for the discovery tests: it
// follows the same present/busy/type rules and counts the dumps a load would
// start, without running any tool.
#pragma once

#include "ControllerFinder.h"

#include <atomic>

struct LoadModel
{
    std::atomic<int> type{-1};
    int present = 0;
    int busy = 1;
    int loads = 0;
    int dumps = 0;

    void load()
    {
        ++loads;
        if (!findController(0xFF00, 0x0001, type)) {
            type = 0;
            present = 0;
            return;
        }
        if (present == 0 && type >= 1 && type <= 3)
            ++dumps;
        present = 1;
        busy = 0;
    }
};
