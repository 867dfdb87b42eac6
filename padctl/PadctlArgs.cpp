#include "PadctlArgs.h"

#include <cerrno>
#include <cstdlib>

namespace {

// A plain decimal number, optionally signed: values outside a command's
// range are refused by the command (status 4), however many digits they
// have (held at the long's limits), words are usage errors (status 2).
bool parseNumber(const std::string &word, long &out)
{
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

} // namespace

PadctlArgs parsePadctlArgs(const std::vector<std::string> &args)
{
    PadctlArgs a;
    std::vector<std::string> words;
    bool optionsEnd = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &w = args[i];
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
                value = args[++i];
            } else {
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
    if (a.help || a.version)
        return a;
    if (words.empty()) {
        a.error = "no command given";
        return a;
    }

    const std::string cmd = words[0];
    const std::size_t rest = words.size() - 1;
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

    if (cmd == "info") {
        a.command = PadctlCommand::Info;
        tooMany(0);
    } else if (cmd == "threshold" || cmd == "option") {
        a.command = cmd == "threshold" ? PadctlCommand::Threshold : PadctlCommand::Option;
        if (!tooMany(1) && rest == 1)
            takeNumber(words[1], cmd == "threshold" ? "the threshold" : "the option");
    } else if (cmd == "backup") {
        a.command = PadctlCommand::Backup;
        if (!tooMany(1) && rest == 1)
            a.file = words[1];
    } else if (cmd == "restore") {
        a.command = PadctlCommand::Restore;
        if (rest == 0)
            a.error = "restore needs the backup file: padctl restore FILE";
        else if (!tooMany(1))
            a.file = words[1];
    } else if (cmd == "calibration") {
        a.command = PadctlCommand::CalibrationList;
        if (rest >= 1) {
            const std::string sub = words[1];
            if (sub == "restore") {
                a.command = PadctlCommand::CalibrationRestore;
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
                a.error = "unknown calibration command '" + sub + "' (restore, neutral, load or repair)";
            }
        }
    } else {
        a.error = "unknown command '" + cmd + "'";
    }
    if (a.error.empty() && a.force && a.command != PadctlCommand::Restore)
        a.error = "--force belongs to restore only";
    if (a.error.empty() && a.withoutBackup && a.command != PadctlCommand::Restore)
        a.error = "--without-backup belongs to restore only";
    if (a.error.empty() && a.screenW && a.command != PadctlCommand::CalibrationLoad)
        a.error = "--screen belongs to calibration load only";
    return a;
}

std::string padctlUsage()
{
    return "Usage: padctl COMMAND [--json]\n"
           "  info                      the controller and every chip's settings\n"
           "  threshold [N]             show the threshold, or set N (6-30) on every chip\n"
           "  option [1|2|3]            show the noise-rejection option, or set it on every chip\n"
           "  backup [FILE]             save every chip's parameter block into FILE\n"
           "  restore FILE [--force] [--without-backup]\n"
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
