// romgrab's command line, read without touching the controller: the
// settings, every line the two argument passes print, and what to do next.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// romgrab's own version: the suite's (PAD_VERSION_* from the build).
constexpr std::array<std::uint16_t, 4> kRomgrabVersion = {PAD_VERSION_MAJOR, PAD_VERSION_MINOR, PAD_VERSION_PATCH,
                                                         PAD_VERSION_TWEAK};
// The largest dump; the buffer follows the requested size.
constexpr long long kRomgrabMaxSize = 16LL * 1024 * 1024;
constexpr std::uint16_t kNoSlave = 0xFFFF;

struct RomgrabSettings
{
    std::string fileName = "dump.bin";
    std::uint32_t address = 0xA0000000u;
    long long size = 65536;
    std::uint16_t slave = kNoSlave;
    std::uint16_t verbose = 0;
    std::uint16_t retryLimit = 3;
    std::uint16_t switchDelay = 0; // 0: none
};

// What the version lines name.
struct RomgrabEnvironment
{
    std::string programPath;   // argv[0] as given
    std::string libraryPath;   // the controller library as the system found it
    std::array<std::uint16_t, 4> libraryVersion{};
};

enum class RomgrabAction {
    Dump,  // open the controller and dump
    Exit,  // /v or /h: done, status 0
    Refuse // bad settings or a value that does not parse: status -1 without opening the controller
};

struct RomgrabCommand
{
    RomgrabSettings settings;
    // Printed in order; the first `firstPassLines` come from the first pass,
    // before the library's verbosity is set.
    std::vector<std::string> lines;
    std::size_t firstPassLines = 0;
    // For standard error, after the lines: the options that were not
    // understood, each named.
    std::vector<std::string> errors;
    RomgrabAction action = RomgrabAction::Dump;
    int exitStatus = 0;
};

// `args` are the arguments after the program path. An argument starting with
// '/' and holding no other '/' is an option; one starting with '-' is never a
// file name (--help, -h and --version are understood); any other is the
// output file's path, absolute ones included.
RomgrabCommand parseRomgrabCommandLine(const std::vector<std::string> &args, const RomgrabEnvironment &env);

// "%s Version : %d.%d.%d.%d\n" for a path, named from its last '/' on.
std::string romgrabVersionLine(const std::string &path, const std::array<std::uint16_t, 4> &version);
