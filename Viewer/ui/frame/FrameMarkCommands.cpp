/*
 * Toggles the current picture's mark and speaks its rating summary, both through the frame's
 * engine.
 */
#include "Viewer/ui/frame/FrameMarkCommands.h"
#include "Framework/ModalSeam.h"
#include "Viewer/core/LastActivity.h"
#include "Viewer/ui/frame/FrameSpeech.h"
#include "Viewer/ui/frame/MainFrame.h"

LRESULT CFrameMarkCommands::OnSpeakRating(WORD, WORD, HWND, BOOL&)
{
    m_frame.Speech().SpeakTextAsync(SpokenRatingText(m_frame.Engine().GetCurrentEntry(true).Get()));
    return 0;
}

LRESULT CFrameMarkCommands::OnToggleMark(WORD, WORD, HWND, BOOL&)
{
    LastActivityCode = 303.0;
    CImageEngine& engine = m_frame.Engine();
    // An empty list beeps, while a list with no current entry returns silently.
    if (engine.GetEntryCount() == 0) {
        PlayMessageBeep(MB_ICONEXCLAMATION);
        return 0;
    }
    const EntryRef entry(engine.GetCurrentEntry(true));
    if (!entry) return 0;
    // A flag of 0 marks the group and any other value unmarks it.
    engine.SetMarkedForGroup(entry.Get(), *entry->GetMarkedFlag() == 0);
    // Shown again so that the view draws the mark.
    m_frame.Navigation().ShowEntry(entry, false);
    return 0;
}
