// One run of the solver: read the exchange files, fit the perspective model,
// report on the console and produce the result file's text.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace solver {

// More pairs than any calibration collects; bounds memory whatever the
// point files hold.
constexpr std::size_t kMaxPairs = 100000;

struct ExchangeInput {
    std::vector<double> targetX, targetY, touchX, touchY;
    bool screenDefFound = false;
    std::vector<double> screenDef;   // up to eight values
    bool tooManyPairs = false;       // trainTargetX.txt holds more than kMaxPairs
};

struct SolveOutcome {
    std::string console;        // everything for standard output
    bool pause = false;         // "no data!!": let a user at a console read it
    bool writeResult = false;   // a fit succeeded and result.txt is to be replaced
    std::string resultText;
};

// Reads the five input files under dir ("" for the working directory, else
// ending in '/').
ExchangeInput readExchangeFiles(const std::string &dir);

// The whole decision: no file access, no waiting.
SolveOutcome solveExchange(const ExchangeInput &input);

// Reads, solves, prints to out, waits through pause() on "no data!!", and
// replaces dir + "output/result.txt" on success. Write failures go to err.
void run(const std::string &dir, std::FILE *out, std::FILE *err, const std::function<void()> &pause);

} // namespace solver
