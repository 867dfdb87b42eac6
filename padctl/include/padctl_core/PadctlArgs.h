// padctl's command line, parsed without touching anything.
#pragma once

#include <string>
#include <vector>

enum class PadctlCommand {
    None,
    Info,
    Threshold,       // show, or set `value`
    Option,          // show, or set `value` (1..3)
    Backup,          // into `file`, or a default name
    BackupList,      // the backups the suite took before its writes
    BackupShow,      // `file`, or the `value`-th of the list (1 = newest)
    Restore,         // from `file`, or the `value`-th of the backup list
    CalibrationList,
    CalibrationRestore, // the `value`-th newest (1 = newest)
    CalibrationNeutral,
    CalibrationLoad,    // from `file`
    CalibrationRepair   // what an interrupted calibration run left
};

struct PadctlArgs
{
    PadctlCommand command = PadctlCommand::None;
    bool json = false;
    bool help = false;
    bool version = false;
    bool force = false;
    bool withoutBackup = false; // restore: go on although the current state cannot be kept
    bool hasValue = false;
    long value = 0;          // as given; range checks belong to the command
    std::string file;
    int screenW = 0, screenH = 0; // --screen WxH, for calibration load
    std::string error;       // a usage error: the whole line to print
};

PadctlArgs parsePadctlArgs(const std::vector<std::string> &args);

// A word names a file when it holds a '/' or names one that exists; any
// other word is a command (or a mistyped one), never a file name.
bool namesAFile(const std::string &word);
// The candidate closest to a mistyped word, or empty when none is close.
std::string nearestWord(const std::string &word, const std::vector<std::string> &candidates);

// The usage text, several lines.
std::string padctlUsage();

// Exit statuses.
constexpr int kPadctlDone = 0;
constexpr int kPadctlNoController = 1;
constexpr int kPadctlUsage = 2;
constexpr int kPadctlWriteFailed = 3;
constexpr int kPadctlRefused = 4;
// info: the chips disagree, or a write into them was interrupted.
constexpr int kPadctlChipsDisagree = 5;
// Another program is writing into the controller; nothing written.
constexpr int kPadctlBusy = 6;
