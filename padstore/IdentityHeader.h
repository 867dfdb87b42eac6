// The lines a backup and a calibration record both open with: when it was
// taken and from which controller ("time", "type", "chips", "firmware").
#pragma once

#include "ControllerIdentity.h"

#include <string>

namespace padstore {

// One word of printable characters (a firmware text, a backup's maker).
bool isToken(const std::string &s);

// True when the identity can be written and read back: a type, a chip
// count and a firmware text of one word.
bool isCompleteIdentity(const ControllerIdentity &id);

// "time <t>\ntype <n>\nchips <n>\nfirmware <f>\n"
std::string formatIdentityHeader(const std::string &time, const ControllerIdentity &id);

enum class HeaderField {
    Other,  // not one of the header's keys
    Valid,  // read into time / id
    Invalid // a header key with a value it cannot have
};

// Reads one line's key and value (exactly one word: no blanks around it).
HeaderField readIdentityField(const std::string &key, const std::string &value, std::string &time,
                              ControllerIdentity &id);

// The header's keys, each required once.
constexpr const char *kIdentityKeys[] = {"time", "type", "chips", "firmware"};

} // namespace padstore
