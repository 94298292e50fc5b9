#pragma once
// The fixture of the frame's tests.
#include "Viewer/ui/frame/MainFrame.h"
#include "Framework/ModalSeam.h"
#include "Framework/RegKey.h"
#include "Framework/UniqueHandle.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/engine/ViewImageHandoff.h"
#include "tests/engine/ActivityWatch.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScopedComApartment.h"
#include "tests/support/ScopedResourceModule.h"
#include "tests/support/TestPaths.h"
#include <gtest/gtest.h>
#include <string>
#include <iterator>
#include <utility>
#include <vector>

// What the frame has around it as Run makes it: the English library as resource module, a registered
// message loop and a private settings key. The wake-up message is one of this test's own, so that a
// viewer's real wake-up broadcast never reaches a frame of the test (nor this test's a viewer).
class FrameSurroundingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_library.Loaded());
        m_previousWakeUp = WakeUpMessage;
        WakeUpMessage = RegisterWindowMessageW(
            (L"LumenfoldFrameTestWakeUp." + std::to_wstring(GetCurrentProcessId())).c_str());
        RegisterMessageLoop(&m_loop);
        // The floating windows open only where a test asks for them.
        for (size_t i = 0; i < std::size(kShowSettings); ++i) {
            m_shown[i] = *kShowSettings[i];
            *kShowSettings[i] = 0;
        }
    }

    void TearDown() override
    {
        UnregisterMessageLoop();
        WakeUpMessage = m_previousWakeUp;
        for (size_t i = 0; i < std::size(kShowSettings); ++i) *kShowSettings[i] = m_shown[i];
    }

    static void PumpFor(DWORD milliseconds)
    {
        const DWORD start = GetTickCount();
        MSG message{};
        while (GetTickCount() - start < milliseconds) {
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            Sleep(5);
        }
    }

    // Pumps until the picture of the file (its base path and ".png") is the frame's current one and
    // the one in its view.
    static bool ViewShows(CMainFrame& frame, const std::wstring& file)
    {
        for (int i = 0; i < 1000; ++i) {
            PumpFor(10);
            const EntryRef current = frame.Engine().GetCurrentEntry(true);
            const std::wstring base = current ? current->CopyName().basePath : std::wstring();
            CriticalSectionScope lock(ViewLock);
            if (current && base + L".png" == file && current->GetBitmap() && DisplayedBitmap == current->GetBitmap())
                return true;
        }
        return false;
    }

    // The activity codes this thread stored while run ran, in order; the workers' are left out.
    template <class Run>
    static std::vector<double> ActivityCodesDuring(Run&& run)
    {
        const DWORD thread = GetCurrentThreadId();
        std::vector<double> codes;
        {
            const ScopedActivityWatch watch([thread, &codes](double code) {
                if (GetCurrentThreadId() == thread) codes.push_back(code);
            });
            run();
        }
        return codes;
    }

    const ScopedComApartment m_apartment;
    const ScopedResourceModule m_library{L"Lumenfold.Core.EN.dll"};
    RegistrySandbox m_sandbox;
    TempFolder m_folder;
    // Further folders, which go after the frame that may still watch them.
    TempFolders m_moreFolders;
    MessageLoop m_loop;

private:
    // A box that no replacement of the test answers (a worker's message the test left unshown, which
    // the frame shows as it goes) fails the test, where a real box would wait for ever.
    const ScopedModalSeam m_unansweredBoxes{
        ModalSeam{.messageBox = [](HWND, const wchar_t* text, const wchar_t*, UINT) {
            ADD_FAILURE() << "a box no test answers: " << testing::PrintToString(std::wstring(text));
            return IDOK;
        }}};
    UINT m_previousWakeUp = 0;
    static constexpr DWORD* kShowSettings[] = {&AppSettings::ShowHistogram, &AppSettings::ShowShootingData,
                                                &AppSettings::ShowBookmarkList, &AppSettings::ShowExternalEditors};
    DWORD m_shown[std::size(kShowSettings)]{};
};

// The frame as Run makes it, in its surroundings.
class FrameTest : public FrameSurroundingsTest {
protected:
    void SetUp() override
    {
        FrameSurroundingsTest::SetUp();
        ASSERT_TRUE(m_frame.CreateMainWindow());
    }

    void TearDown() override
    {
        m_frame.DestroyWindow();
        FrameSurroundingsTest::TearDown();
    }

    // Sends the wake-up with a new atom holding text, and lets the message loop handle it once it is
    // idle, as the program's loop does; returns the text.
    std::wstring WakeUp(const std::wstring& text)
    {
        SendMessageW(m_frame.m_hWnd, WakeUpMessage, GlobalAddAtomW(text.c_str()), 0);
        RunIdleLoop();
        return text;
    }
    // What the program's message loop does once its queue is empty.
    void RunIdleLoop()
    {
        while (m_loop.OnIdle()) {
        }
    }

    // By its text: the number of a deleted atom soon names another one (the table is the desktop's).
    static bool AtomExists(const std::wstring& text) { return GlobalFindAtomW(text.c_str()) != 0; }

    static std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

    // Lists the image folder (subfolders too) in the frame's engine and makes the named file current.
    // Its failed assertions end only this call: callers wrap it in ASSERT_NO_FATAL_FAILURE, so that a
    // test never goes on without its picture (and through a current entry that is not there).
    void ShowFileOfFolder(const std::wstring& relativePath, const std::vector<std::wstring>& files)
    {
        for (const std::wstring& name : files) {
            const std::wstring path = m_folder.File(name);
            CreateDirectoryW(path.substr(0, path.rfind(L'\\')).c_str(), nullptr);
            UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
            ASSERT_TRUE(file);
        }
        const DWORD subFolders = AppSettings::SubFoldersBrowsing;
        AppSettings::SubFoldersBrowsing = 1;
        const bool opened = m_frame.OpenRequests().OpenPath(m_folder.Path().c_str(), nullptr);
        AppSettings::SubFoldersBrowsing = subFolders;
        ASSERT_TRUE(opened);
        CImageEngine& engine = m_frame.Engine();
        for (int i = 0; i < 500 && engine.GetEntryCount() < files.size(); ++i) PumpFor(20);
        ASSERT_EQ(files.size(), engine.GetEntryCount());
        for (uint32_t position = 1; position <= files.size(); ++position) {
            EntryRef entry = engine.GoToPosition(position);
            if (entry && entry->CopyName().basePath + L".jpg" == m_folder.File(relativePath)) return;
        }
        FAIL() << "not listed";
    }

    RegKey Settings() const
    {
        RegKey key;
        key.Open(HKEY_CURRENT_USER, AppSettings::KeyPath, KEY_READ);
        return key;
    }

    CMainFrame m_frame{false, false};
};
