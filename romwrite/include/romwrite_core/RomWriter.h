// Writes the parameter blocks of firmware images into the controller and
// verifies them by reading them back.
#pragma once

#include "padlink_update/ParamUpdate.h"
#include "padlink_ops/ChipWrite.h"
#include "romwrite_core/RomwriteArgs.h"

#include <cstdint>
#include <string>
#include <vector>

struct ImageResult
{
    std::string image;
    unsigned short chip = 0;
    bool writeReported = false; // the block write said it succeeded
    BlockOutcome outcome = BlockOutcome::NotWritten;
};

// The line printed for one image.
std::string romwriteResultLine(const ImageResult &r);

// romwrite's way through the shared update: no second read-back and no
// roll-back (each chip's line says what it holds), a reset only with /r,
// a wait until the controller answers only with /j, and a stop signal lets
// the image in hand finish.
ParamUpdatePolicy romwriteUpdatePolicy(const RomwriteOptions &options);

// Runs the whole tool; returns the exit status (0 only when every image was
// written and verified).
int runRomwrite(const RomwriteOptions &options);
