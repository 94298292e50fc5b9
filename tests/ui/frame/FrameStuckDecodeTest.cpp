// A picture whose codec never returns, on a decode worker of the real frame: the user steps past it
// to the next picture, and the close saves what the user did and then ends the process where it
// stands (here the seam that ends it), instead of waiting for the worker for ever.
#include "tests/ui/FrameTest.h"
#include "Viewer/imaging/WicFactory.h"
#include "tests/imaging/RecordingWicFactory.h"
#include "tests/imaging/TestPictures.h"
#include "tests/support/ScopedSetting.h"
#include "tests/ui/frame/ProcessEndStandIn.h"
#include <optional>

namespace {
// Stands in for the end of the process: the codec stuck in the test's decode runs until then.
class ProcessEnd {
public:
    void End() { SetEvent(m_ended.Get()); }
    // The codec's endless work, which reads nothing: no failing read can stop it.
    void RunUntilEnded() const
    {
        while (WaitForSingleObject(m_ended.Get(), 10) == WAIT_TIMEOUT) {
        }
    }

private:
    const UniqueHandle m_ended{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

class FrameStuckDecodeTest : public FrameSurroundingsTest {
protected:
    void SetUp() override
    {
        FrameSurroundingsTest::SetUp();
        ASSERT_EQ(S_OK, CreateWicFactoryIfMissing());
        for (const wchar_t* name : {L"p1.png", L"p2.bmp", L"p3.png"})
            WriteTestPicture(m_folder.File(name), name[3] == L'b' ? GUID_ContainerFormatBmp : GUID_ContainerFormatPng,
                             {PlainFrame(16, 16, Rgba{40, 80, 120, 255})});
        m_factory = RecordingWicFactory::InstallAroundProcessFactory();
        m_frame.emplace(false, false);
        ASSERT_TRUE(m_frame->CreateMainWindow());
        // The user presses the key again while the stuck picture does not come.
        m_factory->onContainerDecoderRequest = [this, frame = m_frame->m_hWnd](REFGUID container) {
            if (container != GUID_ContainerFormatBmp) return;
            PostMessageW(frame, WM_KEYDOWN, VK_NEXT, 0);
            m_processEnd.RunUntilEnded();
        };
        // The first worker meets the stuck picture; the second decodes the rest.
        m_frame->Engine().SetWorkerCount(2);
        m_frame->Engine().SetWorkerStartDelay(0);
    }

    void TearDown() override
    {
        m_processEnd.End();
        m_frame.reset();
        m_factory = nullptr;
        FrameSurroundingsTest::TearDown();
    }

    // Pumps until the named picture is the one in the view.
    bool Shows(const wchar_t* name) { return ViewShows(*m_frame, m_folder.File(name)); }

    void Next() { SendMessageW(m_frame->m_hWnd, WM_COMMAND, MAKEWPARAM(ID_NAV_NEXT, 1), 0); }

    ProcessEnd m_processEnd;
    ComPtr<RecordingWicFactory> m_factory;
    std::optional<CMainFrame> m_frame;
};
}  // namespace

TEST_F(FrameStuckDecodeTest, TheUserStepsPastThePictureAndTheCloseSavesAndEnds)
{
    const ScopedSetting<DWORD> abortable(AppSettings::EnableAbortableImageLoading, 1);
    const ScopedSetting<DWORD> acrossSessions(AppSettings::SaveBookmarksAcrossSessions, 1);
    ASSERT_TRUE(m_frame->OpenRequests().OpenPath(m_folder.Path().c_str(), nullptr));
    ASSERT_TRUE(Shows(L"p1.png"));

    Next();
    MSG pressed;
    ASSERT_TRUE(PeekMessageW(&pressed, m_frame->m_hWnd, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    Next();
    ASSERT_TRUE(Shows(L"p3.png"));
    SendMessageW(m_frame->m_hWnd, WM_COMMAND, ID_TOGGLE_QUICK_SLOT_0 + 4, 0);

    // What the user did must be saved before the process ends.
    ProcessEndStandIn processEnd(*m_frame, m_folder.Path(), [this] { m_processEnd.End(); });
    SendMessageW(m_frame->m_hWnd, WM_CLOSE, 0, 0);
    m_frame.reset();
    EXPECT_EQ(std::vector<UINT>{1}, processEnd.endings) << "the exit code of a normal close";
    EXPECT_TRUE(processEnd.slotsSavedFirst);
}
