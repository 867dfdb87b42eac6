// The eight calibration coefficients of the perspective mapping, and the two
// orders they travel in: the fit's and result file's (Ax Bx Dx Ay By Dy R1
// R2) and the calibration command's (Ax Bx Ay By Dx Dy R1 R2).
#pragma once

#include <array>
#include <cstddef>

namespace calib {

constexpr std::size_t kCoefficientCount = 8;

// Positions in the result file's order, which is the type's own.
enum Coefficient : std::size_t { Ax, Bx, Dx, Ay, By, Dy, R1, R2 };

// The names, in the result file's order.
constexpr const char *kCoefficientNames[kCoefficientCount] = {"Ax", "Bx", "Dx", "Ay", "By", "Dy", "R1", "R2"};

// The command's order: slot k of the command carries coefficient
// kCommandOrder[k].
constexpr Coefficient kCommandOrder[kCoefficientCount] = {Ax, Bx, Ay, By, Dx, Dy, R1, R2};

// Result-file order. Value-initialised to zeros; neutral() leaves every touch
// where the panel reports it.
struct Coefficients
{
    std::array<double, kCoefficientCount> values{};

    double &operator[](std::size_t i) { return values[i]; }
    const double &operator[](std::size_t i) const { return values[i]; }
    double *data() { return values.data(); }
    const double *data() const { return values.data(); }
    static constexpr std::size_t size() { return kCoefficientCount; }
    auto begin() { return values.begin(); }
    auto end() { return values.end(); }
    auto begin() const { return values.begin(); }
    auto end() const { return values.end(); }
    void fill(double v) { values.fill(v); }
    bool operator==(const Coefficients &o) const { return values == o.values; }
    bool operator!=(const Coefficients &o) const { return values != o.values; }

    static Coefficients neutral() { return Coefficients{{1, 0, 0, 0, 1, 0, 0, 0}}; }
    // From eight values in the result file's order.
    static Coefficients fromResultOrder(const double *v);
    // From eight values in the command's order.
    static Coefficients fromCommandOrder(const double *v);
    // The eight values in the command's order.
    std::array<double, kCoefficientCount> commandOrder() const;
};

} // namespace calib
