// calsolve: fits the calibration coefficients from the exchange files in the
// working directory and writes output/result.txt. Always exits with 0, as
// the calibration tool expects.
#include "SolverRun.h"

#include <cstdio>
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

int main()
{
    try {
        solver::run("", stdout, stderr, pauseForUser);
    } catch (const std::bad_alloc &) {
        std::fputs("out of memory\nfail!\n", stdout);
    }
    return 0;
}
