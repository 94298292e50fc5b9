// The single-instance rule: the first start keeps the marker, a later one hands its request to the
// running viewer's frame, here a fake one on the test's thread, and waits for a frame that takes it.
// With real processes: tests/process.
#include "Viewer/core/SingleInstance.h"
#include "Framework/UniqueHandle.h"
#include "Viewer/core/LanguageLibrary.h"
#include "tests/support/FakeViewerFrame.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/ScopedResourceModule.h"
#include <gtest/gtest.h>
#include <objbase.h>
#include <thread>
#include <vector>

namespace {
// Under Wine the user name comes from this variable: a name of the test's own keeps its marker apart.
class OwnUserName {
public:
    OwnUserName()
    {
        GUID guid{};
        CoCreateGuid(&guid);
        wchar_t text[64]{};
        StringFromGUID2(guid, text, 64);
        name = L"single-instance-" + std::wstring(text + 1, 8);
        SetEnvironmentVariableW(L"WINEUSERNAME", name.c_str());
    }
    std::wstring name;
};

bool MarkerExists(const std::wstring& user)
{
    return static_cast<bool>(
        UniqueHandle(OpenEventW(SYNCHRONIZE, FALSE, FormatInstanceEventName(user.c_str()).c_str())));
}
}

TEST(SingleInstance, MarkerNameCarriesTheUserName)
{
    EXPECT_EQ(L"Lumenfold.alice.10180562_7e73_4c55_a206_da359ccedfdf", FormatInstanceEventName(L"alice"));
    EXPECT_EQ(L"Lumenfold.J\u00f6rg M.10180562_7e73_4c55_a206_da359ccedfdf", FormatInstanceEventName(L"J\u00f6rg M"));
}

TEST(SingleInstance, FirstStartKeepsTheMarkerAndRegistersTheWakeUpMessage)
{
    OwnUserName user;
    EXPECT_FALSE(WakeRunningInstance(L"-i \"C:\\p\""));
    EXPECT_NE(nullptr, InstanceEvent);
    EXPECT_EQ(RegisterWindowMessageW(L"WM_LUMENFOLD_WAKEUP"), WakeUpMessage);
    EXPECT_NE(0u, WakeUpMessage);
    EXPECT_TRUE(MarkerExists(user.name));

    CloseInstanceEvent();
    EXPECT_EQ(nullptr, InstanceEvent);
    EXPECT_FALSE(MarkerExists(user.name)) << "a later start runs as the first instance";
    CloseInstanceEvent();
    EXPECT_EQ(nullptr, InstanceEvent);
}

namespace {
// A second start of that user while the fake viewer runs.
class SecondStart : public testing::Test {
protected:
    // Short, for the cases that wait it out.
    static constexpr DWORD kBoundMs = 500;

    ~SecondStart() override { CloseInstanceEvent(); }

    OwnUserName m_user;
    // The desktop's atoms are shared by the tests running beside this one: the text is this test's.
    const std::wstring m_tail = L"\"C:\\pictures\\" + m_user.name + L".jpg\"";
    const wchar_t* const kTail = m_tail.c_str();
    FakeViewerFrame m_viewer{m_user.name};
    const ScopedResourceModule m_library{L"Lumenfold.Core.EN.dll"};
    MessageBoxRecorder m_boxes;
};
}

// The running viewer's frame takes the request at once, as it does while it runs.
TEST_F(SecondStart, HandsItsRequestToTheFrameThatTakesItAndEnds)
{
    EXPECT_TRUE(WakeRunningInstance(kTail, kBoundMs));
    ASSERT_EQ(1u, m_viewer.offers.size());
    EXPECT_EQ(kTail, m_viewer.offers[0].text);
    EXPECT_EQ(0, m_viewer.offers[0].source);
    EXPECT_EQ(nullptr, InstanceEvent);
    EXPECT_TRUE(m_boxes.calls.empty());
}

// A frame that takes no request yet is asked again until it does: before, the start broadcast once,
// to nobody while the viewer was still making its frame, and ended as if it had been heard.
TEST_F(SecondStart, AsksAgainUntilAFrameTakesTheRequest)
{
    m_viewer.refusals = 2;
    EXPECT_TRUE(WakeRunningInstance(kTail, kWakeUpBoundMs));
    ASSERT_EQ(3u, m_viewer.offers.size());
    EXPECT_TRUE(m_viewer.offers[2].taken);
    EXPECT_EQ(kTail, m_viewer.offers[2].text);
    EXPECT_TRUE(m_boxes.calls.empty());
}

// The viewer refuses as it closes and lets the marker go: the start runs as the viewer, and the atom
// nobody took is gone.
TEST_F(SecondStart, RunsAsTheViewerWhenTheClosingOneLetsTheMarkerGo)
{
    m_viewer.refusals = 1000;
    m_viewer.refusalLetsMarkerGo = true;
    EXPECT_FALSE(WakeRunningInstance(kTail, kWakeUpBoundMs));
    EXPECT_NE(nullptr, InstanceEvent);
    EXPECT_TRUE(MarkerExists(m_user.name));
    ASSERT_EQ(1u, m_viewer.offers.size());
    EXPECT_FALSE(m_viewer.offers[0].taken);
    EXPECT_EQ(0, GlobalFindAtomW(kTail));
    EXPECT_TRUE(m_boxes.calls.empty());
}

// A viewer that holds the marker and never takes the request: the start gives up once the bound is
// over and tells the user, and the atom nobody took is gone.
TEST_F(SecondStart, TellsTheUserWhenNoFrameTookTheRequestWithinTheBound)
{
    m_viewer.refusals = 1000000;
    EXPECT_TRUE(WakeRunningInstance(kTail, kBoundMs));
    EXPECT_GE(m_viewer.offers.size(), 2u);
    EXPECT_EQ(nullptr, InstanceEvent);
    EXPECT_TRUE(m_viewer.MarkerHeld());
    EXPECT_EQ(0, GlobalFindAtomW(kTail));
    ASSERT_EQ(1u, m_boxes.calls.size());
    EXPECT_EQ(LoadUiString(10350), m_boxes.calls[0].text);
    EXPECT_FALSE(m_boxes.calls[0].text.empty());
}

// The viewer's thread does not answer within the bound (it is busy): the request is not offered
// again (on Windows it waits in the frame's queue, and its atom is the frame's once it takes it; Wine
// drops a sent message whose sender stopped waiting), and the start tells the user.
TEST(SecondStartToABusyViewer, TellsTheUserAndOffersTheRequestOnce)
{
    OwnUserName user;
    const ScopedResourceModule library(L"Lumenfold.Core.EN.dll");
    const MessageBoxRecorder boxes;
    const UniqueHandle ready(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const UniqueHandle answer(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::vector<FakeViewerFrame::Offer> offers;
    std::thread viewer([&] {
        FakeViewerFrame frame(user.name);
        SetEvent(ready.Get());
        WaitForSingleObject(answer.Get(), 30000);
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        offers = frame.offers;
    });
    WaitForSingleObject(ready.Get(), 30000);
    const std::wstring tail = L"-i \"C:\\" + user.name + L"\"";
    EXPECT_TRUE(WakeRunningInstance(tail.c_str(), 300));
    ASSERT_EQ(1u, boxes.calls.size());
    EXPECT_EQ(LoadUiString(10350), boxes.calls[0].text);
    const ATOM atom = GlobalFindAtomW(tail.c_str());
    EXPECT_NE(0, atom) << "not deleted: it may be the frame's";

    SetEvent(answer.Get());
    viewer.join();
    EXPECT_LE(offers.size(), 1u) << "offered once";
    if (offers.empty()) GlobalDeleteAtom(atom);
}
