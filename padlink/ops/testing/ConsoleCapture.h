// For tests of the controller operations on the fake library: what they
// print and log is captured, and their sleeps are recorded in the fake's
// log ("Sleep N") instead of slept.
#pragma once

#include "FakePadlink.h"
#include "padlink_console/Console.h"
#include "padlink_ops/ControllerSleep.h"

#include <string>
#include <vector>

inline void captureConsole(std::string &printed, std::vector<std::string> &debugLines)
{
    printed.clear();
    debugLines.clear();
    padconsole::setOutSink([&printed](const std::string &t) { printed += t; });
    padconsole::setDebugSink([&debugLines](const std::string &l) { debugLines.push_back(l); });
    controller::setSleepFunction([](unsigned ms) { fakepad::fake().log.push_back("Sleep " + std::to_string(ms)); });
}

inline void releaseConsole()
{
    padconsole::setOutSink(nullptr);
    padconsole::setDebugSink(nullptr);
    controller::setSleepFunction(nullptr);
}
