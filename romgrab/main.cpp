// romgrab: dumps a region of the controller's firmware memory to a file.
#include "padlink.h"
#include "padlink_ops/StopSignals.h"
#include "romgrab_core/RomgrabArgs.h"
#include "romgrab_core/RomgrabDump.h"

#include <string>
#include <vector>

int main(int argc, char **argv)
{
    RomgrabEnvironment env;
    env.programPath = argc > 0 && argv[0] ? argv[0] : "";
    env.libraryPath = IO_GetLibraryPath();
    std::uint16_t version[4] = {};
    IO_GetLibraryVersion(version);
    env.libraryVersion = {version[0], version[1], version[2], version[3]};

    // Ctrl-C, a closed terminal or a kill mid-dump must not leave touch
    // delivery off: the dump stops, delivery resumes, then the signal ends us.
    padstop::catchStopSignals();
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const int status = runRomgrab(parseRomgrabCommandLine(args, env));
    padstop::endByStopSignal();
    return status;
}
