/*
 * Turns the serve command's arguments into a ServeOptions value or an error text.
 * parseServeOptions() walks the arguments as option and value pairs, and the small parsers check
 * each number strictly: the whole text has to be consumed and the result has to lie in range. On
 * failure the parsers return false and leave their outputs as they were, so callers can keep
 * defaults in them.
 */
#include "padsim_core/ServeOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace padsim {

bool parseUnsigned(const std::string &text, std::uint64_t max, std::uint64_t &value)
{
    // strtoull would skip a leading space and accept a sign, turning "-1" into a huge positive
    // number, so these are refused first.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ')
        return false;
    // Hex needs a digit after the prefix. "0x10" is 16, while "010" is read in base 10 as 10, not
    // as octal.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // strtoull sets errno on overflow but does not clear it on success, so an old error would look
    // like a new one.
    errno = 0;
    char *end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || v > max)
        return false;
    value = v;
    return true;
}

bool parseDouble(const std::string &text, double &value)
{
    if (text.empty() || text[0] == ' ')
        return false;
    errno = 0;
    char *end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod accepts "inf" and "nan", so a finite result has to be checked separately.
    if (errno != 0 || end == text.c_str() || *end != '\0' || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool parseScreen(const std::string &text, int &w, int &h)
{
    // Splits at the first x: "1920x1080" gives 1920 and 1080. A height may be hex, as in
    // "1920x0x438", but a hex width is cut after its 0 and refused.
    const auto x = text.find_first_of("xX");
    if (x == std::string::npos)
        return false;
    std::uint64_t a = 0, b = 0;
    if (!parseUnsigned(text.substr(0, x), 100000, a) || !parseUnsigned(text.substr(x + 1), 100000, b) ||
        a == 0 || b == 0)
        return false;
    // The limit of 100000 makes both conversions to int lossless. They are written only once both
    // sides are valid.
    w = int(a);
    h = int(b);
    return true;
}

const char *serveUsage()
{
    return "usage: padsim serve --socket PATH --state DIR [--type 1|2|3] [--image FILE]\n"
           "                    [--screen WxH] [--latency-us N] [--reset-delay-ms N]\n"
           "                    [--busy-ms N] [--unit N] [--block N]\n"
           "       padsim ctl --socket PATH COMMAND [ARGS...]   (padsim ctl --socket PATH help)\n";
}

std::optional<ServeOptions> parseServeOptions(const std::vector<std::string> &args, std::string &error)
{
    ServeOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // Options take exactly one value, so a last argument without a partner is an error,
        // whatever it is.
        if (i + 1 >= args.size()) {
            error = "missing value for " + a;
            if (a.rfind("--", 0) != 0)
                error = "unexpected argument " + a;
            return std::nullopt;
        }
        // Steps over the value, which is taken as it stands even if it begins with "--". When an
        // option is repeated, the later value wins.
        const std::string &v = args[++i];
        std::uint64_t n = 0;
        if (a == "--socket") {
            o.socketPath = v;
        } else if (a == "--state") {
            o.stateDir = v;
        } else if (a == "--image") {
            o.image = v;
        } else if (a == "--type") {
            // parseUnsigned() checks only the upper bound, so zero is refused here.
            if (!parseUnsigned(v, 3, n) || n == 0) {
                error = "--type must be 1, 2 or 3";
                return std::nullopt;
            }
            o.type = int(n);
        } else if (a == "--screen") {
            if (!parseScreen(v, o.screenW, o.screenH)) {
                error = "--screen must be WxH, for example 1920x1080";
                return std::nullopt;
            }
        } else if (a == "--latency-us") {
            if (!parseUnsigned(v, 10000000, n)) {
                error = "--latency-us must be 0..10000000";
                return std::nullopt;
            }
            o.latencyUs = std::uint32_t(n);
        } else if (a == "--reset-delay-ms") {
            if (!parseUnsigned(v, 600000, n)) {
                error = "--reset-delay-ms must be 0..600000";
                return std::nullopt;
            }
            o.resetDelayMs = std::uint32_t(n);
        } else if (a == "--busy-ms") {
            if (!parseUnsigned(v, 600000, n)) {
                error = "--busy-ms must be 0..600000";
                return std::nullopt;
            }
            o.busyMs = std::uint32_t(n);
        } else if (a == "--unit") {
            if (!parseUnsigned(v, 65536, n) || n == 0) {
                error = "--unit must be 1..65536";
                return std::nullopt;
            }
            o.unitSize = std::uint32_t(n);
        } else if (a == "--block") {
            if (!parseUnsigned(v, 57, n) || n == 0) {
                error = "--block must be 1..57";
                return std::nullopt;
            }
            o.blockSize = std::uint32_t(n);
        } else {
            error = "unknown option " + a;
            return std::nullopt;
        }
    }
    // Checked after the loop because the options may come in any order. An empty value counts as
    // missing.
    if (o.socketPath.empty() || o.stateDir.empty()) {
        error = "--socket and --state are required";
        return std::nullopt;
    }
    // Room for the control socket's ".ctl" and the ".new" staging name.
    if (o.socketPath.size() + 4 >= 108) {
        error = "socket path too long (at most 103 characters)";
        return std::nullopt;
    }
    return o;
}

} // namespace padsim
