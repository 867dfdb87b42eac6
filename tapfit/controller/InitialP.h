// The start-up step: prepares the controller for a calibration run.
#pragma once

#include <cstdint>
#include <string>

// The progress display the start-up step shows while it runs; the windowed
// caller supplies it.
class IInitialProgress
{
public:
    virtual ~IInitialProgress() = default;
    // Create the display with this title and size and start its thread.
    virtual void start(const std::string &title, int width, int height) = 0;
    // Delete the display.
    virtual void finish() = 0;
};

// The orientation flags written into the parameter block.
struct InitialFlags
{
    bool swap = false;
    bool invx = false;
    bool invy = false;
};

// Reads the parameter block, writes the three orientation flags into it,
// resets the controller and writes identity coefficients. Throws
// KorvelBaseException when no controller is found (-1) or touch delivery
// cannot be stopped or resumed (-4). `progress` may be null.
void InitialP(const InitialFlags &flags, IInitialProgress *progress);
