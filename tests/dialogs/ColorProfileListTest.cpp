/*
 * Tests the colour profile list on a page of the options dialog. It checks that the list is
 * disabled while a scan runs and that it shows each installed monitor profile under its
 * description, or under its file name when the description is empty. It also checks which entry
 * starts selected and what the registry and AppSettings hold after the dialog closes.
 * PlacedProfile puts a real profile file in the system colour folder for the length of a test. Run
 * opens the dialog modally through DialogDriver, hands the window to a test's callback, then
 * presses OK if the dialog is still open, and returns the messages shown meanwhile.
 */
#include "Viewer/dialogs/OptionsDialog.h"
#include "Framework/UniqueHandle.h"
#include "Viewer/core/ActionPlugInHost.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/LanguageLibrary.h"
#include "tests/support/DialogDriver.h"
#include "tests/imaging/TestProfiles.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScopedResourceModule.h"
#include "tests/support/TestPaths.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Control id of the profile combo box; ProfileList finds it on whichever page window holds it.
constexpr int kProfileList = 1093;

// A generated profile placed in the system's colour directory under a unique .icm name (Wine lists
// only .icm files there), removed again afterwards.
class PlacedProfile {
public:
    // Writes the file with CREATE_NEW, which fails if the name exists; the unique name avoids
    // clashes with earlier runs. A failed open or write only records a test failure, so the test
    // goes on without the file.
    explicit PlacedProfile(const std::wstring& description)
    {
        wchar_t system[MAX_PATH]{};
        GetSystemDirectoryW(system, MAX_PATH);
        fileName = L"LumenfoldOptions" + UniqueName() + L".icm";
        path = std::wstring(system) + L"\\spool\\drivers\\color\\" + fileName;
        ByteVector bytes = ProfileWithDescription("desc", description);
        // Offset 12 of an ICC profile header holds the device class signature.
        memcpy(&bytes[12], "mntr", 4);  // a monitor profile: the list shows no other class
        UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        DWORD written = 0;
        EXPECT_TRUE(file && WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    }
    // Copying is deleted so that only one object deletes the file.
    PlacedProfile(const PlacedProfile&) = delete;
    PlacedProfile& operator=(const PlacedProfile&) = delete;
    ~PlacedProfile() { DeleteFileW(path.c_str()); }

    std::wstring fileName;
    std::wstring path;
};

HWND ProfileList(HWND dialog)
{
    // Walks the child windows of control 1057 in z-order and returns the first list found; null
    // when no child holds one.
    for (HWND page = GetWindow(GetDlgItem(dialog, 1057), GW_CHILD); page; page = GetWindow(page, GW_HWNDNEXT))
        if (HWND list = GetDlgItem(page, kProfileList)) return list;
    return nullptr;
}

std::wstring ItemText(HWND list, int position)
{
    // The buffer is zeroed so that a CB_GETLBTEXT that fails, for example on a position past the
    // end, yields an empty string.
    wchar_t text[256]{};
    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(text));
    return text;
}

std::vector<std::wstring> Items(HWND list)
{
    std::vector<std::wstring> items;
    // CB_ERR is -1, so a failed count runs no iterations and gives an empty vector.
    const auto count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
    for (int position = 0; position < count; ++position) items.push_back(ItemText(list, position));
    return items;
}

// Serves the dialog's thread until the scan has filled the list.
bool WaitForScan(HWND list)
{
    // The scan counts as pending only while the list holds exactly one item equal to UI string
    // 10124; any other count or text counts as finished. With 500 rounds of at most 20 ms each,
    // the wait gives up after about 10 s of idle time and returns false.
    const std::wstring pending = LoadUiString(10124);
    for (int round = 0; round < 500; ++round) {
        PumpPostedMessages();
        if (SendMessageW(list, CB_GETCOUNT, 0, 0) != 1 || ItemText(list, 0) != pending) return true;
        // Sleeps until input arrives or 20 ms pass, so the loop does not spin between checks.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return false;
}

class ColorProfileListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_library.Loaded());
        // Restored in TearDown, because the tests overwrite this setting.
        m_saved = AppSettings::CustomTargetColorProfile.Get();
        m_settings.Create(HKEY_CURRENT_USER, AppSettings::KeyPath, KEY_ALL_ACCESS);
        m_settings.SetDword(L"EnableICC", 1);
        m_settings.SetDword(L"OverrideTargetProfile", 1);
        // Resets the remembered page so that every test opens the dialog in the same state.
        LastOptionsPage = 0;
    }
    void TearDown() override { AppSettings::CustomTargetColorProfile.Set(m_saved); }

    // If the callback leaves the dialog open, it is closed with IDOK, which applies the choices
    // that the tests then read back from the registry.
    std::vector<ShownMessage> Run(const std::function<void(HWND)>& drive, OptionsServices services = {})
    {
        std::vector<ActionPlugInRecord> none;
        // The empty plug-in list lives on this frame and outlives the dialog, because DoModal
        // returns before Run does.
        services.plugIns = &none;
        DialogDriver driver([&](HWND dialog) {
            drive(dialog);
            if (IsWindowVisible(dialog)) SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        });
        COptionsDialog dialog(std::move(services));
        dialog.DoModal(nullptr);
        return driver.messages;
    }

    RegistrySandbox m_sandbox;
    ScopedResourceModule m_library{L"Lumenfold.Core.EN.dll"};
    RegKey m_settings;

private:
    Bstr m_saved;
};
}

TEST_F(ColorProfileListTest, APlacedProfileIsListedUnderItsDescriptionAndChosenWhenStored)
{
    const PlacedProfile profile(L"Lumenfold test monitor");
    // The setting holds the full path and the registry value holds only the file name; the test
    // checks both forms after closing.
    AppSettings::CustomTargetColorProfile.Set(profile.path);
    m_settings.SetString(L"CustomTargetColorProfile", profile.fileName);
    const auto messages = Run([&](HWND dialog) {
        HWND list = ProfileList(dialog);
        // This is checked before WaitForScan, while the placeholder item is still the only entry.
        EXPECT_FALSE(IsWindowEnabled(list)) << "disabled while the scan runs";
        ASSERT_TRUE(WaitForScan(list));
        const std::vector<std::wstring> items = Items(list);
        EXPECT_NE(items.end(), std::find(items.begin(), items.end(), L"Lumenfold test monitor"));
        EXPECT_NE(items.end(), std::find(items.begin(), items.end(), L"sRGB IEC61966-2.1"));
        EXPECT_EQ(L"Lumenfold test monitor", ItemText(list, static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0))));
        EXPECT_TRUE(IsWindowEnabled(list));
    });
    // Pressing OK with the stored profile still selected leaves the file name unchanged and shows
    // no message.
    EXPECT_EQ(profile.fileName, m_settings.QueryString(L"CustomTargetColorProfile").value_or(L""));
    EXPECT_TRUE(messages.empty()) << "the profile did not change";
}

TEST_F(ColorProfileListTest, AProfileWithoutDescriptionIsListedUnderItsFileNameAndChoosingItNeedsARestart)
{
    const PlacedProfile profile(L"");
    // With no stored profile, the sRGB entry is expected to be selected (see the check below).
    AppSettings::CustomTargetColorProfile.Set(L"");
    const auto messages = Run([&](HWND dialog) {
        HWND list = ProfileList(dialog);
        ASSERT_TRUE(WaitForScan(list));
        // A start index of -1 makes CB_FINDSTRINGEXACT search the whole list from the top.
        const auto position = SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(profile.fileName.c_str()));
        ASSERT_NE(CB_ERR, position);
        EXPECT_EQ(L"sRGB IEC61966-2.1", ItemText(list, static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0))));
        SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(position), 0);
    });
    EXPECT_EQ(profile.fileName, m_settings.QueryString(L"CustomTargetColorProfile").value_or(L""));
    // Compared case-insensitively, because the stored path is only required to name the same file.
    EXPECT_EQ(0, lstrcmpiW(profile.path.c_str(), AppSettings::CustomTargetColorProfile.Get().c_str()));
    // Choosing another profile shows exactly one message, UI string 10109.
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(LoadUiString(10109), messages[0].text);
}

// The list cannot show a profile that is not installed: the default stands in for it, and the
// stored name stays until the user picks another.
TEST_F(ColorProfileListTest, AVanishedProfileShowsTheDefaultAndStaysStoredUntilTheUserPicks)
{
    // This file is never created, so the scan cannot find it.
    const std::wstring gone = L"C:\\windows\\system32\\spool\\drivers\\color\\LumenfoldGone.icm";
    AppSettings::CustomTargetColorProfile.Set(gone);
    m_settings.SetString(L"CustomTargetColorProfile", L"LumenfoldGone.icm");
    const auto messages = Run([](HWND dialog) {
        HWND list = ProfileList(dialog);
        ASSERT_TRUE(WaitForScan(list));
        EXPECT_EQ(L"sRGB IEC61966-2.1", ItemText(list, static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0))));
    });
    // The "absent" fallback tells a deleted value apart from an empty one.
    EXPECT_EQ(L"LumenfoldGone.icm", m_settings.QueryString(L"CustomTargetColorProfile").value_or(L"absent"));
    EXPECT_EQ(gone, std::wstring(AppSettings::CustomTargetColorProfile.Get().View()));
    EXPECT_TRUE(messages.empty()) << "nothing changed";
}

TEST_F(ColorProfileListTest, ClosingBeforeTheScanEndsKeepsTheStoredProfile)
{
    AppSettings::CustomTargetColorProfile.Set(L"C:\\colour\\kept.icm");
    m_settings.SetString(L"CustomTargetColorProfile", L"kept.icm");
    OptionsServices slow;
    // The stub returns once the stop handle is signalled or after 2 s; an empty callback makes Run
    // close the dialog while the scan is still waiting.
    slow.enumerateProfiles = [](HANDLE stop) {
        WaitForSingleObject(stop, 2000);
        return std::vector<std::wstring>{L"late.icm"};
    };
    // Four rounds open and close the dialog during a pending scan; the stored profile must survive
    // every one.
    for (int round = 0; round < 4; ++round) {
        const auto messages = Run([](HWND) {}, slow);
        EXPECT_TRUE(messages.empty());
    }
    EXPECT_EQ(L"kept.icm", m_settings.QueryString(L"CustomTargetColorProfile").value_or(L""));
    EXPECT_EQ(L"C:\\colour\\kept.icm", std::wstring(AppSettings::CustomTargetColorProfile.Get().View()));
}
