// A damaged picture between two good ones in the real viewer. A PNG chunk length that wraps a 32-bit
// offset onto the chunk's own start, which the platform's metadata walk (started by the orientation
// read) follows for ever under Wine: stepping onto it fails at once and shows the crossed-out page,
// the next picture shows as usual, and the viewer still closes and saves what the user marked. A PNG
// crowded with text chunks, each of which costs the platform's metadata reader here a few
// milliseconds at every query: it shows, and Page Down goes on to the next picture.
#include "Viewer/engine/marks/BookmarkFile.h"
#include "tests/imaging/DamagedPng.h"
#include "tests/imaging/TestPictures.h"
#include "tests/process/ViewerFixture.h"
#include "tests/process/ViewerInput.h"
#include "tests/process/ViewerSteps.h"
#include "tests/support/ScopedComApartment.h"
#include <gmock/gmock.h>
#include <memory>
#include <string>

namespace {
constexpr Rgba kFirstColour{40, 90, 160, 255};
constexpr Rgba kThirdColour{40, 160, 90, 255};
// The red of the cross over the page that stands for a picture that cannot be shown.
constexpr Rgba kPlaceholderCross{200, 80, 70, 255};
// How far from the view's centre the cross is looked for: it lies a few pixels below the centre of
// the placeholder, which the view may draw enlarged.
constexpr LONG kPlaceholderReach = 100;

class DamagedPictureProcess : public ViewerFixture {
protected:
    void SetUp() override
    {
        const ScopedComApartment apartment;
        WriteTestPicture(m_pictures.File(L"a.jpg"), GUID_ContainerFormatJpeg, {PlainFrame(64, 48, kFirstColour)});
        WriteTestPicture(m_pictures.File(L"c.jpg"), GUID_ContainerFormatJpeg, {PlainFrame(64, 48, kThirdColour)});
    }
    // Puts the damaged picture between the two good ones, starts a viewer on the folder and waits
    // until it shows the first picture with all three listed.
    void StartOnTheFirstPicture(PngDamage damage)
    {
        {
            const ScopedComApartment apartment;
            WriteDamagedPng(m_pictures.File(L"b.png"), 64, 48, GUID_WICPixelFormat8bppIndexed, damage);
        }
        StoreEarlierRun(false);
        m_viewer = std::make_unique<ViewerProcess>(Quoted(m_pictures.Path()), Environment());
        m_frame = m_viewer->WaitForFrame(kStartTimeoutMs);
        ASSERT_NE(nullptr, m_frame);
        m_view = FindViewWindow(m_frame);
        ASSERT_NE(nullptr, m_view);
        ASSERT_TRUE(Shows(m_frame, L"a", L".jpg"));
        ASSERT_TRUE(Listed(m_frame, 3));
    }
    bool Shows(HWND frame, const std::wstring& name, const std::wstring& extension) const
    {
        return ::Shows(frame, Log(), m_pictures.File(name), name + extension);
    }
    // The base paths that the folder's bookmark file names.
    std::vector<std::wstring> Bookmarked() const
    {
        BookmarkKeyTable keys;
        if (ReadBookmarkFile(BookmarkFilePath(m_pictures.Path().c_str(), L"").c_str(), keys) != S_OK) return {};
        std::vector<std::wstring> paths;
        for (const auto& [key, name] : keys) paths.push_back(key);
        return paths;
    }

    TempFolder m_pictures;
    std::unique_ptr<ViewerProcess> m_viewer;
    HWND m_frame = nullptr;
    HWND m_view = nullptr;
};
}  // namespace

// The damaged picture fails well within the test's wait, long before the viewer's own wait for a
// decode (a minute) would give it up; the viewer then goes on as with any picture. B (the prefix
// dialog answered OK) bookmarks the third picture, and the close saves the bookmark and ends the
// process as a close does.
TEST_F(DamagedPictureProcess, ItFailsAtOnceAndTheViewerShowsTheNextPictureAndClosesSavingTheBookmark)
{
    ASSERT_NO_FATAL_FAILURE(StartOnTheFirstPicture(PngDamage::LengthBackOntoItself));
    const HWND frame = m_frame;
    const HWND view = m_view;

    Press(frame, {VK_NEXT});
    ASSERT_TRUE(Log().WaitFor(L"failed", m_pictures.File(L"b"), kShowTimeoutMs))
        << testing::PrintToString(Log().Texts(L"shown"));
    EXPECT_TRUE(ScreenShows(view, kPlaceholderCross, kShowTimeoutMs, kPlaceholderReach)) << "the crossed-out page";

    Press(frame, {VK_NEXT});
    ASSERT_TRUE(Shows(frame, L"c", L".jpg"));
    EXPECT_TRUE(ScreenShows(view, kThirdColour));
    Press(frame, {'B'});
    // Keys come after posted messages: the first picture shown again tells that B was handled
    // before the close.
    Press(frame, {VK_HOME});
    ASSERT_TRUE(Shows(frame, L"a", L".jpg"));

    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(1u, m_viewer->WaitForExit(kExitTimeoutMs).value_or(99)) << "the viewer closes as a closed frame does";
    EXPECT_EQ(std::vector<std::wstring>{m_pictures.File(L"c")}, Bookmarked());
    EXPECT_TRUE(Log().Texts(L"beep").empty());
}

// Under the default settings (orientation on, a wait for each picture that keys do not end) the
// crowded PNG shows within the test's wait, far less than its metadata queries would take, and the
// next Page Down shows the next picture.
TEST_F(DamagedPictureProcess, ACrowdedPngShowsAndPageDownGoesOnToTheNextPicture)
{
    ASSERT_NO_FATAL_FAILURE(StartOnTheFirstPicture(PngDamage::ManyTextChunks));

    Press(m_frame, {VK_NEXT});
    ASSERT_TRUE(Shows(m_frame, L"b", L".png")) << testing::PrintToString(Log().Texts(L"shown"));
    Press(m_frame, {VK_NEXT});
    ASSERT_TRUE(Shows(m_frame, L"c", L".jpg"));
    EXPECT_TRUE(ScreenShows(m_view, kThirdColour));

    PostMessageW(m_frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(1u, m_viewer->WaitForExit(kExitTimeoutMs).value_or(99));
    EXPECT_TRUE(Log().Texts(L"failed").empty()) << testing::PrintToString(Log().Texts(L"failed"));
}
