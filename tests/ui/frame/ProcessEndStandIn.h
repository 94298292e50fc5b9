#pragma once
// Stands in, for its scope, for the end of the process where it stands (EndProcessAtOnce) that a
// frame's close may come to: notes each ending's exit code and whether the folder's quick slots had
// been saved by then, and lets the test's stuck thread go, as the end of the process would.
#include "Framework/ModalSeam.h"
#include "Framework/RegKey.h"
#include "Viewer/engine/marks/QuickSlotStore.h"
#include "Viewer/ui/frame/MainFrame.h"
#include <functional>
#include <string>
#include <utility>
#include <vector>

class ProcessEndStandIn {
public:
    ProcessEndStandIn(CMainFrame& frame, const std::wstring& folder, std::function<void()> letStuckThreadGo)
        : m_slotsValue(QuickSlotValueName(frame.Engine().GetFolderIdentityText(folder.c_str()))),
          m_letStuckThreadGo(std::move(letStuckThreadGo)),
          m_seam(ModalSeam{.endProcessAtOnce = [this](UINT exitCode) { End(exitCode); }})
    {
    }
    ProcessEndStandIn(const ProcessEndStandIn&) = delete;
    ProcessEndStandIn& operator=(const ProcessEndStandIn&) = delete;

    std::vector<UINT> endings;
    bool slotsSavedFirst = false;

private:
    void End(UINT exitCode)
    {
        endings.push_back(exitCode);
        RegKey slots;
        slotsSavedFirst = slots.Open(HKEY_CURRENT_USER, QuickSlotsKeyPath.c_str(), KEY_READ) == ERROR_SUCCESS &&
                          slots.QueryString(m_slotsValue.c_str(), 1024).has_value();
        m_letStuckThreadGo();
    }

    const std::wstring m_slotsValue;
    const std::function<void()> m_letStuckThreadGo;
    ScopedModalSeam m_seam;
};
