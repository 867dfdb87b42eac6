/*
 * Moves coefficient sets between plain arrays and the two orders in use; values are stored in
 * result order, and kCommandOrder[k] names the coefficient at command position k.
 */
#include "calib/Coefficients.h"

namespace calib {

Coefficients Coefficients::fromResultOrder(const double *v)
{
    Coefficients c;
    for (std::size_t i = 0; i < kCoefficientCount; ++i)
        c.values[i] = v[i];
    return c;
}

Coefficients Coefficients::fromCommandOrder(const double *v)
{
    Coefficients c;
    for (std::size_t k = 0; k < kCoefficientCount; ++k)
        c.values[kCommandOrder[k]] = v[k];
    return c;
}

// Reads through the table that fromCommandOrder writes through, so each undoes the other.
std::array<double, kCoefficientCount> Coefficients::commandOrder() const
{
    std::array<double, kCoefficientCount> out{};
    for (std::size_t k = 0; k < kCoefficientCount; ++k)
        out[k] = values[kCommandOrder[k]];
    return out;
}

} // namespace calib
