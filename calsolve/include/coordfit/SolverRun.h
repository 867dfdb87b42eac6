// One run of the solver: read the exchange files, fit the perspective model,
// report on the console and produce the result file's text.
#pragma once

#include "calib/ExchangeFiles.h"

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace solver {

using calib::exchange::kMaxPairs;

struct ExchangeInput {
    std::vector<double> targetX, targetY, touchX, touchY;
    bool screenDefFound = false;
    std::vector<double> screenDef;   // up to eight values
    bool tooManyPairs = false;       // trainTargetX.txt holds more than kMaxPairs
    std::string targetXError;        // why trainTargetX.txt gave no value (a line), when known
    std::string screenDefError;      // why OSscreen_DEF.txt could not be read
    // The first point file that could not be read or holds a word among its
    // numbers, as a line saying so (empty when all are fine).
    std::string pointFileProblem;
};

struct SolveOutcome {
    // Everything for standard output; after a fit, up to the empty line
    // that comes before "succes!" (which waits for the result file).
    std::string console;
    bool pause = false;         // "no data!!": let a user at a console read it
    bool writeResult = false;   // a fit succeeded and result.txt is to be replaced
    std::string resultText;
};

// How a set of points spreads: on one point, on one line, or over an area.
enum class PointSpread { Area, OnePoint, OneLine };
PointSpread pointSpread(const std::vector<double> &x, const std::vector<double> &y, std::size_t n);

// Reads the five input files under dir ("" for the working directory, else
// ending in '/').
ExchangeInput readExchangeFiles(const std::string &dir);

// The whole decision: no file access, no waiting.
SolveOutcome solveExchange(const ExchangeInput &input);

// Reads, solves, prints to out, waits through pause() on "no data!!", and
// replaces dir + "output/result.txt" after a fit; "succes!" only once the
// file is in place, otherwise why not and "fail!". err is not used.
void run(const std::string &dir, std::FILE *out, std::FILE *err, const std::function<void()> &pause);

} // namespace solver
