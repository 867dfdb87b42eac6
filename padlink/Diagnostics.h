// Diagnostic lines on stderr, shown when the verbosity is at least the
// line's level.
#pragma once

namespace padlink {

void setVerbosity(int level);
int verbosity();
void diag(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

} // namespace padlink
