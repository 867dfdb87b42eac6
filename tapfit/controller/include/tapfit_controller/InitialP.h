// The start-up step: prepares the controller for a calibration run.
#pragma once

#include <cstdint>
#include <functional>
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
    // False: the block is read but no flag is written.
    bool write = true;
    // Per flag (swap, invx, invy): false when the settings hold an unusable
    // value; that flag keeps the value the block has.
    bool usable[3] = {true, true, true};
};

// What the start-up step found and changed, so the program can put the
// controller back as it was when it ends without a new calibration.
struct InitialResult
{
    bool blockRead = false;
    bool flagsWritten = false;            // the block with the new flags went in
    std::uint8_t oldFlags[3] = {0, 0, 0}; // swap, invx, invy before the write
    std::uint8_t flagsAfter[3] = {0, 0, 0}; // what the block holds after the step
    std::string firmware;                 // firmware version as the suite shows it; "" unread
    int threshold = -1;                   // the master chip's touch threshold; -1 unread
    int option = -1;                      // its noise rejection option 0..2; -1 none of them
    bool neutralWritten = false;          // identity coefficients are in the controller
    bool refused = false;                 // beforeWrite said no: nothing was written
};

// Called once the block has been read (or could not be), before anything is
// written: false stops the step from writing anything.
using BeforeInitialWrite = std::function<bool(const InitialResult &found)>;

// Reads the parameter block, writes the three orientation flags into it,
// resets the controller and writes identity coefficients. Throws
// KorvelBaseException when no controller is found (-1) or touch delivery
// cannot be stopped or resumed (-4). `progress` may be null.
InitialResult InitialP(const InitialFlags &flags, IInitialProgress *progress,
                       const BeforeInitialWrite &beforeWrite = BeforeInitialWrite());
