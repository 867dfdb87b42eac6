// Command line of `padsim serve`, parsed without side effects.
#pragma once

#include "requests.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace padsim {

struct ServeOptions
{
    std::string socketPath;
    std::string stateDir;
    int type = 1;
    std::string image;
    int screenW = 1920, screenH = 1080;
    std::uint32_t latencyUs = 0;
    std::uint32_t resetDelayMs = 300;
    std::uint32_t busyMs = 20;
    std::uint32_t unitSize = padproto::kDefaultWriteUnit;
    std::uint32_t blockSize = padproto::kDefaultWriteBlock;
};

// Arguments after "serve". Nothing on error, with `error` saying why.
std::optional<ServeOptions> parseServeOptions(const std::vector<std::string> &args, std::string &error);

// Strict unsigned decimal (or 0x-prefixed hexadecimal) in [0, max].
bool parseUnsigned(const std::string &text, std::uint64_t max, std::uint64_t &value);
// A finite decimal number.
bool parseDouble(const std::string &text, double &value);
// "WxH", both 1..100000.
bool parseScreen(const std::string &text, int &w, int &h);

const char *serveUsage();

} // namespace padsim
