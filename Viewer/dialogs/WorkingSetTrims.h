#pragma once
// The trims of the viewer's working set that follow each editor launch: the first at once, then one
// a second three times, on a thread of the launch's own, so that a launch made while an earlier
// launch's trims still run gets all four of its own too. A thread that has ended is let go at the
// next launch; those still running are stopped and joined with the object.
#include "Framework/WorkerThread.h"
#include <functional>
#include <list>

class CWorkingSetTrims {
public:
    using Trim = std::function<void()>;
    static constexpr int kRepetitions = 3;
    static constexpr DWORD kInterval = 1000;

    // trim: one trim of the process's working set; interval: the pause between two, in ms.
    explicit CWorkingSetTrims(Trim trim = &TrimProcessWorkingSet, DWORD interval = kInterval);
    CWorkingSetTrims(const CWorkingSetTrims&) = delete;
    CWorkingSetTrims& operator=(const CWorkingSetTrims&) = delete;

    // Starts one launch's trims; false when no thread could be started (the launch goes on without).
    bool Schedule();

    static void TrimProcessWorkingSet();

private:
    Trim m_trim;
    DWORD m_interval;
    std::list<WorkerThread> m_threads;
};
