/*
 * Turns romwrite's arguments into a RomwriteOptions and maps an image's place among them to a
 * chip, so the order of the image paths decides which chip each one goes to.
 */
#include "romwrite_core/RomwriteArgs.h"

#include "identity.h"
#include "padlink.h"

RomwriteOptions parseRomwriteArgs(const std::vector<std::string> &args)
{
    RomwriteOptions o;
    // Options are compared as whole arguments and may stand anywhere: "a.bin /r b.bin" gives two
    // images in that order and a reset.
    for (const std::string &a : args) {
        if (a == "/r" || a == "/R")
            o.reset = true;
        else if (a == "/j" || a == "/J")
            o.waitBack = true;
        else if (a == "/f" || a == "/F")
            o.force = true;
        else if (a == "/h" || a == "/H" || a == "/?" || a == "--help")
            o.help = true;
        else if (a == "--version")
            o.version = true;
        else
            o.images.push_back(a);
    }
    return o;
}

std::vector<std::string> romwriteUsage()
{
    return {"Usage: romwrite fw_M.bin [fw_S0.bin ... fw_S3.bin] [/r] [/j] [/f]\n",
            "  fw_M.bin:  image for the master chip; the images after it go to slave chips 5, 6, 7 and 8\n",
            "  Each image's parameter block (offsets 0xC000-0xCFFF) is written and read back.\n",
            "  The chips' blocks are backed up first; an image whose block differs from the chip's\n",
            "  outside the threshold, option set, orientation flags and calibration block is refused.\n",
            "  /f:  write such an image anyway\n",
            "  /r:  reset the controller when done\n",
            "  /j:  wait until the controller is back (at most 30 s)\n",
            "  /h, --help:  show this text\n",
            "  --version:  show the version\n"};
}

unsigned short romwriteChipFor(std::size_t position)
{
    // Position 0 is the master, 1 is slave 5 and 4 is slave 8; runRomwrite keeps position below
    // kRomwriteMaxImages.
    return padproto::chipIndex(int(position));
}
