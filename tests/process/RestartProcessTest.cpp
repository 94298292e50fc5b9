// The restart without hardware acceleration that repeated device loss asks for, as whole programs:
// the viewer turns the setting off, starts the program again on its folders and closes; the new
// viewer is one of its own, on those folders.
#include "Viewer/core/FrameMessages.h"
#include "tests/process/ViewerFixture.h"
#include <gmock/gmock.h>

namespace {
class RestartProcess : public ViewerFixture {
protected:
    // The new viewer is started by the old one, not by the test.
    ~RestartProcess() override { CloseEveryViewer(); }

    // Waits until the log holds that many lines of the event.
    bool WaitForCount(const std::wstring& what, size_t count) const
    {
        const ULONGLONG end = GetTickCount64() + kStartTimeoutMs;
        while (Log().Texts(what).size() < count && GetTickCount64() < end) Sleep(100);
        return Log().Texts(what).size() >= count;
    }
};
}

TEST_F(RestartProcess, TheViewerClosesAndStartsAgainOnItsFoldersWithoutHardwareAcceleration)
{
    // In the test's own folder, which stays until the new viewer has closed.
    const std::wstring pictures = Temp().File(L"Holiday pictures");
    const std::wstring keepCopy = Temp().File(L"Kept ones");
    ASSERT_TRUE(CreateDirectoryW(pictures.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(keepCopy.c_str(), nullptr));
    // The viewer paints without Direct3D: under Wine, a panel shown while the device's command thread
    // presents can hold the viewer's thread for good on a machine this loaded (seen with two cores
    // and five busy loops). The setting is read at start only; set back now, it shows the restart's
    // own write.
    StoreEarlierRun(false);
    ViewerProcess viewer(L"-i " + Quoted(pictures) + L" -c " + Quoted(keepCopy), Environment());
    ASSERT_TRUE(Log().WaitFor(L"keep-copy", keepCopy, kStartTimeoutMs)) << testing::PrintToString(Log().Lines());
    HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
    ASSERT_TRUE(frame);
    SettingsKey(KEY_ALL_ACCESS).SetDword(L"DisableHWA", 0);

    PostMessageW(frame, WM_APP_RESTART_WITHOUT_HWA, 0, 0);
    EXPECT_EQ(1u, viewer.WaitForExit(kExitTimeoutMs).value_or(99)) << "the viewer closes as on any close";
    EXPECT_TRUE(WaitForCount(L"keep-copy", 2)) << testing::PrintToString(Log().Lines());
    EXPECT_EQ((std::vector<std::wstring>{pictures, pictures}), Log().Texts(L"open"));
    EXPECT_EQ((std::vector<std::wstring>{keepCopy, keepCopy}), Log().Texts(L"keep-copy"));
    EXPECT_TRUE(Log().Texts(L"wake-up").empty()) << "the new viewer did not take the old one for a running one";
    EXPECT_THAT(Log().Texts(L"messagebox"),
                testing::Contains(LanguageLibraryString(100) + L"|" + LanguageLibraryString(10077)));
    EXPECT_EQ(1u, SettingsKey().QueryDword(L"DisableHWA").value_or(0));
}
