// Fuzz target: romgrab's command line. The input is the argument list, one
// argument per NUL-separated part; the program and library paths come from
// the first part too, so long and odd paths reach the version lines.
#include "romgrab_core/RomgrabArgs.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += char(data[i]);
    }
    RomgrabEnvironment env;
    env.programPath = args.front();
    env.libraryPath = args.front() + "/libpadlink.so";
    env.libraryVersion = {1, 3, 19, 424};
    args.erase(args.begin());

    const RomgrabCommand cmd = parseRomgrabCommandLine(args, env);
    check(cmd.firstPassLines <= cmd.lines.size());
    switch (cmd.action) {
    case RomgrabAction::Dump:
        // Only a size the buffer can hold is ever dumped.
        check(cmd.settings.size >= 1 && cmd.settings.size <= kRomgrabMaxSize);
        check(cmd.exitStatus == 0);
        break;
    case RomgrabAction::Refuse:
        check(cmd.exitStatus != 0);
        break;
    case RomgrabAction::Exit:
        check(cmd.exitStatus == 0);
        break;
    }
    return 0;
}
