// romwrite: writes the parameter blocks of patched firmware images into the
// controller (master first, then slaves 5..8) and verifies each.
#include "padlink_ops/StopSignals.h"
#include "romwrite_core/RomWriter.h"

#include <string>
#include <vector>

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // A signal mid-write must not leave touch delivery off: the image in
    // hand is finished, delivery resumes, then the signal ends us.
    padstop::catchStopSignals();
    const int status = runRomwrite(parseRomwriteArgs(args));
    padstop::endByStopSignal();
    return status;
}
