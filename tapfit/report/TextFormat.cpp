/*
 * Formats through a fixed stack buffer, which bounds what one call can append.
 */
#include "TextFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace calreport {

void appendf(std::string &s, const char *fmt, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // vsnprintf returns the full length even when it cut the text: 300 appends the 255 characters
    // held. A negative result appends nothing.
    if (n > 0)
        s.append(buf, std::min<std::size_t>(std::size_t(n), sizeof buf - 1));
}

std::string number(double v, const char *fmt)
{
    if (!std::isfinite(v))
        return "n/a";
    std::string s;
    appendf(s, fmt, v);
    return s;
}

} // namespace calreport
