/*
 * Turns the command line into a PadctlArgs that names one command and its operands.
 * parsePadctlArgs first sorts the arguments into options and words, then reads the words by
 * position, the command first. A mistake is put as a sentence into a.error, and the option checks
 * at the end run only while that is empty, so the first message stands. Number ranges are left to
 * the commands, except for the screen size and the lowest backup number. Unknown command words go
 * through nearestWord for a suggestion.
 */
#include "padctl_core/PadctlArgs.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// A plain decimal number, optionally signed: values outside a command's
// range are refused by the command (status 4), however many digits they
// have (held at the long's limits), words are usage errors (status 2).
bool parseNumber(const std::string &word, long &out)
{
    // A sign counts only when something follows it, so a lone "-" fails the digit test below, and
    // an empty word fails the length test.
    std::size_t i = (word.size() > 1 && (word[0] == '-' || word[0] == '+')) ? 1 : 0;
    if (word.size() == i || word.size() - i > 64)
        return false;
    for (std::size_t k = i; k < word.size(); ++k)
        if (word[k] < '0' || word[k] > '9')
            return false;
    out = std::strtol(word.c_str(), nullptr, 10); // ERANGE holds it at LONG_MIN / LONG_MAX
    return true;
}

bool parseScreen(const std::string &text, int &w, int &h)
{
    // Splits at the first x: 1920x1080 gives 1920 and 1080, while 1920x1080x2 fails because 1080x2
    // is not a number. w and h change only on success.
    const std::size_t x = text.find('x');
    long a = 0, b = 0;
    if (x == std::string::npos || !parseNumber(text.substr(0, x), a) || !parseNumber(text.substr(x + 1), b))
        return false;
    if (a <= 0 || b <= 0 || a > 65535 || b > 65535)
        return false;
    w = int(a);
    h = int(b);
    return true;
}

// "unknown <what> 'word' (did you mean 'x'?)", or with the choices when
// nothing is close.
std::string unknownWord(const std::string &what, const std::string &word, const std::vector<std::string> &choices)
{
    const std::string near = nearestWord(word, choices);
    if (!near.empty())
        return "unknown " + what + " '" + word + "' (did you mean '" + near + "'?)";
    std::string list;
    // Joins the choices in the form "restore, neutral, load or repair".
    for (std::size_t i = 0; i < choices.size(); ++i)
        list += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i];
    return "unknown " + what + " '" + word + "' (" + list + ")";
}

// These lists serve only the suggestions; parsePadctlArgs compares the words itself, so a new
// command has to be added in both places.
const std::vector<std::string> kCommands{"info", "threshold", "option", "backup", "restore", "calibration"};
const std::vector<std::string> kBackupCommands{"list", "show"};

} // namespace

bool namesAFile(const std::string &word)
{
    struct stat st{};
    // A slash makes a word a path even when nothing exists there yet, so ./new.bin can name a file
    // still to be made; a bare word has to exist.
    return word.find('/') != std::string::npos || ::stat(word.c_str(), &st) == 0;
}

std::string nearestWord(const std::string &word, const std::vector<std::string> &candidates)
{
    std::string best;
    std::size_t bestDistance = 3; // at most two edits away
    for (const std::string &c : candidates) {
        // Edit distance, one row at a time.
        std::vector<std::size_t> row(c.size() + 1);
        for (std::size_t j = 0; j <= c.size(); ++j)
            row[j] = j;
        // After pass i, row[j] is the number of edits that turn the first i letters of word into
        // the first j letters of c.
        for (std::size_t i = 1; i <= word.size(); ++i) {
            std::size_t diagonal = row[0];
            row[0] = i;
            for (std::size_t j = 1; j <= c.size(); ++j) {
                // row[j] still belongs to the previous pass here; it is saved because it becomes
                // the diagonal of the next column.
                const std::size_t up = row[j];
                row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (word[i - 1] == c[j - 1] ? 0 : 1)});
                diagonal = up;
            }
        }
        // A word of two or more letters that starts a candidate counts as one edit away, so "cal"
        // finds "calibration" although it is eight letters short.
        const bool prefix = word.size() >= 2 && c.compare(0, word.size(), word) == 0;
        const std::size_t d = prefix ? 1 : row[c.size()];
        // The strict comparison keeps the first of equal candidates, so among the calibration
        // commands "re" gives restore and not repair. d must also stay below the candidate's
        // length, or a very short one could be offered without sharing a letter.
        if (d < bestDistance && d < c.size()) {
            bestDistance = d;
            best = c;
        }
    }
    return best;
}

PadctlArgs parsePadctlArgs(const std::vector<std::string> &args)
{
    PadctlArgs a;
    std::vector<std::string> words;
    bool optionsEnd = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &w = args[i];
        // After "--" each argument is a word, even one with a leading dash; an empty argument and
        // a lone "-" are words anywhere.
        if (optionsEnd || w.empty() || w[0] != '-' || w == "-") {
            words.push_back(w);
            continue;
        }
        if (w == "--") {
            optionsEnd = true;
        } else if (w == "--json") {
            a.json = true;
        } else if (w == "--help" || w == "-h") {
            a.help = true;
        } else if (w == "--version" || w == "-V") {
            a.version = true;
        } else if (w == "--force") {
            a.force = true;
        } else if (w == "--without-backup") {
            a.withoutBackup = true;
        } else if (w == "--screen" || w.rfind("--screen=", 0) == 0) {
            std::string value;
            if (w == "--screen") {
                if (i + 1 >= args.size()) {
                    a.error = "--screen needs a size, as --screen 1920x1080";
                    return a;
                }
                // Takes the next argument whatever it looks like and steps over it, so the loop
                // does not read it again.
                value = args[++i];
            } else {
                // Nine is the length of "--screen=".
                value = w.substr(9);
            }
            if (!parseScreen(value, a.screenW, a.screenH)) {
                a.error = "--screen takes WIDTHxHEIGHT, as 1920x1080, not '" + value + "'";
                return a;
            }
        } else {
            // A negative number is a value (refused as out of range), not an option.
            long n = 0;
            if (parseNumber(w, n)) {
                words.push_back(w);
                continue;
            }
            a.error = "unknown option '" + w + "'";
            return a;
        }
    }
    // Help and version need no command, so the words go unchecked; a bad option has already
    // returned with its error.
    if (a.help || a.version)
        return a;
    if (words.empty()) {
        a.error = "no command given";
        return a;
    }

    const std::string cmd = words[0];
    const std::size_t rest = words.size() - 1;
    // rest leaves out the command itself, so words[allowed + 1] is the first word too many: for
    // "info x", allowed is 0 and words[1] is "x". A true result means that the error is set and
    // the caller must not read further operands.
    auto tooMany = [&](std::size_t allowed) {
        if (rest > allowed) {
            a.error = "too many arguments for '" + cmd + "': '" + words[allowed + 1] + "'";
            return true;
        }
        return false;
    };
    auto takeNumber = [&](const std::string &word, const char *what) {
        if (!parseNumber(word, a.value)) {
            a.error = std::string(what) + " must be a number, not '" + word + "'";
            return false;
        }
        a.hasValue = true;
        return true;
    };

    // A backup by its number in `padctl backup list`, or by a path.
    auto takeBackupRef = [&](const std::string &word) {
        long n = 0;
        // A plain number is a place in the list even if a file has that name; "./3" reaches the
        // file.
        if (word.find('/') == std::string::npos && parseNumber(word, n)) {
            if (n < 1) {
                a.error = "backup numbers start at 1 (padctl backup list), not '" + word + "'";
                return;
            }
            a.value = n;
            a.hasValue = true;
        } else if (namesAFile(word)) {
            a.file = word;
        } else {
            a.error = "no backup '" + word + "': give its number in padctl backup list, or a path (./" + word
                      + " for a file in this folder)";
        }
    };

    if (cmd == "info") {
        a.command = PadctlCommand::Info;
        tooMany(0);
    } else if (cmd == "threshold" || cmd == "option") {
        a.command = cmd == "threshold" ? PadctlCommand::Threshold : PadctlCommand::Option;
        // Without an operand hasValue is not set here, which is how a request to show the setting
        // differs from one to change it.
        if (!tooMany(1) && rest == 1)
            takeNumber(words[1], cmd == "threshold" ? "the threshold" : "the option");
    } else if (cmd == "backup") {
        a.command = PadctlCommand::Backup;
        const std::string sub = rest >= 1 ? words[1] : std::string();
        // list and show win over files of the same name; "./list" still means the file.
        if (sub == "list") {
            a.command = PadctlCommand::BackupList;
            tooMany(1);
        } else if (sub == "show") {
            a.command = PadctlCommand::BackupShow;
            if (rest == 1)
                a.error = "backup show needs a listed number or a file: padctl backup show N|FILE";
            else if (!tooMany(2))
                takeBackupRef(words[2]);
        } else if (rest >= 1 && !namesAFile(sub)) {
            // A word that names no file is taken for a mistyped subcommand, so "backup lst" gives
            // a hint about "list" instead of becoming a backup called lst.
            a.error = unknownWord("backup command", sub, kBackupCommands) + "; a file in this folder is written as ./"
                      + sub;
        } else if (!tooMany(1) && rest == 1) {
            a.file = sub;
        }
    } else if (cmd == "restore") {
        a.command = PadctlCommand::Restore;
        if (rest == 0)
            a.error = "restore needs a listed backup number or a file: padctl restore N|FILE";
        else if (!tooMany(1))
            takeBackupRef(words[1]);
    } else if (cmd == "calibration") {
        a.command = PadctlCommand::CalibrationList;
        if (rest >= 1) {
            const std::string sub = words[1];
            if (sub == "restore") {
                a.command = PadctlCommand::CalibrationRestore;
                // The number is preset to 1 without setting hasValue, so a plain "restore" can be
                // told from "restore 1".
                a.value = 1;
                if (!tooMany(2) && rest == 2)
                    takeNumber(words[2], "the calibration number");
            } else if (sub == "neutral") {
                a.command = PadctlCommand::CalibrationNeutral;
                tooMany(1);
            } else if (sub == "repair") {
                a.command = PadctlCommand::CalibrationRepair;
                tooMany(1);
            } else if (sub == "load") {
                a.command = PadctlCommand::CalibrationLoad;
                if (rest == 1)
                    a.error = "calibration load needs a file: padctl calibration load FILE";
                else if (!tooMany(2))
                    a.file = words[2];
            } else {
                a.error = unknownWord("calibration command", sub, {"restore", "neutral", "load", "repair"});
            }
        }
    } else {
        a.error = unknownWord("command", cmd, kCommands);
    }
    // Options may stand before the command, so whether they fit it can be tested only now.
    if (a.error.empty() && a.force && a.command != PadctlCommand::Restore)
        a.error = "--force belongs to restore only";
    if (a.error.empty() && a.withoutBackup && a.command != PadctlCommand::Restore)
        a.error = "--without-backup belongs to restore only";
    // parseScreen accepts nothing below 1, so a nonzero screenW shows that the option was given.
    if (a.error.empty() && a.screenW && a.command != PadctlCommand::CalibrationLoad)
        a.error = "--screen belongs to calibration load only";
    return a;
}

std::string padctlUsage()
{
    // The 6-30 range and the exit statuses are plain text here, and the parser does not enforce
    // the range, so a change to either has to be carried into this text by hand.
    return "Usage: padctl COMMAND [--json]\n"
           "  info                      the controller and every chip's settings\n"
           "  threshold [N]             show the threshold, or set N (6-30) on every chip\n"
           "  option [1|2|3]            show the noise-rejection option, or set it on every chip\n"
           "  backup [FILE]             save every chip's parameter block into FILE\n"
           "                            (a path: ./name for one in this folder)\n"
           "  backup list               the backups taken before the suite's writes\n"
           "  backup show N|FILE        what a backup holds (N: its number in the list)\n"
           "  restore N|FILE [--force] [--without-backup]\n"
           "                            write a backup back into the controller\n"
           "  calibration               the calibrations of this controller in the history\n"
           "  calibration restore [N]   send the newest calibration that passed its verification\n"
           "                            (or the N-th newest) again\n"
           "  calibration neutral       send the neutral calibration (raw touches)\n"
           "  calibration repair        put back what an interrupted calibration run left neutral\n"
           "  calibration load FILE [--screen WxH]\n"
           "                            send the coefficients of a history file or a result.txt\n"
           "Options: --json (one JSON object on stdout), --help, --version.\n"
           "Exit status: 0 done, 1 no controller, 2 usage, 3 a write or its verification\n"
           "failed, 4 refused (bad or foreign backup, value out of range), 5 info: the chips\n"
           "disagree or a write was interrupted, 6 another program is writing.\n";
}
