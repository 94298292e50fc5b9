// A folder whose listing does not go on (a share gone silent, a card reader that hangs: the scan's
// thread stays in the system's listing), in the real frame: the user opens another folder, which
// shows its first picture at once, and the close saves what the user did and then ends the process
// where it stands (here the seam that ends it), the scan still held.
#include "tests/ui/FrameTest.h"
#include "Viewer/imaging/WicFactory.h"
#include "tests/engine/CaughtCodec.h"
#include "tests/imaging/TestPictures.h"
#include "tests/support/ScopedSetting.h"
#include "tests/ui/frame/ProcessEndStandIn.h"
#include <optional>

namespace {
class FrameStuckScanTest : public FrameSurroundingsTest {
protected:
    void SetUp() override
    {
        FrameSurroundingsTest::SetUp();
        ASSERT_EQ(S_OK, CreateWicFactoryIfMissing());
        for (const wchar_t* name : {L"s1.png", L"s2.png"})
            WriteTestPicture(m_silent.File(name), GUID_ContainerFormatPng, {PlainFrame(16, 16, Rgba{200, 0, 0, 255})});
        for (const wchar_t* name : {L"p1.png", L"p2.png"})
            WriteTestPicture(m_folder.File(name), GUID_ContainerFormatPng, {PlainFrame(16, 16, Rgba{0, 0, 200, 255})});
        m_frame.emplace(false, false);
        ASSERT_TRUE(m_frame->CreateMainWindow());
        m_frame->Engine().SetWorkerStartDelay(0);
        // The silent folder's listing stops after its first file.
        m_frame->Engine().Scanner().SetFoundHook([this](const wchar_t*) { m_listing.HoldFirst(); });
    }

    void TearDown() override
    {
        m_listing.Release();
        m_frame.reset();
        FrameSurroundingsTest::TearDown();
    }

    // Pumps until the named picture of the test's folder is the current one and the one in the view.
    bool Shows(const wchar_t* name) { return ViewShows(*m_frame, m_folder.File(name)); }

    TempFolder m_silent;
    CaughtCodec m_listing;
    std::optional<CMainFrame> m_frame;
};
}  // namespace

TEST_F(FrameStuckScanTest, AnotherFolderShowsItsFirstPictureAndTheCloseSavesAndEnds)
{
    const ScopedSetting<DWORD> acrossSessions(AppSettings::SaveBookmarksAcrossSessions, 1);
    ASSERT_TRUE(m_frame->OpenRequests().OpenPath(m_silent.Path().c_str(), nullptr));
    ASSERT_TRUE(m_listing.WaitUntilCaught());

    ASSERT_TRUE(m_frame->OpenRequests().OpenPath(m_folder.Path().c_str(), nullptr));
    EXPECT_EQ(m_folder.Path(), m_frame->ImageFolderPath().View());
    ASSERT_TRUE(Shows(L"p1.png"));
    SendMessageW(m_frame->m_hWnd, WM_COMMAND, ID_TOGGLE_QUICK_SLOT_0 + 4, 0);
    for (const EntryRef& entry : m_frame->Engine().GetEntries())
        EXPECT_EQ(m_folder.Path(), entry->CopyName().basePath.substr(0, m_folder.Path().size()))
            << "the silent folder's are gone";

    // What the user did must be saved before the process ends.
    ProcessEndStandIn processEnd(*m_frame, m_folder.Path(), [this] { m_listing.Release(); });
    SendMessageW(m_frame->m_hWnd, WM_CLOSE, 0, 0);
    m_frame.reset();
    EXPECT_EQ(std::vector<UINT>{1}, processEnd.endings) << "the scan left to the silent folder ends the process";
    EXPECT_TRUE(processEnd.slotsSavedFirst);
    EXPECT_FALSE(m_listing.outlasted);
}
