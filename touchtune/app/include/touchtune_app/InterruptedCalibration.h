// A calibration run (tapfit) killed while the controller held the neutral
// calibration leaves a journal in the state folder. touchtune puts it back at
// start through `padctl calibration repair`, the suite's one repair, and
// shows what it said.
#pragma once

#include <QString>

namespace touchtune {

// True when the state folder holds a journal whose run has ended.
bool interruptedCalibrationLeft();

// Runs `padctl calibration repair` beside touchtune (or in toolFolder) when
// a journal was left; returns its report (empty when there was nothing to
// do). Waits for it, bounded.
QString repairInterruptedCalibration(const QString &toolFolder);

} // namespace touchtune
