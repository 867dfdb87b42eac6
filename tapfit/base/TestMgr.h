#pragma once

#include "IExam.h"

// The screen mode the calibration window last switched to. One per process.
class TestMgr : public IExam
{
    Q_OBJECT

public:
    static TestMgr *instance();

    void setMode(int mode) { m_mode = mode; }
    // 0 before the first mode change.
    int mode() const { return m_mode; }

private:
    TestMgr() = default;

    int m_mode = 0;
};
