#pragma once

#include "tapfit_base/IExam.h"
#include "tapfit_base/ScreenMode.h"

// The screen mode the calibration window last switched to. One per process.
class TestMgr : public IExam
{
    Q_OBJECT

public:
    static TestMgr *instance();

    void setMode(ScreenMode mode) { m_mode = mode; }
    // Unset before the first mode change.
    ScreenMode mode() const { return m_mode; }

private:
    TestMgr() = default;

    ScreenMode m_mode = ScreenMode::Unset;
};
