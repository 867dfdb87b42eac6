// Fuzz target: romwrite's command line, one argument per NUL-separated part.
// Every argument is either an option or an image, never lost; the chip for
// every image position is one the controller has.
#include "padlink.h"
#include "romwrite_core/RomwriteArgs.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool isOption(const std::string &a)
{
    return a == "/r" || a == "/R" || a == "/j" || a == "/J" || a == "/f" || a == "/F" ||
           a == "/h" || a == "/H" || a == "/?" ||
           a == "--help" || a == "--version";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::string> args;
    if (size) {
        args.emplace_back();
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] == 0)
                args.emplace_back();
            else
                args.back() += char(data[i]);
        }
    }
    const RomwriteOptions o = parseRomwriteArgs(args);
    std::size_t options = 0;
    for (const std::string &a : args)
        options += isOption(a);
    check(o.images.size() + options == args.size());
    for (std::size_t i = 0; i < o.images.size(); ++i) {
        check(!isOption(o.images[i]));
        const unsigned short chip = romwriteChipFor(i);
        if (i < kRomwriteMaxImages)
            check(i == 0 ? chip == PADLINK_CHIP_MASTER : chip == 4 + i);
    }
    (void)romwriteUsage();
    return 0;
}
