/*
 * Reads numbers from the exchange files and renders fitted coefficients as text. File and string
 * input both end in one stream parser, which takes a cap on how many values to collect. The output
 * side appends one formatted number at a time to a growing string. Calls share no mutable state.
 */
#include "ExchangeFiles.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace exchange {

const char *const kTargetX = "pattern/trainTargetX.txt";
const char *const kTargetY = "pattern/trainTargetY.txt";
const char *const kTouchX = "pattern/trainTouchX.txt";
const char *const kTouchY = "pattern/trainTouchY.txt";
const char *const kScreenDef = "pattern/OSscreen_DEF.txt";
const char *const kResult = "output/result.txt";

// Stops at maxCount values, at the end of input or at the first word that is not a number, and
// returns what came before it: "1 2 x 3" gives 1 and 2.
std::vector<double> parseNumbers(std::istream &in, std::size_t maxCount)
{
    std::vector<double> values;
    double v = 0.0;
    while (values.size() < maxCount && in >> v)
        values.push_back(v);
    return values;
}

std::vector<double> parseNumbers(const std::string &text, std::size_t maxCount)
{
    std::istringstream in(text);
    return parseNumbers(in, maxCount);
}

NumberFile readNumberFile(const std::string &path, std::size_t maxCount)
{
    NumberFile f;
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open())
        return f;
    // Set before parsing, so a file that opens but holds no number still counts as opened.
    f.opened = true;
    f.values = parseNumbers(in, maxCount);
    return f;
}

namespace {

void appendf(std::string &s, const char *fmt, double v)
{
    char buf[512];
    const int n = std::snprintf(buf, sizeof buf, fmt, v);
    if (n < 0)
        return;
    // snprintf returns the full length without the terminator, so 511 still fits and 512 is
    // already cut off.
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
    const double v[8] = {o.Ax, o.Bx, o.Dx, o.Ay, o.By, o.Dy, o.R1, o.R2};
    std::string s;
    for (int i = 0; i < 8; ++i) {
        if (i)
            s += ' ';
        appendf(s, "%.15g", v[i]);
    }
    return s;
}

std::string formatCoefficientLines(const s_OutputData &o)
{
    std::string s;
    appendf(s, "Ax =\t%.9f\n", o.Ax);
    appendf(s, "Bx =\t%.9f\n", o.Bx);
    appendf(s, "Dx =\t%.9f\n", o.Dx);
    appendf(s, "Ay =\t%.9f\n", o.Ay);
    appendf(s, "By =\t%.9f\n", o.By);
    appendf(s, "Dy =\t%.9f\n", o.Dy);
    appendf(s, "R1 =\t%.9f\n", o.R1);
    appendf(s, "R2 =\t%.9f\n", o.R2);
    return s;
}

} // namespace exchange
