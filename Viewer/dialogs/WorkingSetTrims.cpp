#include "Viewer/dialogs/WorkingSetTrims.h"

CWorkingSetTrims::CWorkingSetTrims(Trim trim, DWORD interval) : m_trim(std::move(trim)), m_interval(interval) {}

void CWorkingSetTrims::TrimProcessWorkingSet()
{
    SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
}

bool CWorkingSetTrims::Schedule()
{
    m_threads.remove_if([](const WorkerThread& thread) { return !thread.Running(); });
    WorkerThread& thread = m_threads.emplace_back();
    // The editor starts paging in much of its own code and data: giving back the viewer's memory now
    // lets it do so without paging the viewer's out piece by piece.
    const HRESULT started = thread.Start(L"trim", [trim = m_trim, interval = m_interval](WorkerThread& self) {
        for (int repetition = 0;; ++repetition) {
            trim();
            if (repetition == kRepetitions) return S_OK;
            if (WaitForSingleObject(self.StopEvent(), interval) == WAIT_OBJECT_0) return S_OK;
        }
    });
    if (SUCCEEDED(started)) return true;
    m_threads.pop_back();
    return false;
}
