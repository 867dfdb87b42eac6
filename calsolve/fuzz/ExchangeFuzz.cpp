// Fuzz target for the exchange-file reader and the solve step behind it.
// The input is split at '|' into the contents of trainTargetX, trainTargetY,
// trainTouchX, trainTouchY and OSscreen_DEF; a missing part is a missing file.
#include "calib/ExchangeFiles.h"
#include "coordfit/SolverRun.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (parts.size() < 5) {
        const std::size_t bar = text.find('|', start);
        if (bar == std::string::npos) {
            parts.push_back(text.substr(start));
            break;
        }
        parts.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }

    solver::ExchangeInput in;
    in.targetX = calib::exchange::parseNumbers(parts[0], solver::kMaxPairs + 1);
    if (in.targetX.size() > solver::kMaxPairs) {
        in.tooManyPairs = true;
        in.targetX.resize(solver::kMaxPairs);
    }
    const std::size_t n = in.targetX.size();
    if (parts.size() > 1) in.targetY = calib::exchange::parseNumbers(parts[1], n);
    if (parts.size() > 2) in.touchX = calib::exchange::parseNumbers(parts[2], n);
    if (parts.size() > 3) in.touchY = calib::exchange::parseNumbers(parts[3], n);
    if (parts.size() > 4) {
        in.screenDefFound = true;
        in.screenDef = calib::exchange::parseNumbers(parts[4], calib::exchange::kScreenDefSlots);
    }
    const solver::SolveOutcome out = solver::solveExchange(in);
    // A written result always holds exactly eight numbers.
    if (out.writeResult && calib::exchange::parseNumbers(out.resultText, 100).size() != 8)
        __builtin_trap();
    return 0;
}
