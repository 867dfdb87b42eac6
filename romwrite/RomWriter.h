// Writes the parameter blocks of firmware images into the controller and
// verifies them by reading them back.
#pragma once

#include "RomwriteArgs.h"

#include <cstdint>
#include <string>
#include <vector>

// What a chip holds after its image was handled.
enum class BlockOutcome {
    Verified,        // written, read back equal to the image
    NewButFailed,    // the write reported a failure, yet the new block is there whole
    KeptOld,         // the old block is still there
    Neither,         // the block read back is neither the old nor the new one
    Unknown,         // the block could not be read back
    NotWritten       // nothing was sent (the current block could not be read)
};

struct ImageResult
{
    std::string image;
    unsigned short chip = 0;
    bool writeReported = false; // the block write said it succeeded
    BlockOutcome outcome = BlockOutcome::NotWritten;
};

// The line printed for one image.
std::string romwriteResultLine(const ImageResult &r);

// Runs the whole tool; returns the exit status (0 only when every image was
// written and verified).
int runRomwrite(const RomwriteOptions &options);
