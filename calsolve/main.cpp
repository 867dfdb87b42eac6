// calsolve: fits the calibration coefficients from the exchange files in the
// working directory and writes output/result.txt. Always exits with 0, as
// the calibration tool expects. Other arguments are ignored; --help and
// --version alone answer and touch no file.
#include "PadVersion.h"
#include "coordfit/SolverRun.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <unistd.h>

namespace {

// The console's pause: only a person at a terminal can answer it; a solver
// started by another program must never block.
void pauseForUser()
{
    if (!isatty(STDIN_FILENO))
        return;
    std::fputs("Press Enter to continue . . . ", stdout);
    std::fflush(stdout);
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') {
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("calsolve %s\n", PAD_VERSION_STRING);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs("Usage: calsolve\n"
                   "  Fits the eight calibration coefficients from pattern/trainTargetX.txt,\n"
                   "  trainTargetY.txt, trainTouchX.txt, trainTouchY.txt and OSscreen_DEF.txt in\n"
                   "  the working directory and writes them to output/result.txt.\n"
                   "  --help, --version: show this text or the version\n",
                   stdout);
        return 0;
    }
    try {
        solver::run("", stdout, stderr, pauseForUser);
    } catch (const std::bad_alloc &) {
        std::fputs("out of memory\nfail!\n", stdout);
    }
    return 0;
}
