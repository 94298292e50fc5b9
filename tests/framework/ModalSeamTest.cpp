#include "Framework/ModalSeam.h"
#include "Framework/CriticalSection.h"
#include "Framework/WorkerThread.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>

TEST(ModalSeam, ReplacementsRecordAndAnswerAndAreRestored)
{
    std::wstring seenText, seenCaption;
    UINT seenType = 0, seenBeep = 0;
    {
        ScopedModalSeam seam({
            .messageBox = [&](HWND, const wchar_t* text, const wchar_t* caption, UINT type) {
                seenText = text; seenCaption = caption; seenType = type; return IDYES;
            },
            .messageBeep = [&](UINT type) { seenBeep = type; return TRUE; },
            .keyState = [](int key) -> SHORT { return key == VK_SHIFT ? SHORT(0x8000) : SHORT(0); },
        });
        EXPECT_EQ(IDYES, ShowMessageBox(nullptr, L"Delete?", L"Lumenfold", MB_YESNO));
        EXPECT_TRUE(PlayMessageBeep(MB_ICONEXCLAMATION));
        EXPECT_LT(QueryKeyState(VK_SHIFT), 0);
        EXPECT_EQ(0, QueryKeyState(VK_CONTROL));

        {
            ScopedModalSeam inner({.messageBox = [](HWND, const wchar_t*, const wchar_t*, UINT) { return IDNO; }});
            EXPECT_EQ(IDNO, ShowMessageBox(nullptr, L"x", L"y", MB_YESNO));
        }
        EXPECT_EQ(IDYES, ShowMessageBox(nullptr, L"again", L"Lumenfold", MB_YESNO)) << "the outer seam is back";
    }
    EXPECT_EQ(L"again", seenText);
    EXPECT_EQ(L"Lumenfold", seenCaption);
    EXPECT_EQ(static_cast<UINT>(MB_YESNO), seenType);
    EXPECT_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), seenBeep);
}

#ifdef LUMENFOLD_CHECKS
// A modal loop runs the thread's timers, posted commands and sent messages inside it, and any of
// them may need a lock the thread holds: checked builds end the process at the loop's entry, naming
// the lock, whether the loop is the real one or a test's replacement (which answers at once, so that
// without the check the process lives on and the test fails).
TEST(ModalSeam, EveryModalLoopEnteredWhileHoldingALockFailsAtOnceNamingTheLock)
{
    struct Case {
        const char* loop;
        std::function<void()> enter;
    };
    const ModalSeam answering{
        .messageBox = [](HWND, const wchar_t*, const wchar_t*, UINT) { return IDOK; },
        .modalDialog = [](HINSTANCE, UINT, HWND, DLGPROC, LPARAM) { return INT_PTR(IDOK); },
        .openWithShell = [](HWND, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, int) {
            return reinterpret_cast<HINSTANCE>(33);
        },
        .executeWithShell = [](SHELLEXECUTEINFOW*) { return TRUE; },
        .chooseFileToOpen = [](OPENFILENAMEW*) { return FALSE; },
        .shellFileOperation = [](SHFILEOPSTRUCTW*) { return 0; },
        .browseForFolder = [](HWND, const wchar_t*, UINT, const wchar_t*, std::wstring&) { return false; },
        .trackPopup = [](HMENU, UINT, int, int, HWND) { return FALSE; },
    };
    const Case cases[] = {
        {"showing a message box", [] { ShowMessageBox(nullptr, L"Delete?", L"Lumenfold", MB_YESNO); }},
        {"running a modal dialog", [] { RunModalDialog(nullptr, 1, nullptr, nullptr, 0); }},
        {"opening with the shell", [] { OpenWithShell(nullptr, L"open", L"page.html", nullptr, nullptr, SW_SHOW); }},
        {"executing with the shell",
         [] {
             SHELLEXECUTEINFOW info{};
             info.cbSize = sizeof(info);
             ExecuteWithShell(&info);
         }},
        {"choosing a file to open",
         [] {
             OPENFILENAMEW request{};
             ChooseFileToOpen(&request);
         }},
        {"running a shell file operation",
         [] {
             SHFILEOPSTRUCTW operation{};
             RunShellFileOperation(&operation);
         }},
        {"browsing for a folder",
         [] {
             std::wstring chosen;
             BrowseForFolder(nullptr, L"Folder", 0, nullptr, chosen);
         }},
        {"tracking a popup menu", [] { TrackPopup(nullptr, TPM_RETURNCMD, 0, 0, nullptr); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.loop);
        EXPECT_DEATH(
            {
                const ScopedModalSeam seam(answering);
                CriticalSection list(LockRank::List);
                CriticalSectionScope listed(list);
                test.enter();
            },
            std::string(test.loop) + " while holding the list lock .rank 200.");
    }
    // The same loops with no lock held pass.
    const ScopedModalSeam seam(answering);
    for (const Case& test : cases) test.enter();

namespace {
// A hidden top-level window of the calling thread, gone with its scope.
class ScopedWindow {
public:
    ScopedWindow() : m_window(CreateWindowExW(0, L"STATIC", L"window", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                              GetModuleHandleW(nullptr), nullptr)) {}
    ScopedWindow(const ScopedWindow&) = delete;
    ScopedWindow& operator=(const ScopedWindow&) = delete;
    ~ScopedWindow() { DestroyWindow(m_window); }
    HWND Get() const noexcept { return m_window; }

private:
    HWND m_window;
};

// Shows a box on a worker named "box shower", answered by the seam; true when the worker showed it.
bool ShowOnWorker(HWND owner)
{
    bool shown = false;
    const ScopedModalSeam seam({.messageBox = [&shown](HWND, const wchar_t*, const wchar_t*, UINT) {
        shown = true;
        return IDOK;
    }});
    WorkerThread worker;
    worker.Start(L"box shower", [owner](WorkerThread&) {
        ShowMessageBox(owner, L"A write failed.", L"Lumenfold", MB_ICONERROR);
        return S_OK;
    });
    worker.Join();
    return shown;
}
}

// A box owned by a window of another thread joins the two threads' input: a worker's box stalls the
// window while the window waits for that worker. Checked builds end the process at such a box, and
// at a worker's box with no owner once the program has a window, naming the worker.
TEST(ModalSeam, ABoxShownOnAnotherThreadThanTheWindowsEndsTheProcessNamingTheThread)
{
    EXPECT_DEATH(
        {
            const ScopedWindow window;
            ShowOnWorker(window.Get());
        },
        "message box shown on thread \\d+ .the worker box shower., not on the thread of the window");
    EXPECT_DEATH(
        {
            const ScopedWindow window;
            ShowOnWorker(nullptr);
        },
        "message box shown on thread \\d+ .the worker box shower., not on the thread of the window");
}

TEST(ModalSeam, TheWindowsThreadAndAProgramWithoutAWindowShowBoxes)
{
    EXPECT_TRUE(ShowOnWorker(nullptr)) << "no window yet";
    const ScopedWindow window;
    const ScopedModalSeam seam({.messageBox = [](HWND, const wchar_t*, const wchar_t*, UINT) { return IDOK; }});
    EXPECT_EQ(IDOK, ShowMessageBox(window.Get(), L"owned", L"Lumenfold", MB_OK));
    EXPECT_EQ(IDOK, ShowMessageBox(nullptr, L"no owner", L"Lumenfold", MB_OK));
}
#endif
