// What a calibration run tells the window around it. Kept on the shared
// target screen, paintBackground::instance().
#pragma once

#include <QString>

struct RunFlags
{
    // The run has taken all its touches: EXIT and RETRY are live. Cleared by
    // RETRY and while a point is taken again.
    bool calibrationDone = false;
    // The line under the result table when a point is off the others (empty
    // when none is); EXIT sends nothing while it is set.
    QString outlierText;
    // EXIT was touched while a point is off.
    bool exitRefused = false;
};
