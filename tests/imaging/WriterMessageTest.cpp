#include "Viewer/imaging/WriterMessage.h"
#include "Framework/ModalSeam.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
// A worker hands its message and goes on, so that one that fails again and again (a decode out of
// memory at every picture of a slideshow, an import to a full disk at every shot) would pile up the
// same box for the user to answer over and over: a message the window is still to show, or shows,
// is not queued again; once answered it may come again.
TEST(WriterMessage, AMessageWaitingOrShownIsNotQueuedASecondTime)
{
    const struct {
        const char* name;
        std::vector<std::wstring> handed;
        std::vector<std::wstring> handedWhileFirstShows;
        std::vector<std::wstring> handedAfterwards;
        std::vector<std::wstring> shown;
    } cases[] = {
        {"the same three times", {L"low memory", L"low memory", L"low memory"}, {}, {}, {L"low memory"}},
        {"others in between", {L"a", L"b", L"a", L"b"}, {}, {}, {L"a", L"b"}},
        {"again while it shows", {L"a"}, {L"a", L"b"}, {}, {L"a", L"b"}},
        {"again once answered", {L"a"}, {}, {L"a"}, {L"a", L"a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::wstring> shown;
        const ScopedModalSeam seam({.messageBox = [&](HWND, const wchar_t* text, const wchar_t*, UINT) {
            shown.push_back(text);
            if (shown.size() == 1)
                for (const std::wstring& text : c.handedWhileFirstShows) HandWriterMessage(nullptr, text, L"", MB_OK);
            return IDOK;
        }});
        // No window: each waits until this thread shows what was handed.
        for (const std::wstring& text : c.handed) HandWriterMessage(nullptr, text, L"", MB_OK);
        ShowHandedWriterMessages(nullptr);
        for (const std::wstring& text : c.handedAfterwards) HandWriterMessage(nullptr, text, L"", MB_OK);
        ShowHandedWriterMessages(nullptr);
        EXPECT_EQ(c.shown, shown);
    }
}
}
