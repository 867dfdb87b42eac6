// Faults the emulated controller can be told to show, switched at run time.
#pragma once

#include <cstdint>

namespace padsim {

struct Faults
{
    // Counted faults hit the next N requests of their kind, then expire.
    std::uint32_t readFail = 0;   // reads answer kIoError
    std::uint32_t shortRead = 0;  // reads deliver fewer bytes, not a multiple of 4
    std::uint32_t zeroRead = 0;   // reads succeed with no bytes
    std::uint32_t infoRefuse = 0; // ROM-write info answers kRefused
    // Block index that fails in the next ROM write (-1: none); one-shot.
    std::int32_t blockFail = -1;
    bool neverReady = false;      // wait-ready stays busy
    bool caliReject = false;      // the calibration command is not acknowledged
    bool unitZero = false;        // identify reports a unit size of 0
    bool blockZero = false;       // identify reports a block size of 0
    bool resetMute = false;       // a reset is taken but its answer is lost
};

} // namespace padsim
