/*
 * Renders the coefficients as text, on one line for the result file or as named lines for the
 * console. Both forms walk the array from coefficientsOf, so its order is the output order.
 */
#include "coordfit/ResultText.h"

#include <cstdio>

namespace solver {

namespace {

void appendf(std::string &s, const char *fmt, double v)
{
    char buf[512];
    const int n = std::snprintf(buf, sizeof buf, fmt, v);
    if (n < 0)
        return;
    if (static_cast<std::size_t>(n) < sizeof buf) {
        s.append(buf, static_cast<std::size_t>(n));
        return;
    }
    // %.9f of a very large value outgrows the buffer.
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(&big[0], big.size(), fmt, v);
    big.resize(static_cast<std::size_t>(n));
    s += big;
}

} // namespace

std::string formatResult(const s_OutputData &o)
{
    const calib::Coefficients c = coefficientsOf(o);
    std::string s;
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (i)
            s += ' ';
        appendf(s, "%.15g", c[i]);
    }
    return s;
}

std::string formatCoefficientLines(const s_OutputData &o)
{
    const calib::Coefficients c = coefficientsOf(o);
    std::string s;
    // The name becomes part of the format string, so a coefficient name must not contain '%'. The
    // joined string lives until appendf returns.
    for (std::size_t i = 0; i < c.size(); ++i)
        appendf(s, (std::string(calib::kCoefficientNames[i]) + " =\t%.9f\n").c_str(), c[i]);
    return s;
}

} // namespace solver
