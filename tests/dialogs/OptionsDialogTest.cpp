/*
 * Tests for the options dialog that open it modally through DialogDriver, act on its controls the
 * way a user would, and then check both the process-wide AppSettings values and the DWORDs written
 * under the settings key. Run opens the dialog and hands the live window to a callback. It then
 * closes the dialog with Cancel unless the callback already closed it, and returns the message
 * boxes shown along the way. The helpers find a control by first finding its page: the child of
 * control 1057 that holds that page's marker id. They then send the same messages a click, pick or
 * page switch would produce. The fixture saves every global in kTouched and the target colour
 * profile before each test and puts them back afterwards, so tests run in any order.
 */
#include "Viewer/dialogs/OptionsDialog.h"
#include "Viewer/core/ActionPlugInHost.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/CommandLine.h"
#include "Viewer/core/ProcessState.h"
#include "Viewer/core/StartModeSwitches.h"
#include "Viewer/core/LanguageLibrary.h"
#include "Viewer/dialogs/DialogSkin.h"
#include "Framework/UniqueGdiObject.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScopedResourceModule.h"
#include "tests/dialogs/TextsFit.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {
using namespace AppSettings;

// Every process-wide value the dialog may change, put back after each test.
DWORD* const kTouched[] = {
    &RightClickMagnifier, &SmartMouseAcceleration, &AutoModeInterval, &EnableInvertedZoomScrolling,
    &HideZoomMouseCursor, &SubFoldersBrowsing, &EnableRating, &EnableLabelling, &EnableUrgency,
    &LabellingConvention, &CreateSidecarFiles, &EmbedMetadata, &PrefixFileNamesWithRating, &EnableFilePrefixes,
    &EnableFileOwerwrite, &EnableExifAutoRotate, &EnableFileDeletion, &EnableMoveToRecycleBin,
    &EnableExitFromEscapeKey, &EnableFileNameInCaption, &EnableHistogramDataCompression,
    &EnablePerChannelHistogramNormalization, &EnableCopiedStampOverlay, &PreserveSourceFolderHierarchy,
    &ReuseLastPictureFolder, &ReuseLastKeepCopyFolder, &WrapImageList, &EnableMessageBeep, &AutoHideTaskbar,
    &AutoHideMouseCursor, &SortByDateTime, &DownscaleLargeImages, &EnableMultiFrameSupport,
    &SaveBookmarksAcrossSessions, &MemoryUsageGuideNumber, &EnableRatingAutoAdvance, &EnableAbortableImageLoading,
    &SmoothPixelsInZoomModes, &StretchSmallImages,
};

// The pages, found by a control only they hold.
enum Page { Display, Mouse, Rating, Files, PlugIns, General, Performance };
// Indexed by Page, so the order must follow the enum. Each id is looked up only among one page's
// own children.
constexpr int kMarker[] = {1027, 1043, 1042, 1046, 1074, 1032, 1120};

// Walks the direct children of control 1057 and returns the first one holding the page's marker as
// its own child. Returns nullptr when no page has the marker, as for the plug-ins page when there
// are no plug-in records.
HWND PageOf(HWND dialog, Page page)
{
    for (HWND child = GetWindow(GetDlgItem(dialog, 1057), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetDlgItem(child, kMarker[page])) return child;
    return nullptr;
}

// Looks the id up only inside the given page, because the same id can sit on two pages: 1052 is
// clicked on both the Rating and the Files page.
HWND Control(HWND dialog, Page page, int id)
{
    return GetDlgItem(PageOf(dialog, page), id);
}

void Click(HWND dialog, Page page, int id)
{
    // BM_CLICK makes the button act as if it were pressed, so its page gets the same BN_CLICKED it
    // would get from the mouse and its rules run.
    SendMessageW(Control(dialog, page, id), BM_CLICK, 0, 0);
}

bool Checked(HWND dialog, Page page, int id)
{
    // Only BST_CHECKED counts, so an indeterminate box reads as unchecked.
    return SendMessageW(Control(dialog, page, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool Enabled(HWND dialog, Page page, int id)
{
    return IsWindowEnabled(Control(dialog, page, id)) != FALSE;
}

// Shown by the page itself, whether or not the page is the one on view.
bool Shown(HWND dialog, Page page, int id)
{
    // Reads the WS_VISIBLE bit itself rather than calling IsWindowVisible, which also requires
    // every parent to be visible and so would report false for any control on a page that is not
    // in view.
    return (GetWindowLongW(Control(dialog, page, id), GWL_STYLE) & WS_VISIBLE) != 0;
}

// Chooses a list item the way a user does: the selection, then the notification to the page.
void Choose(HWND dialog, Page page, int id, int position)
{
    HWND list = Control(dialog, page, id);
    // CB_SETCURSEL sends no notification of its own. Without the WM_COMMAND that follows, the page
    // would never apply its rules for the new choice.
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(position), 0);
    // Sent to the list's parent, which is the page, with the list handle in lParam, as a real
    // selection change would be.
    SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

std::wstring SelectedText(HWND dialog, Page page, int id)
{
    HWND list = Control(dialog, page, id);
    const auto position = SendMessageW(list, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL returns CB_ERR (-1) when nothing is selected, and that case reads as an empty
    // string.
    if (position < 0) return L"";
    wchar_t text[256]{};
    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(text));
    return text;
}

void SelectPage(HWND dialog, int position)
{
    HWND chooser = GetDlgItem(dialog, 1056);
    SendMessageW(chooser, LB_SETCURSEL, static_cast<WPARAM>(position), 0);
    // LB_SETCURSEL does not notify either, so the dialog itself receives LBN_SELCHANGE from its
    // chooser to switch pages.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1056, LBN_SELCHANGE), reinterpret_cast<LPARAM>(chooser));
}

void Close(HWND dialog, WORD id = IDCANCEL)
{
    // Acts like a press of the button with that id. The null lParam makes it look as if it came
    // from no particular control.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

// Fixture for the tests. Globals are saved and restored around each test, and m_settings reads
// back what the dialog wrote.
class OptionsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every LoadUiString comparison and the dialog's texts depend on this module. A failed
        // ASSERT in SetUp skips the test body.
        ASSERT_TRUE(m_library.Loaded());
        // m_saved keeps the same order as kTouched; RestoreSettings relies on that order to put
        // each value back in its place.
        for (DWORD* value : kTouched) m_saved.push_back(*value);
        m_savedProfile = CustomTargetColorProfile.Get();
        // Each test opens on the first chooser position unless it sets another.
        LastOptionsPage = 0;
        CommandLineColorProfile = false;
        // The key the dialog's writes are read back from through Stored and QueryString.
        m_settings.Create(HKEY_CURRENT_USER, KeyPath, KEY_ALL_ACCESS);
    }
    void TearDown() override
    {
        RestoreSettings();
        CustomTargetColorProfile.Set(m_savedProfile);
        CommandLineColorProfile = false;
        LastOptionsPage = 0;
    }

    // Opens the dialog, lets drive change it, and closes it (Cancel) unless drive did; the message
    // boxes shown on the way.
    std::vector<ShownMessage> Run(const std::function<void(HWND)>& drive, OptionsServices services = {})
    {
        // The defaults give the dialog no target profiles and the fixture's own plug-in records,
        // which are empty unless a test fills m_plugIns first.
        if (!services.enumerateProfiles) services.enumerateProfiles = [](HANDLE) { return std::vector<std::wstring>{}; };
        if (!services.plugIns) services.plugIns = &m_plugIns;
        // The callback runs while DoModal is showing the dialog. The visibility check means a
        // callback that already closed the dialog is not sent a second Cancel.
        DialogDriver driver([&](HWND dialog) {
            drive(dialog);
            if (IsWindowVisible(dialog)) Close(dialog);
        });
        COptionsDialog dialog(std::move(services));
        // Blocks until the dialog ends, so RestartNoticeShown and the captured messages are read
        // only after every store has happened.
        dialog.DoModal(nullptr);
        m_restartNoticeShown = dialog.RestartNoticeShown();
        return driver.messages;
    }

    void RestoreSettings()
    {
        // Also called between the cases of a table test, so one case's changes do not become the
        // next case's starting values.
        for (size_t index = 0; index < std::size(kTouched); ++index) *kTouched[index] = m_saved[index];
    }

    // Gives nullopt when the dialog wrote no value, which lets tests assert that nothing was
    // stored.
    std::optional<DWORD> Stored(const wchar_t* name) const { return m_settings.QueryDword(name); }

    // Declared before m_settings, so it is constructed before the key is opened and destroyed
    // after it is closed.
    RegistrySandbox m_sandbox;
    ScopedResourceModule m_library{L"Lumenfold.Core.EN.dll"};
    RegKey m_settings;
    std::vector<ActionPlugInRecord> m_plugIns;
    bool m_restartNoticeShown = false;

private:
    std::vector<DWORD> m_saved;
    Bstr m_savedProfile;
};
}

// The test expects all four ways of closing, Cancel included, to store the change and update the
// global just as OK does.
TEST_F(OptionsDialogTest, EveryWayOfClosingStoresTheChangesLikeOk)
{
    struct Way {
        const char* name;
        std::function<void(HWND)> close;
    };
    // Escape and the close box are followed by PumpPostedMessages, so any step of the close that
    // is posted rather than sent finishes before the visibility check.
    const Way ways[] = {
        {"OK", [](HWND dialog) { Close(dialog, IDOK); }},
        {"Cancel", [](HWND dialog) { Close(dialog, IDCANCEL); }},
        {"Escape",
         [](HWND dialog) {
             // Passes a key-down addressed to the chooser through IsDialogMessageW, which is the
             // route the dialog manager gives a real Escape press.
             MSG escape{GetDlgItem(dialog, 1056), WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
             IsDialogMessageW(dialog, &escape);
             PumpPostedMessages();
         }},
        {"close box",
         [](HWND dialog) {
             SendMessageW(dialog, WM_CLOSE, 0, 0);
             PumpPostedMessages();
         }},
    };
    for (const Way& way : ways) {
        // Reset for each way, so the click always switches prefixes from 0 to 1 and a stored 1 can
        // only come from this round.
        EnableFilePrefixes = 0;
        Run([&](HWND dialog) {
            Click(dialog, Files, 1046);
            way.close(dialog);
            // Checked inside the callback so that Run's own fallback Cancel cannot be what closed
            // the dialog.
            EXPECT_FALSE(IsWindowVisible(dialog)) << way.name << " ends the dialog";
        });
        // value_or(0) makes a missing value fail as well as a wrong one.
        EXPECT_EQ(1u, Stored(L"EnableFilePrefixes").value_or(0)) << way.name;
        EXPECT_EQ(1u, EnableFilePrefixes) << way.name;
    }
}

TEST_F(OptionsDialogTest, OpenAndCloseUnchangedNormalisesFlagsSlidersAndLists)
{
    // Out-of-range values go in, and an unchanged open and close must write normalised ones. For
    // example, EnableRating 5 is stored as 1, SmartMouseAcceleration 500 as 300, AutoModeInterval
    // 1100 as 1000, and RightClickMagnifier 20 as 200.
    EnableRating = 5;
    SmartMouseAcceleration = 500;
    MemoryUsageGuideNumber = 200;
    AutoModeInterval = 1100;
    DownscaleLargeImages = 40;
    LabellingConvention = 5;
    RightClickMagnifier = 20;
    SortByDateTime = 0;
    Run([](HWND) {});
    const std::map<std::wstring, DWORD> expected{
        {L"EnableRating", 1},          {L"SmartMouseAcceleration", 300}, {L"MemoryUsageGuideNumber", 96},
        {L"AutoModeInterval", 1000},   {L"DownscaleLargeImages", 112},   {L"LabellingConvention", 0},
        {L"RightClickMagnifier", 200}, {L"SortByDateTime", 0},
    };
    // 12345 appears in none of the expected values, so a value that was not written cannot pass.
    for (const auto& [name, value] : expected) EXPECT_EQ(value, Stored(name.c_str()).value_or(12345)) << name;
    // The normalised interval also replaces the value this run uses, not only the stored one.
    EXPECT_EQ(1000u, AutoModeInterval);
}

TEST_F(OptionsDialogTest, TheRestartSettingsAreTakenFromTheRegistryWithTheirDefaults)
{
    // Only MultiSampling is stored, and as 7. It must show checked and be written back as 1, while
    // the absent values take the defaults listed below.
    m_settings.SetDword(L"MultiSampling", 7);
    Run([](HWND dialog) {
        EXPECT_FALSE(Checked(dialog, Display, 1027)) << "hardware acceleration is off when not stored";
        EXPECT_TRUE(Checked(dialog, Display, 1031));
        EXPECT_FALSE(Checked(dialog, Performance, 1028));
    });
    const std::map<std::wstring, DWORD> expected{{L"DisableHWA", 1},           {L"DisableSMP", 1},
                                                 {L"EnableICC", 0},            {L"OverrideTargetProfile", 0},
                                                 {L"MultiSampling", 1}};
    for (const auto& [name, value] : expected) EXPECT_EQ(value, Stored(name.c_str()).value_or(12345)) << name;
    // Nothing was changed in the dialog, so no restart is asked for even though values were
    // written.
    EXPECT_FALSE(m_restartNoticeShown);
}

// Read as the start-up reads every option: any value of 4 bytes, whatever its type.
TEST_F(OptionsDialogTest, ARestartSettingStoredAsFourOtherBytesIsShownAndKeptAsTheStartUpReadsIt)
{
    const DWORD zero = 0;
    // Four zero bytes of REG_BINARY instead of a REG_DWORD. The test expects them to be read as 0,
    // which shows acceleration on, and to be kept as 0.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(m_settings.Get(), L"DisableHWA", 0, REG_BINARY,
                                            reinterpret_cast<const BYTE*>(&zero), sizeof(zero)));
    Run([](HWND dialog) { EXPECT_TRUE(Checked(dialog, Display, 1027)) << "hardware acceleration is on"; });
    EXPECT_EQ(0u, Stored(L"DisableHWA").value_or(12345));
    EXPECT_FALSE(m_restartNoticeShown);
}

// After a start whose switch gave this run its own slideshow interval, and with a stored target
// profile that the list cannot show, the dialog opened and cancelled keeps both as they were: the
// run goes on with its interval and no restart is asked for.
TEST_F(OptionsDialogTest, WhatTheDialogCannotShowItKeeps)
{
    // Three stored profiles: one in angle brackets, a full path, and a bare file name.
    const wchar_t* const profiles[] = {L"<Automatic>", L"C:\\Elsewhere\\Studio.icc", L"LumenfoldPrinter.icc"};
    // Colour management and the override: both on (the list shows the profiles), the override off,
    // both off (the list is off and shows the default).
    const std::pair<DWORD, DWORD> colourSettings[] = {{1, 1}, {1, 0}, {0, 0}};
    for (const wchar_t* profile : profiles) {
        for (const auto& [managed, overridden] : colourSettings) {
            SCOPED_TRACE(testing::Message() << "managed " << managed << " override " << overridden << " "
                                            << testing::PrintToString(std::wstring(profile)));
            m_settings.SetDword(L"EnableICC", managed);
            m_settings.SetDword(L"OverrideTargetProfile", overridden);
            m_settings.SetString(L"CustomTargetColorProfile", profile);
            // This run uses the stored profile only when the override is on and the profile starts
            // with '<'. Otherwise the profile in use is empty.
            const Bstr inUse(overridden && profile[0] == L'<' ? profile : L"");
            CustomTargetColorProfile.Set(inUse);
            m_settings.SetDword(L"AutoModeInterval", 2000);
            AutoModeInterval = 2000;
            // The switch gives this run 3000 ms while the registry keeps 2000 ms. StartModes is
            // cleared afterwards so the flags set by the switches do not carry into the dialog.
            CommandLine start(L"-a 3000", true);
            ReadStartModeSwitches(start);
            StartModes = StartModeFlags{};
            ASSERT_EQ(3000u, AutoModeInterval);

            const std::vector<ShownMessage> messages = Run([](HWND dialog) {
                // The list shows the stored 2000 ms, not the 3000 ms this run was started with.
                EXPECT_EQ(L"2s", SelectedText(dialog, Mouse, 1113)) << "the user's own interval";
                // The close comes after the scan has filled the list, where its choice counts.
                HWND list = Control(dialog, Display, 1093);
                // The first item holds this text until the background profile scan has filled the
                // list.
                const std::wstring pending = LoadUiString(10124);
                const auto firstItem = [list] {
                    wchar_t text[256]{};
                    SendMessageW(list, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
                    return std::wstring(text);
                };
                // Polls for up to 500 rounds of at most 20 ms each, about ten seconds, pumping
                // posted messages so the scan's result can arrive. The loop ends early once the
                // first item changes.
                for (int round = 0; round < 500 && firstItem() == pending; ++round) {
                    PumpPostedMessages();
                    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
                }
                EXPECT_NE(pending, firstItem()) << "the list holds the scan's result";
            });

            // After Cancel, the stored interval, this run's interval, the stored profile string
            // and the profile in use must all be exactly as they were before the dialog opened.
            EXPECT_EQ(2000u, Stored(L"AutoModeInterval").value_or(0));
            EXPECT_EQ(3000u, AutoModeInterval) << "this run keeps its interval";
            EXPECT_EQ(profile, m_settings.QueryString(L"CustomTargetColorProfile").value_or(L"absent"));
            EXPECT_EQ(inUse.View(), CustomTargetColorProfile.Get().View());
            EXPECT_TRUE(messages.empty()) << "no restart notice";
        }
    }
}

// A pick in the list is the user's: it replaces this run's interval too.
TEST_F(OptionsDialogTest, AnIntervalPickedInTheListReplacesTheOneOfThisRun)
{
    m_settings.SetDword(L"AutoModeInterval", 2000);
    // Stored 2000 ms and a run value of 3000 ms differ, so the test can tell which one a pick
    // replaces. Picking position 23 must set both to 5000.
    AutoModeInterval = 3000;
    Run([](HWND dialog) { Choose(dialog, Mouse, 1113, 23); });
    EXPECT_EQ(5000u, Stored(L"AutoModeInterval").value_or(0));
    EXPECT_EQ(5000u, AutoModeInterval);
}

TEST_F(OptionsDialogTest, AForcedTargetProfileShowsColourManagementOnAndLockedAndStoresNone)
{
    // With the profile forced, the two boxes show checked but locked and the list is locked. None
    // of the three colour values may be written, yet other settings such as DisableHWA are still
    // stored.
    CommandLineColorProfile = true;
    Run([](HWND dialog) {
        for (int id : {1029, 1094}) {
            EXPECT_TRUE(Checked(dialog, Display, id)) << id;
            EXPECT_FALSE(Enabled(dialog, Display, id)) << id;
        }
        EXPECT_FALSE(Enabled(dialog, Display, 1093));
    });
    EXPECT_FALSE(Stored(L"EnableICC"));
    EXPECT_FALSE(Stored(L"OverrideTargetProfile"));
    EXPECT_FALSE(m_settings.QueryString(L"CustomTargetColorProfile"));
    EXPECT_EQ(1u, Stored(L"DisableHWA").value_or(0));
}

TEST_F(OptionsDialogTest, TheUpdateCheckBoxWritesOnlyTheChangeOfOnOrOff)
{
    struct Case {
        std::optional<DWORD> stored;
        bool click;
        std::optional<DWORD> expected;
    };
    // Each case lists the stored value or none, whether the box is clicked, and the expected
    // result. Without a click, even 1440 or an absent value stays exactly as it was. A click from
    // off writes 1, and a click from on writes 0.
    const Case cases[] = {
        {std::nullopt, false, std::nullopt}, {std::nullopt, true, 1}, {0, true, 1},
        {1440, false, 1440},                 {1440, true, 0},         {0, false, 0},
    };
    for (const Case& test : cases) {
        // Deleted first, so a case without a stored value really starts with none.
        m_settings.DeleteValue(L"UpdateCheckInterval");
        if (test.stored) m_settings.SetDword(L"UpdateCheckInterval", *test.stored);
        Run([&](HWND dialog) {
            // The box shows checked for any nonzero stored value.
            EXPECT_EQ(test.stored.value_or(0) != 0, Checked(dialog, General, 1032));
            if (test.click) Click(dialog, General, 1032);
        });
        EXPECT_EQ(test.expected, Stored(L"UpdateCheckInterval"))
            << "stored " << test.stored.value_or(99) << " clicked " << test.click;
    }
}

TEST_F(OptionsDialogTest, TheRulesTieTheControlsTogether)
{
    struct Case {
        const char* name;
        std::function<void()> before;
        std::function<void(HWND)> change;
        std::function<void(HWND)> check;
    };
    // Each case sets the globals the dialog reads when it opens, makes a change, and then checks
    // the state of the linked controls and globals while the dialog is still open.
    const Case cases[] = {
        {"a labelling convention other than 0 turns urgency off and locks it",
         [] { EnableLabelling = 1; EnableUrgency = 1; LabellingConvention = 0; },
         [](HWND dialog) { Choose(dialog, Rating, 1062, 2); },
         [](HWND dialog) {
             EXPECT_FALSE(Checked(dialog, Rating, 1063));
             EXPECT_FALSE(Enabled(dialog, Rating, 1063));
             EXPECT_EQ(0u, EnableUrgency);
             // Going back to position 0 unlocks urgency but does not check it again.
             Choose(dialog, Rating, 1062, 0);
             EXPECT_TRUE(Enabled(dialog, Rating, 1063));
             EXPECT_FALSE(Checked(dialog, Rating, 1063));
         }},
        {"unchecking the only storage box chooses the other",
         [] { EnableRating = 1; CreateSidecarFiles = 1; EmbedMetadata = 0; PrefixFileNamesWithRating = 0; },
         [](HWND dialog) { Click(dialog, Rating, 1049); },
         [](HWND dialog) {
             EXPECT_FALSE(Checked(dialog, Rating, 1049));
             EXPECT_TRUE(Checked(dialog, Rating, 1051));
             EXPECT_EQ(1u, EmbedMetadata);
         }},
        {"without rating, labelling and urgency the storage boxes are off and locked",
         [] { EnableRating = 1; CreateSidecarFiles = 1; },
         [](HWND dialog) { Click(dialog, Rating, 1042); },
         [](HWND dialog) {
             for (int id : {1049, 1051, 1052}) {
                 EXPECT_FALSE(Checked(dialog, Rating, id)) << id;
                 EXPECT_FALSE(Enabled(dialog, Rating, id)) << id;
             }
             EXPECT_FALSE(Enabled(dialog, Rating, 1045));
         }},
        {"rating prefixes lock the sort box and name the reason in its caption",
         [] { EnableRating = 1; SortByDateTime = 2; PrefixFileNamesWithRating = 1; },
         [](HWND) {},
         [](HWND dialog) {
             // With rating prefixes on, the sort box's caption contains text 1125 and the box is
             // locked. Clicking 1052 on the Rating page turns the prefixes off, which leaves the
             // plain caption and an enabled box.
             HWND sort = Control(dialog, General, 1102);
             wchar_t caption[256]{};
             GetWindowTextW(sort, caption, 256);
             EXPECT_NE(std::wstring::npos, std::wstring(caption).find(LoadUiString(1125)));
             EXPECT_FALSE(IsWindowEnabled(sort));
             Click(dialog, Rating, 1052);
             GetWindowTextW(sort, caption, 256);
             EXPECT_EQ(std::wstring::npos, std::wstring(caption).find(LoadUiString(1125)));
             EXPECT_EQ(L"Sort by date and time:", std::wstring(caption));
             EXPECT_TRUE(IsWindowEnabled(sort));
         }},
        {"the sort list shows its placeholder while off and the first choice when switched on",
         [] { SortByDateTime = 0; },
         [](HWND) {},
         [](HWND dialog) {
             // Sort off shows text 10116 in a locked list. Switching it on selects the first of
             // the four choices, which is value 1.
             EXPECT_EQ(LoadUiString(10116), SelectedText(dialog, General, 1126));
             EXPECT_FALSE(Enabled(dialog, General, 1126));
             Click(dialog, General, 1102);
             EXPECT_EQ(LoadUiString(10117), SelectedText(dialog, General, 1126));
             EXPECT_EQ(4, SendMessageW(Control(dialog, General, 1126), CB_GETCOUNT, 0, 0));
             EXPECT_EQ(1u, SortByDateTime);
         }},
        {"downscaling switched on from 0 takes 112 MB",
         [] { DownscaleLargeImages = 0; },
         [](HWND dialog) { Click(dialog, Performance, 1122); },
         [](HWND dialog) {
             // Switching on from 0 takes 112, and the list's choice starts with "112MB ".
             // Switching off again shows text 10115.
             EXPECT_EQ(112u, DownscaleLargeImages);
             EXPECT_EQ(0u, SelectedText(dialog, Performance, 1117).find(L"112MB "));
             Click(dialog, Performance, 1122);
             EXPECT_EQ(LoadUiString(10115), SelectedText(dialog, Performance, 1117));
         }},
        {"the sliders switched on from 0 start at 100 and 32",
         [] { SmartMouseAcceleration = 0; MemoryUsageGuideNumber = 0; },
         [](HWND dialog) {
             // While the value is 0, the label 1065 is shown in the slider's place and 1028 is
             // locked. Switching on shows the slider at 100 and the other slider at 32.
             EXPECT_FALSE(Enabled(dialog, Performance, 1028));
             EXPECT_TRUE(Shown(dialog, Mouse, 1065)) << "the label stands in the slider's place";
             EXPECT_FALSE(Shown(dialog, Mouse, 1058));
             Click(dialog, Mouse, 1060);
             Click(dialog, Performance, 1120);
         },
         [](HWND dialog) {
             EXPECT_EQ(100, SendMessageW(Control(dialog, Mouse, 1058), TBM_GETPOS, 0, 0));
             EXPECT_TRUE(Shown(dialog, Mouse, 1058));
             EXPECT_FALSE(Shown(dialog, Mouse, 1065));
             EXPECT_EQ(32, SendMessageW(Control(dialog, Performance, 1123), TBM_GETPOS, 0, 0));
             EXPECT_TRUE(Enabled(dialog, Performance, 1028));
             EXPECT_EQ(100u, SmartMouseAcceleration);
             EXPECT_EQ(32u, MemoryUsageGuideNumber);
         }},
        {"the magnifier's list follows its box",
         [] { RightClickMagnifier = 800; },
         [](HWND dialog) { Click(dialog, Mouse, 1043); },
         [](HWND dialog) {
             // Unchecking the magnifier locks both of its controls, and the list falls back to
             // 200% even though 800 was set.
             EXPECT_FALSE(Enabled(dialog, Mouse, 1059));
             EXPECT_FALSE(Enabled(dialog, Mouse, 1132));
             EXPECT_EQ(L"200%", SelectedText(dialog, Mouse, 1059));
         }},
        {"folder reuse and the recycle bin follow their boxes",
         [] { ReuseLastPictureFolder = 1; ReuseLastKeepCopyFolder = 1; EnableFileDeletion = 1; },
         [](HWND dialog) {
             // Clicking these boxes off unchecks and locks the keep-copy folder reuse box and
             // locks the recycle bin box.
             Click(dialog, General, 1092);
             Click(dialog, Files, 1052);
         },
         [](HWND dialog) {
             EXPECT_FALSE(Checked(dialog, General, 1095));
             EXPECT_FALSE(Enabled(dialog, General, 1095));
             EXPECT_FALSE(Enabled(dialog, Files, 1055));
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RestoreSettings();
        test.before();
        Run([&](HWND dialog) {
            test.change(dialog);
            test.check(dialog);
        });
    }
}

TEST_F(OptionsDialogTest, ASliderMovedBeforeAPageSwitchKeepsItsPosition)
{
    SmartMouseAcceleration = 100;
    MemoryUsageGuideNumber = 32;
    Run([](HWND dialog) {
        // TBM_SETPOS does not notify the page, so the 250 and 64 can only be stored if the dialog
        // reads the positions from the sliders themselves. The page switch and the click on
        // another page must not reset them.
        SendMessageW(Control(dialog, Mouse, 1058), TBM_SETPOS, TRUE, 250);
        SendMessageW(Control(dialog, Performance, 1123), TBM_SETPOS, TRUE, 64);
        SelectPage(dialog, 2);
        Click(dialog, Rating, 1042);
        EXPECT_EQ(250, SendMessageW(Control(dialog, Mouse, 1058), TBM_GETPOS, 0, 0));
    });
    EXPECT_EQ(250u, Stored(L"SmartMouseAcceleration").value_or(0));
    EXPECT_EQ(64u, Stored(L"MemoryUsageGuideNumber").value_or(0));
}

TEST_F(OptionsDialogTest, TheRestartNoticeSaysWhatNeedsTheRestart)
{
    struct Case {
        const char* name;
        std::function<void(HWND)> change;
        std::optional<UINT> notice;
    };
    // Each case expects either exactly one message, the named notice, or none at all.
    // m_restartNoticeShown must agree with that.
    const Case cases[] = {
        {"hardware acceleration on", [](HWND dialog) { Click(dialog, Display, 1027); Click(dialog, Display, 1031); }, 10110},
        {"multisampling", [](HWND dialog) { Click(dialog, Display, 1031); }, 10109},
        {"multisampling undone",
         [](HWND dialog) {
             // Two clicks return multisampling to the stored 0, so nothing differs from the stored
             // state and no notice is given.
             Click(dialog, Display, 1031);
             Click(dialog, Display, 1031);
         },
         std::nullopt},
    };
    for (const Case& test : cases) {
        // Both values are stored before each case, so each case starts from acceleration off and
        // multisampling off.
        m_settings.SetDword(L"DisableHWA", 1);
        m_settings.SetDword(L"MultiSampling", 0);
        std::vector<std::wstring> texts;
        for (const ShownMessage& message : Run(test.change)) texts.push_back(message.text);
        const std::vector<std::wstring> expected =
            test.notice ? std::vector<std::wstring>{LoadUiString(*test.notice)} : std::vector<std::wstring>{};
        EXPECT_EQ(expected, texts) << test.name;
        EXPECT_EQ(test.notice.has_value(), m_restartNoticeShown) << test.name;
    }
}

TEST_F(OptionsDialogTest, ReopeningShowsTheLastChosenPageAndMissingPagesShiftTheNumbers)
{
    Run([](HWND dialog) {
        EXPECT_TRUE(IsWindowVisible(PageOf(dialog, Display)));
        // Without plug-in records, position 4 is already the general page. That position is
        // remembered in LastOptionsPage when the dialog closes.
        SelectPage(dialog, 4);
    });
    EXPECT_EQ(4, LastOptionsPage);
    Run([](HWND dialog) {
        EXPECT_TRUE(IsWindowVisible(PageOf(dialog, General))) << "without plug-ins position 4 is the general page";
        EXPECT_EQ(nullptr, PageOf(dialog, PlugIns));
    });
    // Past the last of the six positions: the test expects that none of the pages is shown.
    LastOptionsPage = 6;
    Run([](HWND dialog) {
        for (Page page : {Display, Mouse, Rating, Files, General, Performance})
            EXPECT_FALSE(IsWindowVisible(PageOf(dialog, page))) << page;
    });
}

TEST_F(OptionsDialogTest, TabMovesFromTheChooserIntoThePage)
{
    Run([](HWND dialog) {
        // Tab from the chooser must land on a control whose parent is the first page, not skip
        // over the page.
        HWND next = GetNextDlgTabItem(dialog, GetDlgItem(dialog, 1056), FALSE);
        EXPECT_EQ(PageOf(dialog, Display), GetParent(next));
    });
}

TEST_F(OptionsDialogTest, ThePlugInsPageListsEachRecordReadOnly)
{
    // Record 0 is filled in; record 1 keeps its defaults except for Enabled 0, and its empty
    // fields show as "N/A".
    m_plugIns.resize(2);
    m_plugIns[0].DisplayName = Bstr(L"Sharpen");
    m_plugIns[0].VersionInformation = Bstr(L"1.2");
    m_plugIns[0].Description = Bstr(L"Makes edges crisp");
    // The hotkey uses the HKM_GETHOTKEY layout: the virtual key in the low byte and the modifier
    // flags in the high byte.
    m_plugIns[0].AssignedHotkey = 'S' | (HOTKEYF_CONTROL << 8);
    m_plugIns[1].Enabled = 0;
    Run([](HWND dialog) {
        HWND list = Control(dialog, PlugIns, 1074);
        ASSERT_EQ(2, ListView_GetItemCount(list));
        wchar_t text[128]{};
        ListView_GetItemText(list, 0, 0, text, 128);
        EXPECT_EQ(std::wstring(L"Sharpen 1.2"), text);
        ListView_GetItemText(list, 1, 0, text, 128);
        EXPECT_EQ(std::wstring(L"N/A N/A"), text);
        wchar_t detail[128]{};
        // The detail fields show the first record, which the test expects to be selected when the
        // page opens.
        GetWindowTextW(Control(dialog, PlugIns, 1075), detail, 128);
        EXPECT_EQ(std::wstring(L"Makes edges crisp"), detail);
        GetWindowTextW(Control(dialog, PlugIns, 1076), detail, 128);
        EXPECT_EQ(std::wstring(L"N/A"), detail);
        EXPECT_EQ('S' | (HOTKEYF_CONTROL << 8), SendMessageW(Control(dialog, PlugIns, 1071), HKM_GETHOTKEY, 0, 0));
        EXPECT_TRUE(Checked(dialog, PlugIns, 1077));
        // Selecting record 1 and deselecting record 0 moves the details to record 1, whose enabled
        // box reads unchecked. Its three controls stay locked because the page only shows the
        // records.
        ListView_SetItemState(list, 1, LVIS_SELECTED, LVIS_SELECTED);
        ListView_SetItemState(list, 0, 0, LVIS_SELECTED);
        EXPECT_FALSE(Checked(dialog, PlugIns, 1077));
        for (int id : {1077, 1071, 1078}) EXPECT_FALSE(Enabled(dialog, PlugIns, id)) << id;
    });
}

// A chooser row has two lines for its page's description under the title. Each description, set in
// the chooser's own second-line font and wrapped in the row's width less its inset on both sides
// (half the bold "EM" each), needs no third line: the test display's fonts are wider than Windows'
// own, and a third line would be cut off.
TEST_F(OptionsDialogTest, EveryPageDescriptionFitsTheTwoLinesOfItsChooserRow)
{
    Run([](HWND dialog) {
        const HWND chooser = GetDlgItem(dialog, 1056);
        // The font is owned here and freed at scope end. The bold font belongs to the chooser and
        // is only borrowed.
        const UniqueGdiObject<HFONT> secondLineFont(CreateSkinFont(dialog, 85, FW_NORMAL));
        const auto boldFont = reinterpret_cast<HFONT>(SendMessageW(chooser, WM_GETFONT, 0, 0));
        ASSERT_TRUE(secondLineFont && boldFont);
        RECT row{};
        ASSERT_NE(LB_ERR, SendMessageW(chooser, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)));
        HDC dc = GetDC(chooser);
        SIZE boldEm{};
        HGDIOBJ previous = SelectObject(dc, boldFont);
        GetTextExtentPoint32W(dc, L"EM", 2, &boldEm);
        SelectObject(dc, secondLineFont.get());
        TEXTMETRICW line{};
        GetTextMetricsW(dc, &line);
        constexpr int kRowMargin = 1;
        // The row width less 1 px of margin on each side and half the bold "EM" on each side. For
        // example, a 300 px row with a 20 px "EM" leaves 300 - 2 - 20 = 278 px.
        const int width = row.right - row.left - 2 * kRowMargin - 2 * (boldEm.cx / 2);
        for (UINT description : {10093u, 10095u, 10097u, 10099u, 10103u, 10105u}) {
            const std::wstring text = LoadUiString(description);
            RECT needed{0, 0, width, 0};
            // With DT_CALCRECT, DrawTextW only measures: it wraps the text at the given width and
            // sets bottom to the height of the wrapped text.
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed, DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
            // A height of no more than two line heights means the wrapped text takes at most two
            // lines.
            EXPECT_LE(needed.bottom, 2 * line.tmHeight) << testing::PrintToString(text);
        }
        // Reselects the original font before releasing the DC, so the DC does not hand back the
        // borrowed or freed fonts.
        SelectObject(dc, previous);
        ReleaseDC(chooser, dc);
    });
}

// Every text of the pages, and every choice of their lists, has the room it needs in its control's
// own font.
TEST_F(OptionsDialogTest, EveryTextAndEveryChoiceOfAPagesListHasTheRoomItNeeds)
{
    Run([](HWND dialog) {
        int lists = 0;
        for (Page page : {Display, Mouse, Rating, Files, General, Performance}) {
            // The plug-ins page is left out, since by default it has no records and is not
            // created.
            ExpectTextsFitTheirControls(PageOf(dialog, page), ButtonsAre::CheckBoxes);
            for (HWND list = GetWindow(PageOf(dialog, page), GW_CHILD); list; list = GetWindow(list, GW_HWNDNEXT)) {
                wchar_t className[32]{};
                GetClassNameW(list, className, 32);
                if (_wcsicmp(className, L"ComboBox") != 0) continue;
                ++lists;
                // rcItem is the combo's own selection field, the room a chosen item is drawn in.
                // Each item is measured in the combo's font against that width.
                COMBOBOXINFO face{sizeof(face)};
                ASSERT_TRUE(GetComboBoxInfo(list, &face));
                HDC dc = GetDC(list);
                HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)));
                const auto count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
                for (int item = 0; item < count; ++item) {
                    wchar_t text[256]{};
                    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(text));
                    SIZE size{};
                    GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &size);
                    EXPECT_LE(size.cx, face.rcItem.right - face.rcItem.left) << testing::PrintToString(std::wstring(text));
                }
                SelectObject(dc, previous);
                ReleaseDC(list, dc);
            }
        }
        // Requiring at least six lists stops the test from passing when the ComboBox search finds
        // nothing.
        EXPECT_GE(lists, 6);
    });
}
