// Where the controller routines print.
//
// The routines report by printed lines (standard output) and debug lines
// (standard error by default). Both go through replaceable sinks so a test
// can read exactly what was printed and a windowed caller can route the
// debug lines to its own log.
#pragma once

#include <functional>
#include <string>

namespace padconsole {

using Sink = std::function<void(const std::string &text)>;

// printf-style text to the output sink; nothing is added.
void out(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// printf-style text to the error sink (standard error); nothing is added.
void err(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// One debug line (the sink adds the line end if it needs one).
void debug(const std::string &line);

// An empty sink restores the default (stdout / stderr).
void setOutSink(Sink sink);
void setDebugSink(Sink sink);
void setErrSink(Sink sink);

// The line to print after "no controller found": what to check, for a real
// controller or for the emulator PADLINK_EMULATOR names.
std::string controllerNotFoundHint();

} // namespace padconsole
