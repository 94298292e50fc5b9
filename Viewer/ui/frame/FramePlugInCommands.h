#pragma once
// The action plug-ins' hot keys: each press runs the plug-in's Process on the current picture on a
// thread of its own, so that a plug-in that takes its time (or asks the user something) never holds
// up the viewer, nor its close. A refresh the plug-in asks for comes back to the frame's thread as a
// message.
#include "Framework/MessageMap.h"
#include "Framework/WorkerThread.h"
#include "Shared/ActionPlugIn.h"
#include "Viewer/core/ActionPlugInHost.h"
#include <list>
#include <memory>

class CMainFrame;
class CImageEntry;

// Process on the entry's files, with a hidden window of the calling thread over the frame as the
// plug-in's parent. A refresh (behaviours 1 and 2) releases the entry's picture and asks the frame to
// show the entry again; a failure hands the frame the plug-in's own description, or the program's
// general text, for an error box it shows. Returns Process's result.
HRESULT RunPlugInAction(HWND frame, IImageStackActionPlugIn& plugIn, CImageEntry& entry);

class CFramePlugInCommands : public MessageMapHost {
public:
    BEGIN_MESSAGE_MAP(CFramePlugInCommands)
        COMMAND_RANGE_HANDLER(kFirstPlugInCommand, kFirstPlugInCommand + kPlugInCommandCount - 1, OnPlugInAction)
    END_MESSAGE_MAP()

    explicit CFramePlugInCommands(CMainFrame& frame) : m_frame(frame) {}

    // For the close, once the user's work is saved: waits up to timeoutMs, all together, for the
    // actions still running (each holds its plug-in and its entry until it ends), serving what they
    // send to this thread. True when none is left running.
    bool EndActions(DWORD timeoutMs) noexcept;

private:
    LRESULT OnPlugInAction(WORD, WORD command, HWND, BOOL&);
    // Forgets the threads of actions that have ended.
    void ForgetEndedActions();

    CMainFrame& m_frame;
    std::list<std::unique_ptr<WorkerThread>> m_actions;
};
