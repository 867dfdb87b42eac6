/*
 * Writes and reads the header lines that carry a time and a controller identity. Reading handles
 * one key and value per call and keeps no record of the keys that have come, so the caller has to
 * notice missing or repeated ones.
 */
#include "IdentityHeader.h"

#include "StoreFiles.h"

namespace padstore {

namespace {

bool parsePositive(const std::string &word, int &v)
{
    return parseDigits(word, v) && v > 0;
}

} // namespace

bool isToken(const std::string &s)
{
    if (s.empty())
        return false;
    // Where char is signed, bytes from 0x80 up are negative and are refused as well.
    for (char c : s)
        if (c <= ' ' || c == 0x7F)
            return false;
    return true;
}

bool isCompleteIdentity(const ControllerIdentity &id)
{
    return id.type > 0 && id.chips > 0 && isToken(id.firmware);
}

std::string formatIdentityHeader(const std::string &time, const ControllerIdentity &id)
{
    return "time " + time + "\n" + "type " + std::to_string(id.type) + "\n" + "chips " + std::to_string(id.chips)
        + "\n" + "firmware " + id.firmware + "\n";
}

HeaderField readIdentityField(const std::string &key, const std::string &value, std::string &time,
                              ControllerIdentity &id)
{
    bool ok = true;
    if (key == "time") {
        ok = isUtcTimeText(value);
        if (ok)
            time = value;
    } else if (key == "type") {
        ok = parsePositive(value, id.type);
    } else if (key == "chips") {
        ok = parsePositive(value, id.chips);
    } else if (key == "firmware") {
        // The text is stored only after its check, so an invalid one leaves id.firmware as it was.
        ok = isToken(value);
        if (ok)
            id.firmware = value;
    } else {
        return HeaderField::Other;
    }
    return ok ? HeaderField::Valid : HeaderField::Invalid;
}

} // namespace padstore
