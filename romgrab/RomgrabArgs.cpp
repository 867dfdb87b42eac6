/*
 * Turns the command line into a RomgrabCommand: the settings, what to do, the exit status and the
 * text to show, which is collected and not printed here. The arguments are walked twice. firstPass
 * takes the verbose, strict, retry and delay options wherever they stand; the second walk takes
 * the file name and the other options in order and stops at the first help, version or refused
 * one. The readers accept a text only as a whole and leave the setting alone when it does not
 * parse.
 */
#include "romgrab_core/RomgrabArgs.h"

#include "identity.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>

namespace {

// Declared apart from its definition because GCC takes the attribute in this place only on a
// declaration. It makes the compiler check the arguments against `fmt`.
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
    // vsnprintf cuts the text at 511 characters and still ends it with a null. The dump's file
    // name, which may have any length, is therefore joined with + and not formatted here.
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

char lower(char c)
{
    // tolower is undefined for negative values other than EOF, which a plain char above 127 can
    // be; hence the cast.
    return char(std::tolower(static_cast<unsigned char>(c)));
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

enum class ValueRead { Empty, Ok, Bad };

// A decimal value: one to eight digits and nothing else, within 16 bits.
// Anything else says so and leaves the value as it was; an empty value
// keeps it without a word.
ValueRead readDecimal(const std::string &text, std::uint16_t &value, std::vector<std::string> &lines)
{
    if (text.empty())
        return ValueRead::Empty;
    unsigned long v = 0;
    // Eight digits keep `v` below 100,000,000, so the sum cannot overflow before it is compared
    // with 0xFFFF. "65536" passes this test and is refused by that one.
    const bool digitsOnly = text.size() <= 8 && std::all_of(text.begin(), text.end(), isDigit);
    if (digitsOnly)
        for (char c : text)
            v = v * 10 + unsigned(c - '0');
    if (!digitsOnly || v > 0xFFFF) {
        lines.push_back("Get decimal value failed!\n");
        return ValueRead::Bad;
    }
    value = std::uint16_t(v);
    return ValueRead::Ok;
}

// An address: optional 0x, then one to eight hex digits and nothing else.
bool readHex(const std::string &text, std::uint32_t &value)
{
    std::size_t i = 0;
    // The prefix counts only if something follows it: "0x" alone keeps its x as a digit and fails.
    if (text.size() > 2 && text[0] == '0' && lower(text[1]) == 'x')
        i = 2;
    const std::size_t digits = text.size() - i;
    if (digits == 0 || digits > 8)
        return false;
    std::uint32_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = lower(text[i]);
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        // Each digit moves the value up four bits: "0x1F" gives 1, then 16 + 15 = 31. With at most
        // eight digits nothing is shifted out of the 32 bits.
        v = (v << 4) | (isDigit(c) ? unsigned(c - '0') : unsigned(c - 'a' + 10));
    }
    value = v;
    return true;
}

// A size: optional sign, then digits and nothing else. Kept wide (and
// saturated) so an oversized size is refused rather than wrapped.
bool readSize(const std::string &text, long long &value)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Catches an empty text and a sign standing alone.
    if (i == text.size())
        return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            return false;
        // From 10^12 on, further digits are checked but no longer added, so `v` stays below 10^13
        // and cannot overflow. For such a size to be refused, kRomgrabMaxSize has to stay below
        // 10^12.
        if (v < 1000000000000LL)
            v = v * 10 + (text[i] - '0');
    }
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

// An option starts with '/' and holds no other '/': "/tmp/fw.bin" is a path.
bool isOption(const std::string &arg)
{
    return !arg.empty() && arg[0] == '/' && arg.find('/', 1) == std::string::npos;
}

// Must match the same options as firstPass. One handled only there would be reported as unknown in
// the second walk; one listed only here would be skipped without a word.
bool isFirstPassOption(const std::string &arg)
{
    return arg.size() >= 2 && (lower(arg[1]) == 'l' || arg == "/-strict" ||
                               (arg.size() >= 4 && arg[1] == '-' && lower(arg[2]) == 'r' && lower(arg[3]) == 'b') ||
                               arg.compare(0, 12, "/chmodedelay") == 0);
}

// A retry limit or delay that does not parse keeps its value: the dump
// still reads the chip asked for.
void firstPass(const std::string &arg, RomgrabSettings &s, std::vector<std::string> &lines)
{
    if (!isOption(arg) || arg.size() < 2)
        return;
    if (lower(arg[1]) == 'l') {
        int level = 0;
        int digits = 0;
        // Reads at most two digits and ignores the rest: "/l12" and "/l123" both give 12, and "/l"
        // alone gives 1.
        for (std::size_t i = 2; i < arg.size() && digits < 2 && isDigit(arg[i]); ++i, ++digits)
            level = level * 10 + (arg[i] - '0');
        s.verbose = std::uint16_t(digits ? level : 1);
        lines.push_back(format("Set verbose level = %d\n", int(s.verbose)));
    } else if (arg == "/-strict") {
        lines.push_back("Strict on!\n");
    } else if (arg.size() >= 4 && arg[1] == '-' && lower(arg[2]) == 'r' && lower(arg[3]) == 'b') {
        readDecimal(arg.substr(4), s.retryLimit, lines);
        // Shows the value in force, which is the earlier one if the text was empty or did not
        // parse.
        lines.push_back(format("/rb is on. set retry Block to %d.\n", int(s.retryLimit)));
    } else if (arg.compare(0, 12, "/chmodedelay") == 0) {
        readDecimal(arg.substr(12), s.switchDelay, lines);
        lines.push_back(format("/chmodedelay is on. set delay to %d.\n", int(s.switchDelay)));
    }
}

// Only records the refusal; the caller has to return right after it, or later arguments would
// still be worked on.
void refuse(RomgrabCommand &cmd, const std::string &arg, const char *wanted)
{
    cmd.errors.push_back("romgrab: " + arg + ": the value must be " + wanted + "; nothing dumped\n");
    for (const std::string &l : usageLines())
        cmd.lines.push_back(l);
    cmd.action = RomgrabAction::Refuse;
    cmd.exitStatus = -1;
}

constexpr int kFirstSlave = padproto::kFirstSlaveChipIndex;
// One of the kMaxChips chips is the master, which leaves kMaxChips - 1 slaves. With five chips
// that is four, the last three above the first.
constexpr int kLastSlave = padproto::kFirstSlaveChipIndex + padproto::kMaxChips - 2;

// Every refused /s says the same: which values it takes.
void refuseSlave(RomgrabCommand &cmd, const std::string &arg)
{
    refuse(cmd, arg, format("a slave index from %d to %d (the slave chips)", kFirstSlave, kLastSlave).c_str());
}

// The last part of a path, without its '/'.
std::string fileNameOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string romgrabVersionLine(const std::string &path, const std::array<std::uint16_t, 4> &version)
{
    const std::size_t slash = path.rfind('/');
    // The slash stays in the name: "/usr/bin/romgrab" is shown as "/romgrab". fileNameOf, used for
    // the library, drops it.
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
    // Taken before the warning is added, so it marks where the first pass's lines end in `lines`.
    cmd.firstPassLines = lines.size();

    lines.push_back("WARNING! The bin file generated from romgrab should NOT use as RomWrite input file directly. "
                    "It maybe cause Calibrate problem.\n\n");
    lines.push_back(romgrabVersionLine(env.programPath, kRomgrabVersion));
    lines.push_back("\n");

    // The library by its file name: a leading '/' would read as a path.
    auto showVersion = [&] {
        lines.push_back(romgrabVersionLine(env.libraryPath.empty() ? "libpadlink.so" : fileNameOf(env.libraryPath),
                                           env.libraryVersion));
        cmd.action = RomgrabAction::Exit;
    };
    auto showUsage = [&] {
        for (const std::string &l : usageLines())
            lines.push_back(l);
        cmd.action = RomgrabAction::Exit;
    };

    for (const std::string &arg : args) {
        if (!arg.empty() && arg[0] == '-') {
            // Never a file name: a mistyped option must not become one.
            if (arg == "--help" || arg == "-h") {
                showUsage();
            } else if (arg == "--version") {
                showVersion();
            } else {
                cmd.errors.push_back("romgrab: unknown option " + arg + "\n");
                for (const std::string &l : usageLines())
                    lines.push_back(l);
                cmd.action = RomgrabAction::Refuse;
                cmd.exitStatus = -1;
            }
            return cmd;
        }
        if (!isOption(arg)) {
            // A later file name replaces an earlier one.
            s.fileName = arg;
            lines.push_back("Set dump filename: " + arg + "\n"); // any length
            continue;
        }
        if (isFirstPassOption(arg))
            continue;
        const std::string value = arg.size() >= 2 ? arg.substr(2) : std::string();
        // The letter picks the option and the value starts right after it: "/s3" gives 's' and
        // "3". A lone "/" has no letter and ends up as unknown.
        switch (arg.size() >= 2 ? lower(arg[1]) : '\0') {
        case 'v':
            showVersion();
            return cmd;
        case 's':
            // A slave that is not given, or not one of the slave chips, would
            // dump the master (or nothing) into a slave's file.
            switch (readDecimal(value, s.slave, lines)) {
            case ValueRead::Empty:
                // readDecimal says nothing about an empty value, so the line is added here; for a
                // bad value it has already added it.
                lines.push_back("Get decimal value failed!\n");
                refuseSlave(cmd, arg);
                return cmd;
            case ValueRead::Bad:
                refuseSlave(cmd, arg);
                return cmd;
            case ValueRead::Ok:
                if (s.slave < kFirstSlave || s.slave > kLastSlave) {
                    refuseSlave(cmd, arg);
                    return cmd;
                }
                break;
            }
            lines.push_back(format("Set slave index = %d\n", int(s.slave)));
            break;
        case 'a':
            if (!readHex(value, s.address)) {
                lines.push_back("Get hexadecimal value failed!\n");
                refuse(cmd, arg, "one to eight hexadecimal digits");
                return cmd;
            }
            lines.push_back(format("Set dump address = 0x%08x\n", unsigned(s.address)));
            break;
        case 'z':
            if (!readSize(value, s.size)) {
                lines.push_back("Get decimal value failed!\n");
                refuse(cmd, arg, "a decimal number");
                return cmd;
            }
            lines.push_back(format("Set dump size = %lld\n", s.size));
            break;
        case 'h':
            showUsage();
            return cmd;
        default:
            // An unknown slash option is noted and the walk goes on, whereas an unknown option
            // with a dash refuses the whole command.
            cmd.errors.push_back("romgrab: unknown option " + arg + " ignored\n");
            break;
        }
    }

    // Checked after the walk, so only the last /z counts and a size left at its default is checked
    // too. readSize lets "/z-5" through as -5, and it is refused here.
    if (s.size < 1 || s.size > kRomgrabMaxSize) {
        lines.push_back(format("Dump size %lld is out of range: give 1 to %lld bytes.\n", s.size, kRomgrabMaxSize));
        cmd.action = RomgrabAction::Refuse;
        cmd.exitStatus = -1;
    }
    return cmd;
}
