#include "RomgrabArgs.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>

namespace {

std::string format(const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

std::string format(const char *fmt, ...)
{
    char buf[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

char lower(char c)
{
    return char(std::tolower(static_cast<unsigned char>(c)));
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// A decimal value of at most eight characters, all digits. Anything else
// keeps the previous value; a non-digit also says so.
void readDecimal(const std::string &text, std::uint16_t &value, std::vector<std::string> &lines)
{
    const std::string digits = text.substr(0, 8);
    if (digits.empty())
        return;
    unsigned long v = 0;
    for (char c : digits) {
        if (!isDigit(c)) {
            lines.push_back("Get decimal value failed!\n");
            return;
        }
        v = v * 10 + unsigned(c - '0');
    }
    value = std::uint16_t(v); // stored in 16 bits: larger numbers wrap
}

// "%x": optional white space, sign and 0x, then hex digits. No digits: no
// conversion.
bool scanHex(const std::string &text, std::uint32_t &value)
{
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i + 2 < text.size() && text[i] == '0' && lower(text[i + 1]) == 'x' &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2])))
        i += 2;
    std::uint64_t v = 0;
    bool any = false;
    bool overflow = false;
    for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
        const char c = lower(text[i]);
        const unsigned digit = isDigit(c) ? unsigned(c - '0') : unsigned(c - 'a' + 10);
        if (v > (UINT64_MAX >> 4))
            overflow = true;
        v = (v << 4) | digit;
        any = true;
    }
    if (!any)
        return false;
    if (overflow)
        v = UINT64_MAX;
    if (negative)
        v = ~v + 1;
    value = std::uint32_t(v);
    return true;
}

// "%d": optional white space and sign, then digits. Kept wide (and
// saturated) so an oversized size is refused rather than wrapped.
bool scanDecimal(const std::string &text, long long &value)
{
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long v = 0;
    bool any = false;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        if (v < 1000000000000LL)
            v = v * 10 + (text[i] - '0');
        any = true;
    }
    if (!any)
        return false;
    value = negative ? -v : v;
    return true;
}

std::vector<std::string> usageLines()
{
    return {"\nUsage: romgrab [filename] [/s<SLAVE_ID>] [/a<address>] [/z<size>] [/lNN] [/v] [/h]\n",
            "  filename: firmware filename. Default: dump.bin\n",
            "  /s<SLAVE_ID>: set slave index\n",
            "  /a<address>:  set dump address\n",
            "  /z<size>: set dump size\n",
            "  /lNN:  set verbose level represented in 2-digit number, ex:/l2. Default: 1\n",
            "  /v:    show version\n",
            "  /h:    show tips of all available options\n"};
}

void firstPass(const std::string &arg, RomgrabSettings &s, std::vector<std::string> &lines)
{
    if (arg.size() < 2 || arg[0] != '/')
        return;
    if (lower(arg[1]) == 'l') {
        int level = 0;
        int digits = 0;
        for (std::size_t i = 2; i < arg.size() && digits < 2 && isDigit(arg[i]); ++i, ++digits)
            level = level * 10 + (arg[i] - '0');
        s.verbose = std::uint16_t(digits ? level : 1);
        lines.push_back(format("Set verbose level = %d\n", int(s.verbose)));
    } else if (arg == "/-strict") {
        lines.push_back("Strict on!\n");
    } else if (arg.size() >= 4 && arg[1] == '-' && lower(arg[2]) == 'r' && lower(arg[3]) == 'b') {
        readDecimal(arg.substr(4), s.retryLimit, lines);
        lines.push_back(format("/rb is on. set retry Block to %d.\n", int(s.retryLimit)));
    } else if (arg.compare(0, 12, "/chmodedelay") == 0) {
        readDecimal(arg.substr(12), s.switchDelay, lines);
        lines.push_back(format("/chmodedelay is on. set delay to %d.\n", int(s.switchDelay)));
    }
}

} // namespace

std::string romgrabVersionLine(const std::string &path, const std::array<std::uint16_t, 4> &version)
{
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash);
    return format("%s Version : %d.%d.%d.%d\n", name.c_str(), int(version[0]), int(version[1]), int(version[2]),
                  int(version[3]));
}

RomgrabCommand parseRomgrabCommandLine(const std::vector<std::string> &args, const RomgrabEnvironment &env)
{
    RomgrabCommand cmd;
    RomgrabSettings &s = cmd.settings;
    std::vector<std::string> &lines = cmd.lines;

    for (const std::string &arg : args)
        firstPass(arg, s, lines);
    cmd.firstPassLines = lines.size();

    lines.push_back("WARNING! The bin file generated from romgrab should NOT use as RomWrite input file directly. "
                    "It maybe cause Calibrate problem.\n\n");
    lines.push_back(romgrabVersionLine(env.programPath, kRomgrabVersion));
    lines.push_back("\n");

    for (const std::string &arg : args) {
        if (arg.empty() || arg[0] != '/') {
            s.fileName = arg;
            lines.push_back("Set dump filename: " + arg + "\n"); // any length
            continue;
        }
        if (arg.size() < 2)
            continue;
        const std::string value = arg.substr(2);
        switch (lower(arg[1])) {
        case 'v':
            lines.push_back(romgrabVersionLine(env.libraryPath.empty() ? "libpadlink.so" : env.libraryPath,
                                               env.libraryVersion));
            cmd.action = RomgrabAction::Exit;
            return cmd;
        case 's':
            readDecimal(value, s.slave, lines);
            lines.push_back(format("Set slave index = %d\n", int(s.slave)));
            break;
        case 'a':
            scanHex(value, s.address);
            lines.push_back(format("Set dump address = 0x%08x\n", unsigned(s.address)));
            break;
        case 'z':
            scanDecimal(value, s.size);
            lines.push_back(format("Set dump size = %lld\n", s.size));
            break;
        case 'h':
            for (const std::string &l : usageLines())
                lines.push_back(l);
            cmd.action = RomgrabAction::Exit;
            return cmd;
        default:
            break;
        }
    }

    if (s.size < 1 || s.size > kRomgrabMaxSize) {
        lines.push_back(format("Dump size %lld is out of range: give 1 to %lld bytes.\n", s.size, kRomgrabMaxSize));
        cmd.action = RomgrabAction::Refuse;
        cmd.exitStatus = -1;
    }
    return cmd;
}
