// The system tick: milliseconds of a monotonic clock, wrapped to 32 bits.
#pragma once

#include <cstdint>

namespace touchtune {

std::uint32_t tickCount();

} // namespace touchtune
