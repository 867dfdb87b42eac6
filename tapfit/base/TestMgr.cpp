/*
 * Hands out the process's single mode register, built on first use.
 */
#include "tapfit_base/TestMgr.h"

TestMgr *TestMgr::instance()
{
    static TestMgr mgr;
    return &mgr;
}
