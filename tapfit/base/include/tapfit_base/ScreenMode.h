// What the calibration window and the menu around it show. The numbers are
// the ids the function menu emits and the log lines name, so they are kept.
#pragma once

#include <QObject>

namespace tapfit {
Q_NAMESPACE

enum class ScreenMode : int {
    // The menu's choice for a control it does not know.
    NoChoice = -1,
    // The mode register before the first mode change. Like every number
    // not listed here: a calibration window with no screen content.
    Unset = 0,
    SwapCheck = 10,    // axis swap check, results in COA.txt
    InvxCheck = 11,    // X inversion check, INVX.txt
    InvyCheck = 12,    // Y inversion check, INVY.txt
    Calibration = 13,  // the nine targets
    Verification = 14, // the five crosses after a write-back
    Settings = 101,    // the settings screen
    ImageExport = 102, // the image export screen
};
Q_ENUM_NS(ScreenMode)

constexpr int screenModeId(ScreenMode mode)
{
    return static_cast<int>(mode);
}

// Any id, also one without a screen of its own: such a mode shows an empty
// calibration window.
constexpr ScreenMode screenModeFromId(int id)
{
    return static_cast<ScreenMode>(id);
}

} // namespace tapfit

using tapfit::ScreenMode;
using tapfit::screenModeFromId;
using tapfit::screenModeId;
