// romwrite's command line: image files in chip order, /r and /j.
#pragma once

#include <string>
#include <vector>

// Master first, then slave chips 5, 6, 7, 8.
constexpr std::size_t kRomwriteMaxImages = 5;

struct RomwriteOptions
{
    std::vector<std::string> images;
    bool reset = false;   // /r: reset the controller when done
    bool waitBack = false; // /j: wait until it is back
    bool force = false;   // /f: write an image that is not the chip's own block
    bool help = false;    // /h, --help
    bool version = false; // --version
};

// Only /r, /j, /f and /h (either case, /? too), --help and --version are options; every other argument
// is an image path, so absolute paths work as they are.
RomwriteOptions parseRomwriteArgs(const std::vector<std::string> &args);

// The usage text, one entry per line.
std::vector<std::string> romwriteUsage();

// The chip index for the image at `position`: the master, then 5..8.
unsigned short romwriteChipFor(std::size_t position);
