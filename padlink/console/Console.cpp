/*
 * Formats text and hands it to a replaceable destination. out and err build the whole string with
 * vformat and pass it to emit, which calls the sink if one is set and otherwise writes to the
 * stream. debug takes finished text and picks its destination itself. The setters assign through
 * the references the sink functions return, so a change applies from the next call on.
 */
#include "padlink_console/Console.h"

#include "identity.h"

#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <vector>

namespace padconsole {
namespace {

Sink &outSink()
{
    // Built on first use, so it is ready even for a call from another file's static initialiser.
    static Sink sink;
    return sink;
}

Sink &errSink()
{
    static Sink sink;
    return sink;
}

std::string vformat(const char *format, va_list args)
{
    // The measuring pass uses up a va_list, so it gets a copy and args stays fresh for the second
    // pass. For "%d" with 42, len is 2 and the buffer 3 bytes, leaving room for the closing zero.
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
    return text;
}

void emit(const Sink &sink, std::FILE *stream, const std::string &text)
{
    if (sink) {
        sink(text);
    } else {
        std::fputs(text.c_str(), stream);
        // Without this, output to a pipe or file could sit in the stream's buffer.
        std::fflush(stream);
    }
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
    const std::string text = vformat(format, args);
    va_end(args);
    emit(outSink(), stdout, text);
}

void err(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = vformat(format, args);
    va_end(args);
    emit(errSink(), stderr, text);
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
    outSink() = std::move(sink);
}

void setDebugSink(Sink sink)
{
    debugSink() = std::move(sink);
}

void setErrSink(Sink sink)
{
    errSink() = std::move(sink);
}

std::string controllerNotFoundHint()
{
    const char *socket = std::getenv(padproto::kEmulatorVariable);
    // A variable set to an empty string counts as unset and gives the advice for a real
    // controller.
    if (socket && *socket)
        return std::string("No emulator answers at ") + socket + " (" + padproto::kEmulatorVariable
               + "): start padsim serve there, or unset " + padproto::kEmulatorVariable
               + " to use a real controller.\n";
    return std::string("Check the controller's USB cable, and that the udev rule (70-padsuite.rules) or your group "
                       "gives you read and write access to its /dev/hidraw* node; to use the emulator, set ")
           + padproto::kEmulatorVariable + " to its socket.\n";
}

} // namespace padconsole
