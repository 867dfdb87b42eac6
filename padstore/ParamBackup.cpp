/*
 * Converts a ParamBackup to checksummed text and back, and moves that text to and from disk.
 * Writing runs formatBackup, which refuses bad input before it builds any text, then hands the
 * result to replaceFile or writeNewFile. Reading runs readSmallFile, then parseBackup, which
 * verifies the checksum before it interprets the header lines and blocks. Writer and reader share
 * the constants and the name check below, so a change to the format has to be made on both sides.
 * Failure is an empty string or false, with the reason in the optional error string.
 */
#include "ParamBackup.h"

#include "Crc32.h"
#include "IdentityHeader.h"
#include "fwimage/ImageNames.h"
#include "StoreFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace padstore {

namespace {

const char kMagic[] = "padsuite-backup 1";
// 32 bytes make a row of 64 hex digits, so a 4096-byte block takes 128 rows. The block size must
// stay a multiple of this: the writer ends a row only when it is full, and the reader accepts only
// full rows.
constexpr std::size_t kBytesPerLine = 32;
constexpr std::size_t kMaxChips = 16;

void setError(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
}

// Accepts 1 to 8 ASCII letters or digits. A space must stay excluded, because the "block" line is
// split at spaces when it is read back.
bool isChipName(const std::string &s)
{
    if (s.empty() || s.size() > 8)
        return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// A line break inside a note would be read back as a separate header line, so CR, LF and NUL are
// refused. An empty string passes.
bool isLine(const std::string &s)
{
    for (char c : s)
        if (c == '\n' || c == '\r' || c == '\0')
            return false;
    return true;
}

// Only lower-case digits count, matching what formatBackup writes; 'A' to 'F' give -1 like any
// other character.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Splits off the next line (without its '\n'); false at the end.
bool nextLine(const std::string &text, std::size_t &pos, std::string &line)
{
    if (pos >= text.size())
        return false;
    const std::size_t end = text.find('\n', pos);
    // A last line without '\n' is still returned, and pos then sits at the end so that the next
    // call returns false.
    if (end == std::string::npos) {
        line = text.substr(pos);
        pos = text.size();
    } else {
        line = text.substr(pos, end - pos);
        pos = end + 1;
    }
    return true;
}

} // namespace

// The pointer refers into blocks, so it is good only until that vector changes. parseBackup also
// uses this to detect a repeated chip.
const ChipBlock *ParamBackup::find(const std::string &chip) const
{
    for (const ChipBlock &b : blocks)
        if (b.chip == chip)
            return &b;
    return nullptr;
}

// An empty result can only mean refusal, since accepted text begins with the magic line;
// writeBackupFile relies on that.
std::string formatBackup(const ParamBackup &b, std::string *error)
{
    if (!isUtcTimeText(b.time)) {
        setError(error, "backup time '" + b.time + "' is not a UTC time");
        return {};
    }
    if (!isCompleteIdentity(b.id)) {
        setError(error, "backup without a complete controller identity");
        return {};
    }
    if (!isLine(b.note)) {
        setError(error, "backup note spans several lines");
        return {};
    }
    if (!b.maker.empty() && !isToken(b.maker)) {
        setError(error, "backup maker '" + b.maker + "' is not one word");
        return {};
    }
    if (b.blocks.empty() || b.blocks.size() > kMaxChips) {
        setError(error, "backup without blocks");
        return {};
    }
    std::set<std::string> names;
    for (const ChipBlock &c : b.blocks) {
        // insert() reports false in .second when the name is already in the set, which catches
        // duplicates in the same test.
        if (!isChipName(c.chip) || !names.insert(c.chip).second) {
            setError(error, "bad or repeated chip name '" + c.chip + "'");
            return {};
        }
        if (c.bytes.size() != kBackupBlockSize) {
            setError(error, "block of chip " + c.chip + " holds " + std::to_string(c.bytes.size())
                                + " bytes, not " + std::to_string(kBackupBlockSize));
            return {};
        }
    }
    std::string s;
    // One block needs 8192 hex digits, 128 newlines and a "block" line of at most 20 characters,
    // 8340 in all, so 8400 per block avoids regrowing the string.
    s.reserve(b.blocks.size() * 8400 + 200);
    s += std::string(kMagic) + "\n";
    s += formatIdentityHeader(b.time, b.id);
    if (!b.maker.empty())
        s += "maker " + b.maker + "\n";
    if (!b.note.empty())
        s += "note " + b.note + "\n";
    static const char hex[] = "0123456789abcdef";
    for (const ChipBlock &c : b.blocks) {
        s += "block " + c.chip + " " + std::to_string(kBackupBlockSize) + "\n";
        for (std::size_t i = 0; i < c.bytes.size(); ++i) {
            // High half first: 0x3f becomes "3f", the order in which parseBackup reassembles it.
            s += hex[c.bytes[i] >> 4];
            s += hex[c.bytes[i] & 0xF];
            if (i % kBytesPerLine == kBytesPerLine - 1)
                s += '\n';
        }
    }
    char sum[32];
    // The sum covers all text so far, including the last newline. %08x keeps leading zeros,
    // because parseBackup finds this line by its fixed length.
    std::snprintf(sum, sizeof sum, "crc32 %08x\n", unsigned(crc32(s.data(), s.size())));
    return s + sum;
}

bool parseBackup(const std::string &text, ParamBackup &out, std::string *error)
{
    // The checksum line ends the file and covers everything before it.
    const std::size_t sumLen = std::strlen("crc32 ") + 8 + 1;
    // The checksum line is 6 + 8 + 1 = 15 characters, so in a text of 1000 it starts at 985. A
    // shorter text gets npos, which is rejected below.
    const std::size_t sumAt = text.size() >= sumLen ? text.size() - sumLen : std::string::npos;
    if (text.compare(0, std::strlen(kMagic) + 1, std::string(kMagic) + "\n") != 0) {
        setError(error, "not a parameter backup (first line is not \"" + std::string(kMagic) + "\")");
        return false;
    }
    // The npos test has to come first: compare() throws when its start lies beyond the text. The
    // last condition makes sure the checksum begins a line of its own.
    if (sumAt == std::string::npos || text.compare(sumAt, 6, "crc32 ") != 0 || text.back() != '\n'
        || (sumAt > 0 && text[sumAt - 1] != '\n')) {
        setError(error, "the checksum line is missing: the file is cut short or damaged");
        return false;
    }
    std::uint32_t stored = 0;
    for (std::size_t i = sumAt + 6; i < sumAt + 14; ++i) {
        const int v = hexValue(text[i]);
        if (v < 0) {
            setError(error, "the checksum line is malformed");
            return false;
        }
        // Each digit shifts in four bits, so the eight digits fill the 32-bit value exactly.
        stored = stored << 4 | std::uint32_t(v);
    }
    if (crc32(text.data(), sumAt) != stored) {
        setError(error, "checksum mismatch: the file is damaged");
        return false;
    }

    // The checksum line is left out, otherwise the loop below would take "crc32" for a key.
    const std::string body = text.substr(0, sumAt);
    ParamBackup b;
    std::size_t pos = 0;
    std::string line;
    nextLine(body, pos, line); // magic, checked above
    int lineNo = 1;
    std::set<std::string> seen;
    // Always returns false, so a caller can record the reason with its line number and leave in
    // one statement.
    auto fail = [&](const std::string &why) {
        setError(error, "line " + std::to_string(lineNo) + ": " + why);
        return false;
    };
    while (nextLine(body, pos, line)) {
        ++lineNo;
        // Only the first space separates key and value, so a note keeps its other spaces. Without
        // a space the whole line is the key and the value is empty.
        const std::size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (key == "block") {
            const std::size_t sp = value.find(' ');
            const std::string chip = value.substr(0, sp);
            const std::string size = sp == std::string::npos ? std::string() : value.substr(sp + 1);
            // A block joins b.blocks only once all its rows are read, so find() sees just the
            // completed earlier ones.
            if (!isChipName(chip) || b.find(chip))
                return fail("bad or repeated chip name '" + chip + "'");
            if (size != std::to_string(kBackupBlockSize))
                return fail("block size must be " + std::to_string(kBackupBlockSize));
            if (b.blocks.size() >= kMaxChips)
                return fail("too many blocks");
            ChipBlock c;
            c.chip = chip;
            c.bytes.reserve(kBackupBlockSize);
            for (std::size_t row = 0; row < kBackupBlockSize / kBytesPerLine; ++row) {
                // Counted before the read, so when the text ends early the message names the row
                // that is absent.
                ++lineNo;
                if (!nextLine(body, pos, line) || line.size() != 2 * kBytesPerLine)
                    return fail("block " + chip + " is cut short or has a malformed line");
                for (std::size_t i = 0; i < line.size(); i += 2) {
                    const int hi = hexValue(line[i]), lo = hexValue(line[i + 1]);
                    if (hi < 0 || lo < 0)
                        return fail("block " + chip + " holds a character that is not a hex digit");
                    c.bytes.push_back(std::uint8_t(hi << 4 | lo));
                }
            }
            b.blocks.push_back(std::move(c));
            continue;
        }
        // Header lines have to come before the first block; after it only further "block" lines
        // are accepted.
        if (!b.blocks.empty())
            return fail("'" + key + "' after the blocks");
        // Checked before the value is stored, so a repeated key cannot overwrite the first value.
        if (!seen.insert(key).second)
            return fail("'" + key + "' given twice");
        // Fills b.time or b.id when the key is one of the identity fields. A result that is
        // neither Invalid nor Valid falls through to the note and maker keys.
        const HeaderField field = readIdentityField(key, value, b.time, b.id);
        if (field == HeaderField::Invalid) {
            return fail(key == "time"    ? "bad time"
                        : key == "type"  ? "bad type"
                        : key == "chips" ? "bad chip count"
                                         : "bad firmware version");
        } else if (field == HeaderField::Valid) {
            continue;
        } else if (key == "note") {
            b.note = value;
        } else if (key == "maker") {
            if (!isToken(value))
                return fail("bad maker");
            b.maker = value;
        } else {
            return fail("unknown key '" + key + "'");
        }
    }
    // The identity keys are mandatory, while note and maker may be absent because formatBackup
    // omits them when empty.
    for (const char *key : kIdentityKeys) {
        if (!seen.count(key)) {
            setError(error, std::string("'") + key + "' is missing");
            return false;
        }
    }
    if (b.blocks.empty()) {
        setError(error, "the backup holds no block");
        return false;
    }
    // The caller's object is assigned only here, so a failed parse leaves it as it was.
    out = std::move(b);
    return true;
}

std::string backupMakerFromEnvironment(const std::string &fallback)
{
    // Matching is exact and returns the table's entry, not the environment's text; an unset or
    // different value gives fallback, which is not checked here.
    const char *named = std::getenv(kBackupMakerVariable);
    if (named)
        for (const char *maker : kBackupMakers)
            if (std::strcmp(named, maker) == 0)
                return maker;
    return fallback;
}

std::string makerText(const ParamBackup &b)
{
    return b.maker.empty() ? std::string("unknown") : b.maker;
}

std::string utcTimeText()
{
    return utcTimeText(Clock::now());
}

bool readBackupFile(const std::string &path, ParamBackup &out, std::string *error)
{
    std::string text;
    if (!readSmallFile(path, kMaxBackupFile, text, error))
        return false;
    // The parser knows only line numbers, so its reason is collected separately and prefixed with
    // the path.
    std::string why;
    if (!parseBackup(text, out, &why)) {
        setError(error, path + ": " + why);
        return false;
    }
    return true;
}

bool writeBackupFile(const std::string &path, const ParamBackup &b, bool replace, std::string *error)
{
    // Formatting comes first, so a refused backup leaves a file already at path untouched.
    const std::string text = formatBackup(b, error);
    if (text.empty())
        return false;
    return replace ? replaceFile(path, text, error) : writeNewFile(path, text, error);
}

ParamBackup backupOf(const ControllerIdentity &id, const std::string &maker, const std::string &note,
                     const std::vector<fwimage::ParamBlockBytes> &blocks)
{
    ParamBackup b;
    b.time = utcTimeText();
    b.id = id;
    b.maker = maker;
    b.note = note;
    // A chip's name comes from its position in the vector, so the caller must pass the blocks in
    // controller order. Nothing is validated here; formatBackup does that when the backup is
    // written.
    for (std::size_t c = 0; c < blocks.size(); ++c)
        b.blocks.push_back(ChipBlock{fwimage::chipName(int(c)), {blocks[c].begin(), blocks[c].end()}});
    return b;
}

} // namespace padstore
