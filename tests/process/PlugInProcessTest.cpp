// Action plug-ins in the real viewer. A plug-in whose action never returns, and one caught in its
// initialisation on the start-up thread, cost neither the window nor what the user did nor the
// close, whatever the threading model of its class: COM would make a class of none, or "Single", on
// the window's thread, and the viewer refuses it with its message; the others load, and the bookmark
// is saved and the process ends with the exit code of a close. A plug-in that behaves goes with the
// plug-in list at the end's own step, after the program's module and while COM is still up. The
// small signed test plug-in is registered machine-wide, as an installer registers a plug-in, with
// the class each case needs; it writes what is done to it into the viewer's log.
#include "Framework/ComPtr.h"
#include "Viewer/engine/devices/TetheredHandler.h"
#include "tests/imaging/TestPictures.h"
#include "tests/process/ViewerFixture.h"
#include "tests/process/ViewerInput.h"
#include "tests/process/ViewerSteps.h"
#include "tests/support/ScopedComApartment.h"
#include "tests/testplugin/TestPlugIns.h"
#include "tests/testplugin/TestPlugInRegistration.h"
#include <gmock/gmock.h>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {
class PlugInProcess : public ViewerFixture {
protected:
    void SetUp() override
    {
        const ScopedComApartment apartment;
        for (const wchar_t* name : {L"a", L"b"})
            WriteTestPicture(m_pictures.File(std::wstring(name) + L".png"), GUID_ContainerFormatPng,
                             {PlainFrame(64, 48, Rgba{40, 90, 160, 255})});
        StoreEarlierRun(false);
    }
    ~PlugInProcess() override
    {
        if (!m_classKey.empty()) RegDeleteTreeW(HKEY_CLASSES_ROOT, m_classKey.c_str());
    }

    // The class with the threading model "Both", or with the one given (null: none), served by the
    // test plug-in's library or the one named.
    void Register(const CLSID& clsid, std::optional<const wchar_t*> model = std::nullopt,
                  const wchar_t* library = L"plugin_test_fake.dll")
    {
        m_classKey = PlugInClassKey(clsid);
        ASSERT_TRUE(RegisterPlugInClass(HKEY_CLASSES_ROOT, m_classKey, L"Lumenfold.Test.PlugIn",
                                        TestProgramFolder() + L"\\" + library));
        if (model) {
            ASSERT_TRUE(SetPlugInThreadingModel(m_classKey, *model));
        }
    }
    bool Shows(HWND frame, const wchar_t* name) const
    {
        return ::Shows(frame, Log(), m_pictures.File(name), std::wstring(name) + L".png");
    }
    // B (the prefix dialog answered OK) bookmarks the first picture; the second one shown after it
    // tells that B was handled.
    void BookmarkTheFirstPicture(HWND frame) const
    {
        ASSERT_TRUE(Shows(frame, L"a"));
        ASSERT_TRUE(Listed(frame, 2));
        Press(frame, {'B'});
        Press(frame, {VK_NEXT});
        ASSERT_TRUE(Shows(frame, L"b"));
    }
    // The close ends the viewer as a closed frame does, with the first picture's bookmark saved, and
    // leaves its AutoPlay class offered to COM no more: no server of it runs, and none is registered.
    void CloseKeepingTheBookmark(HWND frame, const ViewerProcess& viewer) const
    {
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(1u, viewer.WaitForExit(kExitTimeoutMs).value_or(99)) << "the viewer closes as a closed frame does";
        EXPECT_EQ(std::vector<std::wstring>{m_pictures.File(L"a")}, BookmarkedPaths(m_pictures.Path()));
        const ScopedComApartment apartment(COINIT_MULTITHREADED);
        ComPtr<IUnknown> handler;
        EXPECT_EQ(REGDB_E_CLASSNOTREG, handler.CoCreate(CLSID_TetheredHandler, CLSCTX_LOCAL_SERVER));
    }
    // Where the line "<what>\t<text>" stands in the viewer's log; the end when it is not there.
    size_t LineOf(const std::wstring& what, const std::wstring& text) const
    {
        const std::vector<std::wstring> lines = Log().Lines();
        return size_t(std::find(lines.begin(), lines.end(), what + L"\t" + text) - lines.begin());
    }

    TempFolder m_pictures;
    std::wstring m_classKey;
};
}  // namespace

// The threading model of the stuck plug-in's class, and what the viewer does with it.
struct ModelCase {
    const char* name;
    const wchar_t* model;  // null: none
    bool loads;            // refused otherwise, as COM would make it on the window's thread
    bool callsReachIt;     // Process reaches the plug-in (Wine's proxy cannot carry its window handle)
};

std::ostream& operator<<(std::ostream& out, const ModelCase& c)
{
    return out << c.name;
}

// The plug-in never returns from the call the case names; the test's wait for the exit is the bound
// the close keeps.
class StuckPlugInProcess : public PlugInProcess, public testing::WithParamInterface<ModelCase> {
protected:
    // The viewer has taken the plug-in, or refused it with its message and taken none.
    void ExpectLoadedOrRefused() const
    {
        if (!GetParam().loads) {
            ASSERT_TRUE(Log().WaitFor(L"plug-ins", L"0", kStartTimeoutMs)) << "the start-up handed no plug-in";
            // The start-up thread hands its message to the window, which shows it when it is free.
            ASSERT_TRUE(Log().WaitFor(L"messagebox", std::nullopt, kStartTimeoutMs)) << "the refusal is told";
        }
        const std::vector<std::wstring> boxes = Log().Texts(L"messagebox");
        if (GetParam().loads) {
            EXPECT_TRUE(boxes.empty()) << testing::PrintToString(boxes);
            return;
        }
        ASSERT_EQ(1u, boxes.size()) << testing::PrintToString(boxes);
        EXPECT_NE(std::wstring::npos, boxes[0].find(L"0x80040153")) << boxes[0];
        // The box's text goes on to the next lines of the log, the plug-in's ProgID among them.
        const std::vector<std::wstring> lines = Log().Lines();
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), L"Lumenfold.Test.PlugIn"))
            << testing::PrintToString(lines);
        EXPECT_TRUE(Log().Texts(L"plug-in").empty()) << "nothing of the plug-in was loaded";
    }

    const RegisteredPlugInTypeLibrary m_typeLibrary;
};

TEST_P(StuckPlugInProcess, AnActionThatNeverReturnsCostsNeitherTheWindowTheBookmarkNorTheClose)
{
    ASSERT_TRUE(m_typeLibrary.Registered());
    Register(kStuckInProcessPlugInClsid, GetParam().model);
    ViewerProcess viewer(Quoted(m_pictures.Path()), Environment());
    const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
    ASSERT_NE(nullptr, frame);
    if (GetParam().loads) {
        ASSERT_TRUE(Log().WaitFor(L"plug-ins", L"1", kStartTimeoutMs)) << "the plug-in is loaded and its hot key added";
    }
    ASSERT_NO_FATAL_FAILURE(ExpectLoadedOrRefused());
    ASSERT_NO_FATAL_FAILURE(BookmarkTheFirstPicture(frame));

    Press(frame, {VK_CONTROL, 'W'});
    if (GetParam().callsReachIt) {
        ASSERT_TRUE(Log().WaitFor(L"plug-in", L"process", kShowTimeoutMs)) << "the action runs";
    }
    // The keys after the action's are the window's.
    Press(frame, {VK_PRIOR});
    EXPECT_TRUE(Shows(frame, L"a"));
    EXPECT_TRUE(ServedEarlierMessages(frame, 5000)) << "the window answers";
    CloseKeepingTheBookmark(frame, viewer);
}

// The start-up thread stays in the plug-in's Initialize; the viewer is used and closed meanwhile.
TEST_P(StuckPlugInProcess, APlugInCaughtInItsInitialisationCostsNeitherTheWindowTheBookmarkNorTheClose)
{
    ASSERT_TRUE(m_typeLibrary.Registered());
    Register(kStuckInInitializePlugInClsid, GetParam().model);
    ViewerProcess viewer(Quoted(m_pictures.Path()), Environment());
    const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
    ASSERT_NE(nullptr, frame);
    if (GetParam().loads) {
        ASSERT_TRUE(Log().WaitFor(L"plug-in", L"initialize", kStartTimeoutMs));
    }
    ASSERT_NO_FATAL_FAILURE(ExpectLoadedOrRefused());
    ASSERT_NO_FATAL_FAILURE(BookmarkTheFirstPicture(frame));
    EXPECT_TRUE(ServedEarlierMessages(frame, 5000)) << "the window answers";

    CloseKeepingTheBookmark(frame, viewer);
    if (GetParam().loads) {
        EXPECT_TRUE(Log().Texts(L"plug-ins").empty()) << "the stuck start-up handed nothing to the frame";
    }
}

INSTANTIATE_TEST_SUITE_P(Models, StuckPlugInProcess,
                         testing::Values(ModelCase{"None", nullptr, false, false},
                                         ModelCase{"Single", L"Single", false, false},
                                         ModelCase{"Apartment", L"Apartment", true, false},
                                         ModelCase{"Both", L"Both", true, true},
                                         ModelCase{"Free", L"Free", true, true}),
                         [](const testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

// The last-activity codes of the end name its steps: the plug-in goes after 125 (once the module
// is terminated, at 124) and before COM is uninitialised at 126.
TEST_F(PlugInProcess, APlugInGoesWithTheListAtTheEndsOwnStep)
{
    Register(kRecordingPlugInClsid);
    ViewerProcess viewer(Quoted(m_pictures.Path()), Environment());
    const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(Log().WaitFor(L"plug-ins", L"1", kStartTimeoutMs));
    PostMessageW(frame, WM_CLOSE, 0, 0);
    ASSERT_EQ(1u, viewer.WaitForExit(kExitTimeoutMs).value_or(99));

    const size_t released = LineOf(L"plug-in", L"released");
    const std::vector<std::wstring> lines = Log().Lines();
    ASSERT_LT(released, lines.size()) << testing::PrintToString(lines);
    EXPECT_LT(LineOf(L"activity", L"124"), LineOf(L"activity", L"125")) << testing::PrintToString(lines);
    EXPECT_LT(LineOf(L"activity", L"125"), released) << testing::PrintToString(lines);
    EXPECT_LT(released, LineOf(L"activity", L"126")) << testing::PrintToString(lines);
}

// The plug-in's library faults in its entry point as COM loads it on the start-up thread. The user is
// told of a plug-in that crashed, and the viewer goes on: a second start opens another folder, whose
// picture decode workers started afterwards decode, and the close ends.
TEST_F(PlugInProcess, APlugInWhoseLibraryFaultsAsItLoadsIsToldOfAndTheViewerGoesOnAndCloses)
{
    Register(kLoadFaultingPlugInClsid, std::nullopt, L"plugin_test_load_fault.dll");
    TempFolder other;
    {
        const ScopedComApartment apartment;
        WriteTestPicture(other.File(L"o.png"), GUID_ContainerFormatPng, {PlainFrame(64, 48, Rgba{160, 90, 40, 255})});
    }
    ViewerProcess viewer(Quoted(m_pictures.Path()), Environment());
    const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(Log().WaitFor(L"plug-ins", L"0", kStartTimeoutMs)) << "the start-up handed no plug-in";
    const std::vector<std::wstring> loads = Log().Texts(L"plug-in");
    ASSERT_EQ(1u, loads.size()) << testing::PrintToString(loads);
    EXPECT_THAT(loads[0], testing::EndsWith(L"plugin_test_load_fault.dll")) << "its entry point ran";
    // The start-up thread hands its report to the window, which shows it once it is free.
    ASSERT_TRUE(Log().WaitFor(L"messagebox", std::nullopt, kStartTimeoutMs)) << testing::PrintToString(Log().Lines());
    const std::vector<std::wstring> boxes = Log().Texts(L"messagebox");
    ASSERT_EQ(1u, boxes.size()) << testing::PrintToString(boxes);
    EXPECT_THAT(boxes[0], testing::EndsWith(L"A plug-in crashed during initialization (Lumenfold.Test.PlugIn)"));

    ViewerProcess second(Quoted(other.File(L"o.png")), Environment(L"second.log"));
    EXPECT_EQ(0u, second.WaitForExit(kExitTimeoutMs).value_or(99));
    EXPECT_TRUE(::Shows(frame, Log(), other.File(L"o"), L"o.png")) << "decode workers started afterwards ran";
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(1u, viewer.WaitForExit(kExitTimeoutMs).value_or(99)) << "the viewer closes as a closed frame does";
}
