/*
 * Drives the frame's Help, About and Options commands through real dialogs. It checks which
 * templates open, which messages are shown, what the settings hold afterwards, and how the cache
 * and an open histogram panel react to OK. DialogAnswers wraps a DialogDriver so that each dialog
 * the frame shows is first handed to a test callback and then closed with a chosen command.
 * OptionsControl finds a control on whichever options page carries a marker control. The fixture
 * saves the sort and memory settings in SetUp and restores them in TearDown, and it zeroes
 * LastOptionsPage at both ends.
 */
#include "tests/ui/FrameTest.h"
#include "tests/support/DialogDriver.h"
#include "Viewer/core/LanguageLibrary.h"
#include "Viewer/dialogs/PageHost.h"
#include "Viewer/engine/decode/CacheSizer.h"
#include <commctrl.h>
#include <functional>

namespace {
// The page of the options dialog that holds the control.
HWND OptionsControl(HWND dialog, int marker, int id)
{
    // Walks the children of the dialog's 1057 control in window order. The first page that has a
    // child with the marker id is taken, and that page's child with the requested id is returned.
    for (HWND page = GetWindow(GetDlgItem(dialog, 1057), GW_CHILD); page; page = GetWindow(page, GW_HWNDNEXT))
        if (GetDlgItem(page, marker)) return GetDlgItem(page, id);
    // No page carries the marker, so the caller gets a null handle.
    return nullptr;
}

// Answers the frame's dialogs: each is driven, then closed with Cancel or the button given.
class DialogAnswers {
public:
    // drive may be empty (nullptr), in which case each dialog is only closed. closeWith becomes
    // the WPARAM of a WM_COMMAND, so IDOK accepts the dialog and the default IDCANCEL dismisses
    // it.
    explicit DialogAnswers(std::function<void(HWND)> drive, WPARAM closeWith = IDCANCEL)
        : m_driver([drive = std::move(drive), closeWith](HWND dialog) {
              if (drive) drive(dialog);
              // The close is sent after drive, so every control change drive made is already in
              // place when the dialog handles its OK or Cancel.
              SendMessageW(dialog, WM_COMMAND, closeWith, 0);
          })
    {
    }

    // Template ids in the order the driver met the dialogs, for example {106, 104} after Help and
    // then About.
    const std::vector<UINT>& Templates() const { return m_driver.templates; }
    // Only the text of each shown message is kept, in showing order, so tests can compare it
    // against LoadUiString results.
    std::vector<std::wstring> Messages() const
    {
        std::vector<std::wstring> texts;
        for (const ShownMessage& message : m_driver.messages) texts.push_back(message.text);
        return texts;
    }

private:
    DialogDriver m_driver;
};

// Counts the paintings of a window from now on.
class PaintCounter {
public:
    // Subclass id 1, with this object as reference data, is how the static Count reaches the
    // counter. The object must keep one address while subclassed, which is why copying is deleted.
    explicit PaintCounter(HWND window) : m_window(window) { SetWindowSubclass(window, &Count, 1, reinterpret_cast<DWORD_PTR>(this)); }
    PaintCounter(const PaintCounter&) = delete;
    PaintCounter& operator=(const PaintCounter&) = delete;
    // The subclass is removed before the object goes away, so Count never writes through a pointer
    // to a destroyed counter.
    ~PaintCounter() { RemoveWindowSubclass(m_window, &Count, 1); }
    // Starts at zero at construction and counts each WM_PAINT that reaches the window afterwards.
    int paints = 0;

private:
    static LRESULT CALLBACK Count(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self)
    {
        if (message == WM_PAINT) ++reinterpret_cast<PaintCounter*>(self)->paints;
        // Counting only observes: every message, paints included, still goes on to the window's
        // own handling.
        return DefSubclassProc(window, message, wParam, lParam);
    }
    HWND m_window;
};

class FrameDialogCommandsTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // Creates the settings key under HKEY_CURRENT_USER, so that a test opening it finds it
        // even before anything has been written.
        RegKey settings;
        settings.Create(HKEY_CURRENT_USER, AppSettings::KeyPath);
        // Saved here so that TearDown can put back the values these tests overwrite.
        m_sort = AppSettings::SortByDateTime;
        m_memory = AppSettings::MemoryUsageGuideNumber;
        LastOptionsPage = 0;
    }
    void TearDown() override
    {
        AppSettings::SortByDateTime = m_sort;
        AppSettings::MemoryUsageGuideNumber = m_memory;
        LastOptionsPage = 0;
        FrameTest::TearDown();
    }

private:
    DWORD m_sort = 0;
    DWORD m_memory = 0;
};
}

TEST_F(FrameDialogCommandsTest, HelpAndAboutOpenTheirTemplates)
{
    DialogAnswers answers(nullptr);
    // ID_HELP_DIALOG opens template 106 and ID_ABOUT opens template 104. Each is closed with
    // Cancel before the next command is sent.
    SendMessageW(m_frame.m_hWnd, WM_COMMAND, ID_HELP_DIALOG, 0);
    SendMessageW(m_frame.m_hWnd, WM_COMMAND, ID_ABOUT, 0);
    EXPECT_EQ((std::vector<UINT>{106, 104}), answers.Templates());
}

TEST_F(FrameDialogCommandsTest, AChangedSortingIsAnnouncedOnceUnlessTheRestartNoticeWasShown)
{
    AppSettings::SortByDateTime = 0;
    {
        // Clicking 1102 on the page marked by 1032 flips sorting from 0 to 1. Even though the
        // dialog is closed with Cancel, the frame applies the change, shows only template 108 and
        // announces the change once with string 10044.
        DialogAnswers answers([](HWND dialog) { SendMessageW(OptionsControl(dialog, 1032, 1102), BM_CLICK, 0, 0); });
        SendMessageW(m_frame.m_hWnd, WM_COMMAND, ID_OPTIONS, 0);
        EXPECT_EQ(std::vector<UINT>{108}, answers.Templates());
        EXPECT_EQ(std::vector<std::wstring>{LoadUiString(10044)}, answers.Messages());
        EXPECT_EQ(1u, AppSettings::SortByDateTime);
    }
    {
        // The second run clicks 1102 again, which flips sorting back to 0, and then clicks 1031 on
        // the page marked by 1027. Only string 10109 is shown then, not 10044.
        DialogAnswers answers([](HWND dialog) {
            SendMessageW(OptionsControl(dialog, 1032, 1102), BM_CLICK, 0, 0);
            SendMessageW(OptionsControl(dialog, 1027, 1031), BM_CLICK, 0, 0);
        });
        SendMessageW(m_frame.m_hWnd, WM_COMMAND, ID_OPTIONS, 0);
        EXPECT_EQ(std::vector<std::wstring>{LoadUiString(10109)}, answers.Messages());
        EXPECT_EQ(0u, AppSettings::SortByDateTime);
    }
}

TEST_F(FrameDialogCommandsTest, TheOptionsStoreTheirNormalisedValuesWhateverTheResult)
{
    // 500 goes in. After a dialog cancelled without touching anything, both the registry value and
    // the setting read 96, so the normalised value is written back whichever button closed the
    // dialog.
    AppSettings::MemoryUsageGuideNumber = 500;
    DialogAnswers answers(nullptr);
    SendMessageW(m_frame.m_hWnd, WM_COMMAND, ID_OPTIONS, 0);
    RegKey settings;
    ASSERT_EQ(ERROR_SUCCESS, settings.Open(HKEY_CURRENT_USER, AppSettings::KeyPath));
    // value_or(0) turns a missing value into a failed comparison rather than an exception.
    EXPECT_EQ(96u, settings.QueryDword(L"MemoryUsageGuideNumber").value_or(0));
    EXPECT_EQ(96u, AppSettings::MemoryUsageGuideNumber);
}

TEST_F(FrameDialogCommandsTest, AfterOkTheCacheIsRecomputedAndAnOpenPanelRepaintsAtOnce)
{
    CImageEngine& engine = m_frame.Engine();
    // 300 MiB (300 << 20 bytes) of available memory, fed through the probe so that the quota
    // computation sees a fixed reading.
    const uint64_t available = uint64_t(300) << 20;
    engine.SetMemoryProbe([available] { return MemoryReading{available, 10}; });
    AppSettings::MemoryUsageGuideNumber = 32;
    // {7, 7} is planted beforehand, so the expectation below compares the engine against
    // QuotasForFreeMemory for 300 MiB at guide 64 rather than against a leftover value.
    engine.SetCacheQuotas(CacheQuotas{7, 7});
    m_frame.View().ToggleHistogramPanel();
    ASSERT_TRUE(m_frame.View().Histogram().IsWindow());
    ImageInfo info;
    // The panel is handed the address of this local; ForgetImageInfo below runs before info goes
    // out of scope.
    m_frame.View().Histogram().SetImageInfo(&info);
    {
        PaintCounter counter(m_frame.View().Histogram().m_hWnd);
        DialogAnswers answers(
            [](HWND dialog) { SendMessageW(OptionsControl(dialog, 1120, 1123), TBM_SETPOS, TRUE, 64); }, IDOK);
        SendMessageW(m_frame.m_hWnd, WM_COMMAND, ID_OPTIONS, 0);
        EXPECT_EQ(64u, AppSettings::MemoryUsageGuideNumber);
        EXPECT_EQ(QuotasForFreeMemory(available, 64, AppSettings::DownscaleLargeImages), engine.GetCacheQuotas());
        // The counter is still subclassing here and is removed at the block's end, before the
        // panel is torn down.
        EXPECT_GT(counter.paints, 0) << "the panel repaints before the command returns";
    }
    // Undoes the panel setup in reverse order, so the fixture's teardown finds the histogram
    // closed again.
    m_frame.View().Histogram().ForgetImageInfo();
    m_frame.View().ToggleHistogramPanel();
}
