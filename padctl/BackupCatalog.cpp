// backup list and backup show: the backups the suite took before its
// writes, numbered newest first, and what one of them holds. The numbers
// are the ones restore takes.
#include "CommandSupport.h"
#include "padctl_core/Commands.h"

#include "fwimage/ControllerParams.h"
#include "padstore/BackupStore.h"
#include "padstore/ParamBackup.h"

#include <sys/stat.h>

#include <cstdio>

namespace {

// An unreadable file keeps its entry and its number, so the numbers match between list, show and
// restore while the store is unchanged.
struct ListedBackup
{
    std::string path;
    long long size = -1;  // bytes; -1 when the file cannot be looked at
    bool readable = false;
    std::string why;      // when not readable
    padstore::ParamBackup backup;
};

// The store's backups, newest first; empty with *error when the store
// cannot be used.
std::vector<ListedBackup> listedBackups(std::string *error)
{
    std::vector<ListedBackup> out;
    const padstore::BackupStore store = padstore::BackupStore::userDefault(error);
    if (store.dir().empty())
        return out;
    for (const std::string &path : store.list()) {
        ListedBackup b;
        b.path = path;
        struct stat st{};
        // lstat gives the size of the entry itself: for a link, that of the link and not of its
        // target. If it fails, size stays -1 and is shown as "?".
        if (::lstat(path.c_str(), &st) == 0)
            b.size = st.st_size;
        b.readable = padstore::readBackupFile(path, b.backup, &b.why);
        out.push_back(std::move(b));
    }
    return out;
}

// Names are joined by single spaces in the order of the blocks, for example "M S0 S1"; a backup
// with no blocks gives an empty text.
std::string chipsText(const padstore::ParamBackup &b)
{
    std::string s;
    for (const padstore::ChipBlock &c : b.blocks)
        s += (s.empty() ? "" : " ") + c.chip;
    return s;
}

JsonValue chipsJson(const padstore::ParamBackup &b)
{
    JsonValue chips = JsonValue::array();
    for (const padstore::ChipBlock &c : b.blocks)
        chips.push(c.chip);
    return chips;
}

// 1536 bytes give "1.5 KiB". A negative size means unknown.
std::string sizeText(long long bytes)
{
    if (bytes < 0)
        return "?";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f KiB", double(bytes) / 1024.0);
    return text;
}

// Longer text is not cut, and one space always follows, so a column takes width + 1 places: "12"
// with width 3 becomes "12" and two spaces.
std::string padded(std::string s, std::size_t width)
{
    if (s.size() < width)
        s.append(width - s.size(), ' ');
    return s + " ";
}

// number: its place in the list; 0 for a file given by its path.
JsonValue backupJson(const ListedBackup &l, int number)
{
    JsonValue o = JsonValue::object();
    if (number > 0)
        o.set("number", number);
    o.set("file", l.path).set("size", l.size);
    // An unreadable backup ends here with its reason; its parsed fields are left out, so they
    // cannot pass for real values.
    if (!l.readable)
        return o.set("error", l.why);
    const padstore::ParamBackup &b = l.backup;
    return o.set("time", b.time)
        .set("type", b.id.type)
        .set("chips", b.id.chips)
        .set("firmware", b.id.firmware)
        .set("chips_saved", chipsJson(b))
        .set("maker", padstore::makerText(b))
        .set("note", b.note);
}

// Options count from 0 inside and from 1 for the user: 0 is shown as "1", and a negative option as
// "custom".
std::string optionText(int option)
{
    return option < 0 ? std::string("custom") : std::to_string(option + 1);
}

} // namespace

int runBackupList(Reporter &r)
{
    std::string error;
    const std::vector<ListedBackup> list = listedBackups(&error);
    // The error text, not the empty list, marks a failure: a usable store with no backups is a
    // normal result and ends with kPadctlDone.
    if (!error.empty()) {
        r.fail(error);
        return kPadctlRefused;
    }
    JsonValue array = JsonValue::array();
    if (list.empty())
        r.say("no backups yet (they are taken before padctl, romwrite and touchtune write the controller)");
    else
        r.say(padded("#", 3) + padded("time", 20) + padded("controller", 30) + padded("chips", 14)
              + padded("made by", 9) + "size");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ListedBackup &l = list[i];
        const std::string n = std::to_string(i + 1);
        if (l.readable)
            r.say(padded(n, 3) + padded(l.backup.time, 20) + padded(padstore::describe(l.backup.id), 30)
                  + padded(chipsText(l.backup), 14) + padded(padstore::makerText(l.backup), 9) + sizeText(l.size));
        else
            r.say(padded(n, 3) + "cannot be read: " + l.why);
        array.push(backupJson(l, int(i + 1)));
    }
    r.setDocument(array);
    return kPadctlDone;
}

// Turns a list number into a file path. Arguments without a number pass through unchanged, so a
// caller can call this first and then use a.file in either case.
int resolveListedBackup(PadctlArgs &a, Reporter &r)
{
    if (!a.hasValue)
        return kPadctlDone;
    std::string error;
    const std::vector<ListedBackup> list = listedBackups(&error);
    if (!error.empty()) {
        r.fail(error);
        return kPadctlRefused;
    }
    // The lower bound is tested first, so the cast to an unsigned size sees no negative number.
    // With three backups, 1 to 3 are accepted.
    if (a.value < 1 || std::size_t(a.value) > list.size()) {
        r.fail("there is no backup " + std::to_string(a.value) + " (padctl backup list shows "
               + std::to_string(list.size()) + "); nothing written");
        return kPadctlRefused;
    }
    a.file = list[std::size_t(a.value - 1)].path;
    // The number has been used up; from here on the arguments read as if the path had been given.
    a.hasValue = false;
    return kPadctlDone;
}

int runBackupShow(const PadctlArgs &a, Reporter &r)
{
    // Works on a copy because resolving clears hasValue. The original a still knows whether a
    // number was given, which the JSON at the end needs.
    PadctlArgs listed = a;
    if (const int status = resolveListedBackup(listed, r))
        return status;
    ListedBackup l;
    l.path = listed.file;
    struct stat st{};
    // stat follows a link, unlike the listing, so the size shown is that of the file whose content
    // is read.
    if (::stat(l.path.c_str(), &st) == 0)
        l.size = st.st_size;
    l.readable = padstore::readBackupFile(l.path, l.backup, &l.why);
    if (!l.readable) {
        r.fail("refused: " + l.why);
        return kPadctlRefused;
    }
    const padstore::ParamBackup &b = l.backup;
    r.say("file:        " + l.path);
    r.say("time:        " + b.time);
    r.say("controller:  " + padstore::describe(b.id));
    r.say("made by:     " + padstore::makerText(b));
    if (!b.note.empty())
        r.say("note:        " + b.note);
    r.say("size:        " + sizeText(l.size));

    // The settings each block holds, read as info reads the chips.
    JsonValue chips = JsonValue::array();
    // The settings are worked out with block 0 taken as the master's. If the first saved block
    // belongs to another chip, only the chip names are shown.
    const bool masterFirst = !b.blocks.empty() && b.blocks.front().chip == chipName(0);
    std::vector<fwimage::ParamBlockBytes> blocks;
    for (const padstore::ChipBlock &c : b.blocks) {
        fwimage::ParamBlockBytes bytes{};
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin());
        blocks.push_back(bytes);
    }
    r.say(masterFirst ? "chip  threshold  option  firmware" : "chips: " + chipsText(b));
    const fwimage::ControllerParams p = fwimage::readControllerParams(blocks);
    for (std::size_t i = 0; i < b.blocks.size(); ++i) {
        JsonValue chip = JsonValue::object().set("name", b.blocks[i].chip);
        if (masterFirst) {
            const fwimage::ChipSettings s = fwimage::readChipSettings(blocks[i], i == 0, p);
            r.say(padded(b.blocks[i].chip, 5) + padded(std::to_string(s.threshold), 10)
                  + padded(optionText(s.option), 7) + std::to_string(s.firmwareVersion));
            // The JSON has the same numbering as the text: a number from 1 up, or the string
            // "custom".
            chip.set("threshold", s.threshold)
                .set("option", s.option < 0 ? JsonValue("custom") : JsonValue(s.option + 1))
                .set("firmware", padstore::firmwareText(s.firmwareVersion));
        }
        chips.push(chip);
    }
    // This replaces the whole object, so the per-chip array has to be added after it. Number 0
    // leaves out the "number" key for a backup given by path.
    r.object() = backupJson(l, a.hasValue ? int(a.value) : 0);
    r.object().set("chip", chips);
    return kPadctlDone;
}
