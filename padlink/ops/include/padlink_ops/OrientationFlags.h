// The three orientation flags (axis swap, X inversion, Y inversion) as they
// lie in the parameter block, and putting them back into the controller.
#pragma once

#include "fwimage/ImageLayout.h"

#include <cstdint>

namespace orientation {

// Positions inside the parameter block: swap, invx, invy.
constexpr std::uint32_t kSwapAt = fwimage::kSwapFlag - fwimage::kParamBlock;
constexpr std::uint32_t kInvxAt = fwimage::kInvertXFlag - fwimage::kParamBlock;
constexpr std::uint32_t kInvyAt = fwimage::kInvertYFlag - fwimage::kParamBlock;
constexpr std::uint32_t kFlagAt[3] = {kSwapAt, kInvxAt, kInvyAt};

} // namespace orientation

// Puts the three orientation flags (swap, invx, invy) back into the
// parameter block: read, patch, write, reset, and wait until the controller
// answers again. False when any step failed or it did not come back;
// nothing is written from a block that could not be read, nor when the
// block holds these flags already.
bool restoreOrientationFlags(const std::uint8_t flags[3]);
