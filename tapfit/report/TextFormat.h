// printf-style appending for the report's lines. Standard library only.
#pragma once

#include <string>

namespace calreport {

// Appends at most 255 characters formatted as by printf.
void appendf(std::string &s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// v formatted by fmt, "n/a" when v is not finite.
std::string number(double v, const char *fmt);

} // namespace calreport
