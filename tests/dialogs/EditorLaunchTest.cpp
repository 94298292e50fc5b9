/*
 * Tests LaunchExternalEditor, which takes a picture entry, an editor number and a file number.
 * Editor programs come from numbered registry keys that WriteEditor creates. With the shell call
 * replaced through ModalSeam, the test checks that the chosen file of the picture is passed as one
 * quoted argument and that each invalid request beeps instead. A second test starts a real probe
 * program and reads back the argument it received. A third test checks that CWorkingSetTrims runs
 * a full set of trims for each call to Schedule, even while an earlier set is still running.
 */
#include "Viewer/dialogs/EditorLaunch.h"
#include "Framework/ModalSeam.h"
#include "Framework/RegKey.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/engine/ImageEntry.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/TestPaths.h"
#include "Framework/UniqueHandle.h"
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <vector>

namespace {
void WriteEditor(unsigned index, const std::wstring& path)
{
    RegKey key;
    // Each editor lives under KeyPath\ExternalEditors\<index>, with its program path in the value
    // "Editor".
    key.Create(HKEY_CURRENT_USER,
               (std::wstring(AppSettings::KeyPath) + L"\\ExternalEditors\\" + std::to_wstring(index)).c_str());
    key.SetString(L"Editor", path);
}

// The arguments the stand-in editor wrote, one a line; empty until it has run.
std::wstring ReadArguments(const std::wstring& probe)
{
    HANDLE file = CreateFileW((probe + L".args").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    // A missing file means the probe has not written yet, and the result is empty.
    if (file == INVALID_HANDLE_VALUE) return {};
    std::wstring text(4096, L'\0');
    DWORD read = 0;
    ReadFile(file, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &read, nullptr);
    CloseHandle(file);
    // ReadFile reports bytes, so halving the count gives the number of characters actually read
    // from the 4096-character buffer.
    text.resize(read / sizeof(wchar_t));
    return text;
}

EntryRef RawPair(const std::wstring& basePath)
{
    // File 0 of this entry is the .jpg and file 1 is the .cr2 companion, as the expected launches
    // below show.
    EntryRef entry = MakeEntry(nullptr, std::wstring(basePath), nullptr, 0, 1, L"jpg", false);
    entry->AddCompanionExtension(L"cr2");
    return entry;
}

class EditorLaunchTest : public testing::Test {
protected:
    std::vector<UINT> beeps;
    std::vector<std::wstring> started;
    RegistrySandbox registry;
    CWorkingSetTrims trimmer;
};

TEST_F(EditorLaunchTest, TheEditorGetsTheChosenFileAsOneQuotedArgument)
{
    // Records beeps and shell launches instead of performing them.
    ScopedModalSeam seam{ModalSeam{
        .messageBeep = [this](UINT type) {
            beeps.push_back(type);
            return TRUE;
        },
        .executeWithShell = [this](SHELLEXECUTEINFOW* info) {
            started.push_back(std::wstring(info->lpFile) + L" " + info->lpParameters);
            EXPECT_EQ(0u, info->fMask);
            EXPECT_EQ(SW_SHOWNORMAL, info->nShow);
            EXPECT_EQ(nullptr, info->lpVerb);
            return TRUE;
        }}};
    WriteEditor(0, L"C:\\Tools\\paint.exe");
    WriteEditor(1, L"C:\\Tools\\raw.exe");
    EntryRef picture = RawPair(L"C:\\Trip\\IMG 0001");

    // The arguments after the entry are the editor number and then the file number: editor 1 with
    // file 1 starts raw.exe on the .cr2.
    EXPECT_TRUE(LaunchExternalEditor(picture.Get(), 1, 1, trimmer));
    EXPECT_TRUE(LaunchExternalEditor(picture.Get(), 0, 0, trimmer));
    EXPECT_EQ((std::vector<std::wstring>{L"C:\\Tools\\raw.exe \"C:\\Trip\\IMG 0001.cr2\"",
                                         L"C:\\Tools\\paint.exe \"C:\\Trip\\IMG 0001.jpg\""}),
              started);
    EXPECT_TRUE(beeps.empty());

    // No picture, a file past the picture's files, an editor number without key: one beep each.
    started.clear();
    EXPECT_FALSE(LaunchExternalEditor(nullptr, 0, 0, trimmer));
    EXPECT_FALSE(LaunchExternalEditor(picture.Get(), 0, 2, trimmer));
    EXPECT_FALSE(LaunchExternalEditor(picture.Get(), 2, 0, trimmer));
    EXPECT_TRUE(started.empty());
    EXPECT_EQ((std::vector<UINT>{MB_ICONHAND, MB_ICONHAND, MB_ICONHAND}), beeps);
}

TEST_F(EditorLaunchTest, ARealEditorReceivesAPathWithSpacesAndForeignLettersExactly)
{
    TempFolder folder;
    const std::wstring probe = folder.File(L"probe editor.exe");
    // The copy's name contains a space, so the program path itself must survive quoting.
    ASSERT_TRUE(CopyFileW((TestProgramFolder() + L"\\editorprobe.exe").c_str(), probe.c_str(), FALSE))
        << "editorprobe.exe is built with the tests";
    WriteEditor(0, probe);
    const std::wstring base = folder.File(L"Vacances d\u2019\u00E9t\u00E9 \u590F\\Plage \u00E0 midi");
    EntryRef picture = RawPair(base);

    ASSERT_TRUE(LaunchExternalEditor(picture.Get(), 0, 1, trimmer));
    std::wstring arguments;
    // Polls every 100 ms, for at most 300 rounds or about 30 s, because the probe runs on its own
    // schedule.
    for (int i = 0; i < 300 && arguments.empty(); ++i) {
        Sleep(100);
        arguments = ReadArguments(probe);
    }
    // The probe writes one argument per line, so a single line means the path arrived as one
    // argument.
    EXPECT_EQ(base + L".cr2\n", arguments);
}

TEST(WorkingSetTrimsTest, ALaunchWhileAnEarlierLaunchsTrimsRunGetsItsOwnFourTrims)
{
    // Each Schedule call should run kRepetitions + 1 trims, so two calls should run twice that
    // many.
    constexpr int kTrimsOfTwoLaunches = 2 * (CWorkingSetTrims::kRepetitions + 1);
    const UniqueHandle firstTrimRuns(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const UniqueHandle letFirstTrimEnd(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const UniqueHandle allTrimmed(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<int> trims{0};
    CWorkingSetTrims schedule(
        [&] {
            const int trim = ++trims;
            // The first trim blocks until the second Schedule call has been made, which forces the
            // two calls to overlap.
            if (trim == 1) {
                // The first launch's trims are still running when the second launch comes.
                SetEvent(firstTrimRuns.Get());
                WaitForSingleObject(letFirstTrimEnd.Get(), INFINITE);
            }
            if (trim == kTrimsOfTwoLaunches) SetEvent(allTrimmed.Get());
        },
        0);

    ASSERT_TRUE(schedule.Schedule());
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(firstTrimRuns.Get(), 10000));
    ASSERT_TRUE(schedule.Schedule());
    SetEvent(letFirstTrimEnd.Get());

    // The event is set only when the count reaches both launches' total; if the second call were
    // folded into the first, the count would stay short and the wait would time out.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(allTrimmed.Get(), 10000)) << trims.load() << " trims";
}
}
