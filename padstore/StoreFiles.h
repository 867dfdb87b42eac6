// File handling shared by the backup store and the calibration history:
// time stamps, whole-file reads, writes that never leave a half file, and
// the pruning of a folder to its newest entries.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace padstore {

using Clock = std::chrono::system_clock;

// "2026-12-16T12:00:00Z"
std::string utcTimeText(Clock::time_point t);
// "20261216T120000.123Z": sorts as the time does.
std::string utcFileStamp(Clock::time_point t);
// True when text has the form of utcTimeText.
bool isUtcTimeText(const std::string &text);

// True when word is 1 to 9 decimal digits, its value then in v.
bool parseDigits(const std::string &word, int &v);
// A finite number, the whole word.
bool parseDouble(const std::string &word, double &v);
// The blank-separated words of a line.
std::vector<std::string> words(const std::string &text);
// A double written so that it reads back exactly.
std::string number(double v);

// Reads a regular file of at most maxBytes.
bool readSmallFile(const std::string &path, std::size_t maxBytes, std::string &out, std::string *error);

// Writes data to path through a temporary file in the same folder and a
// rename, so a reader sees the old file or the whole new one. The name
// itself is replaced, never a file a symlink there points to.
bool replaceFile(const std::string &path, const std::string &data, std::string *error);

// Writes data to path, which must not exist yet (checked atomically).
bool writeNewFile(const std::string &path, const std::string &data, std::string *error);

// Writes data to a new file in dir named stamp + suffix for a stamp of now
// (later stamps are tried while the name is taken); never replaces a file.
// Returns the path, or an empty string with *error set.
std::string writeNewStamped(const std::string &dir, const std::string &suffix, const std::string &data,
                            std::string *error);

// Names in dir of regular files (symlinks skipped) that look like
// utcFileStamp + suffix, newest first.
std::vector<std::string> stampedNames(const std::string &dir, const std::string &suffix);

// Removes all but the keep most recently written of those files (by the
// time each was written, not by name: a clock that was once ahead must
// not make every new file the first to go). `justSaved` (a name in dir)
// is never removed and counts as one of those kept.
void pruneStamped(const std::string &dir, const std::string &suffix, std::size_t keep,
                  const std::string &justSaved);

} // namespace padstore
