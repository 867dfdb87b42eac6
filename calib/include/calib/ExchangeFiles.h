// The exchange files the calibration tool and the solver share, and their
// reading: number lists separated by white space. No file system access
// beyond plain reads, so it can be tested and fuzzed on strings.
#pragma once

#include "calib/Coefficients.h"

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

namespace calib::exchange {

// Relative to the working directory both programs share.
inline constexpr const char *kTargetX = "pattern/trainTargetX.txt";
inline constexpr const char *kTargetY = "pattern/trainTargetY.txt";
inline constexpr const char *kTouchX = "pattern/trainTouchX.txt";
inline constexpr const char *kTouchY = "pattern/trainTouchY.txt";
inline constexpr const char *kScreenDef = "pattern/OSscreen_DEF.txt";
inline constexpr const char *kResult = "output/result.txt";
// What the calibration tool writes after a write-back: how well it fits.
inline constexpr const char *kReport = "output/report.txt";

// More pairs than any calibration collects; bounds memory whatever the
// point files hold.
constexpr std::size_t kMaxPairs = 100000;

// The result file holds the eight coefficients.
constexpr std::size_t kResultValues = kCoefficientCount;

// Room of the screen definition table; only the first two are used.
constexpr std::size_t kScreenDefSlots = 8;

// Extracts doubles as stream extraction does (white space separated; sign,
// digits, fraction, exponent) until one fails or maxCount values are read.
std::vector<double> parseNumbers(std::istream &in, std::size_t maxCount);
std::vector<double> parseNumbers(const std::string &text, std::size_t maxCount);

struct NumberList {
    std::vector<double> values;
    // The token the list stopped at when it is not a number (empty when the
    // list ran to its end or to maxCount), cut to 32 characters.
    std::string badToken;
};

// As parseNumbers, and says where a list that did not run to its end stopped.
NumberList parseNumberList(std::istream &in, std::size_t maxCount);

struct NumberFile {
    bool opened = false;
    std::string openError;   // why not, when not opened
    std::vector<double> values;
    std::string badToken;    // as NumberList
};

// A missing or unreadable file gives opened == false and no values.
NumberFile readNumberFile(const std::string &path, std::size_t maxCount);

// The first `count` numbers of a result file, in file order, when the file
// holds at least that many and each is finite; empty otherwise. Readers take
// all eight, or (the image export) the first six.
std::vector<double> readResultNumbers(const std::string &path, std::size_t count = kResultValues);

} // namespace calib::exchange
