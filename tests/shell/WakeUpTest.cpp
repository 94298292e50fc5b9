// With a viewer of this user running, the library hands the folder over through the wake-up
// protocol instead of starting a viewer. The test plays the running viewer: the user's marker event
// and a frame on the test's thread that carries the property of a frame taking that user's requests.
// A viewer that holds the marker but takes no request (it is starting, or it closes) is not told in
// vain: the library starts the viewer, whose start then hands the request on or runs as the viewer.
#include "tests/shell/ShellFixture.h"
#include "tests/support/FakeViewerFrame.h"

namespace {
class ShellWakeUp : public ShellFixture {
protected:
    ShellWakeUp() { SetAppPath(kInstallKey, StubProgram()); }

    HRESULT InvokeOn(const std::wstring& folder) const
    {
        ComPtr<IContextMenu> handler = MenuOn({folder});
        return handler ? InvokeVerb(handler.Get()) : E_NOINTERFACE;
    }

    FakeViewerFrame m_viewer{UserName()};
};
}

TEST_F(ShellWakeUp, TheVerbHandsTheFolderToTheRunningViewer)
{
    EXPECT_EQ(S_OK, InvokeOn(L"C:\\Photos"));
    ASSERT_EQ(1u, m_viewer.offers.size());
    EXPECT_EQ(L"-i \"C:\\Photos\"", m_viewer.offers[0].text);
    EXPECT_EQ(0, m_viewer.offers[0].source);
    EXPECT_TRUE(m_viewer.offers[0].taken);
    EXPECT_FALSE(StubCommandLine(0)) << "no second viewer is started";
}

TEST_F(ShellWakeUp, TheAutoPlayDropHandsItsFolderToTheRunningViewerAsItsSource)
{
    EXPECT_EQ(S_OK, DropOnAutoPlay(FileDropData::Create({L"E:\\DCIM\\100CAM\\A.JPG", L"E:\\DCIM\\B.JPG"}).Get()));
    ASSERT_EQ(1u, m_viewer.offers.size());
    EXPECT_EQ(L"-i \"E:\\DCIM\"", m_viewer.offers[0].text);
    EXPECT_EQ(1, m_viewer.offers[0].source);
}

// Before, the request was posted to every window and the library returned: a viewer still making its
// frame heard nothing, and one that closed noted it for a loop that did not run again.
TEST_F(ShellWakeUp, AViewerThatTakesNoRequestGetsTheFolderThroughAStartOfTheViewer)
{
    m_viewer.refusals = 1;
    EXPECT_EQ(S_OK, InvokeOn(L"C:\\Photos"));
    ASSERT_EQ(1u, m_viewer.offers.size());
    EXPECT_FALSE(m_viewer.offers[0].taken);
    EXPECT_EQ(ExpectedCommandLine(L"C:\\Photos"), StubCommandLine().value_or(L"<not started>"));
    EXPECT_EQ(0, GlobalFindAtomW(L"-i \"C:\\Photos\"")) << "the atom nobody took is gone";
}

TEST_F(ShellWakeUp, AFolderTooLongForAnAtomIsHandedToNobody)
{
    // The longest path a selection carries: 259 characters, so the argument text has 265.
    EXPECT_EQ(S_OK, InvokeOn(L"C:\\" + std::wstring(256, L'p')));
    EXPECT_TRUE(m_viewer.offers.empty());
    EXPECT_FALSE(StubCommandLine(0));
}
