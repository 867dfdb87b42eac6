#include "TestMgr.h"

TestMgr *TestMgr::instance()
{
    static TestMgr mgr;
    return &mgr;
}
