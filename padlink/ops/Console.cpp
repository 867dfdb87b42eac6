/*
 * Sends program output and debug lines to a replaceable sink, or to standard output and standard
 * error when none is set. Output is formatted completely first, so a sink gets one finished string
 * for each call.
 */
#include "Console.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace padconsole {
namespace {

Sink &outSink()
{
    static Sink sink;
    return sink;
}

Sink &debugSink()
{
    static Sink sink;
    return sink;
}

} // namespace

void out(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // The measuring pass uses up its argument list, so it works on a copy and leaves args for the
    // real pass.
    va_list copy;
    va_copy(copy, args);
    const int len = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (len > 0) {
        std::vector<char> buf(std::size_t(len) + 1);
        std::vsnprintf(buf.data(), buf.size(), format, args);
        text.assign(buf.data(), std::size_t(len));
    }
    va_end(args);
    if (outSink()) {
        outSink()(text);
    } else {
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    }
}

void debug(const std::string &line)
{
    if (debugSink()) {
        debugSink()(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

void setOutSink(Sink sink)
{
    // An empty sink brings standard output back.
    outSink() = std::move(sink);
}

void setDebugSink(Sink sink)
{
    debugSink() = std::move(sink);
}

} // namespace padconsole
