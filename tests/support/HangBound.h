#pragma once
// A test's own bound on steps that could hang (a deadlock it guards against): when the scope has not
// ended within the bound, the test fails at once, naming what hung, and its process ends, since the
// threads left waiting would hold the test's end too.
#include "Framework/UniqueHandle.h"
#include <windows.h>
#include <string>
#include <thread>

class HangBound {
public:
    HangBound(std::string what, DWORD milliseconds);
    HangBound(const HangBound&) = delete;
    HangBound& operator=(const HangBound&) = delete;
    ~HangBound();

private:
    UniqueHandle m_ended;
    std::thread m_watch;
};
