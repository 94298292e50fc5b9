#include "tests/ui/FrameTest.h"
#include "Framework/ModalSeam.h"
#include "Viewer/core/LanguageLibrary.h"
#include "Viewer/core/SingleInstance.h"
#include "Viewer/engine/ImageEntry.h"
#include "tests/support/MessageBoxRecorder.h"
#include <optional>

namespace {
class FrameOpenRequestsTest : public FrameTest {
protected:
    std::wstring Touch(const std::wstring& name)
    {
        const std::wstring path = m_folder.File(name);
        CreateDirectoryW(path.substr(0, path.rfind(L'\\')).c_str(), nullptr);
        UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        EXPECT_TRUE(file);
        return path;
    }
    void WaitForEntries(uint32_t count)
    {
        for (int i = 0; i < 500 && m_frame.Engine().GetEntryCount() < count; ++i) PumpFor(10);
        PumpFor(50);
    }

    std::vector<std::wstring> m_boxes;
    ScopedModalSeam m_seam{ModalSeam{.messageBox = [this](HWND, const wchar_t* text, const wchar_t*, UINT) {
        m_boxes.emplace_back(text);
        return IDOK;
    }}};
};

TEST_F(FrameOpenRequestsTest, OneFolderOrFilesOfOneFolderAndEveryRefusalSaysSo)
{
    const std::wstring first = m_folder.File(L"one");
    const std::wstring second = m_folder.File(L"two");
    Touch(L"one\\a.jpg");
    Touch(L"two\\b.jpg");
    const std::wstring missing = m_folder.File(L"gone.jpg");
    const struct {
        std::wstring list;
        std::wstring opened;
        std::vector<std::wstring> boxes;
    } cases[] = {
        {first + L"|" + second, first, {LoadUiString(10086)}},
        {first + L"\\a.jpg|" + second, first, {LoadUiString(10086)}},
        {missing + L"|" + second, second, {LoadUiString(10190) + missing}},
        {second + L"\\", second, {}},  // a trailing backslash opens the folder by its plain name
    };
    for (const auto& c : cases) {
        m_boxes.clear();
        m_frame.OpenRequests().OpenPathList(c.list);
        EXPECT_EQ(c.opened, m_frame.ImageFolderPath().View()) << std::string(c.list.begin(), c.list.end());
        EXPECT_EQ(c.boxes, m_boxes) << std::string(c.list.begin(), c.list.end());
    }
}

TEST_F(FrameOpenRequestsTest, AFileOpensItsFolderAndBecomesTheCurrentPictureOnceListed)
{
    Touch(L"shoot\\a.jpg");
    const std::wstring named = Touch(L"shoot\\m.jpg");
    Touch(L"shoot\\z.jpg");
    m_frame.OpenRequests().OpenPathList(named);
    EXPECT_EQ(m_folder.File(L"shoot"), m_frame.ImageFolderPath().View());
    WaitForEntries(3);
    EntryRef current = m_frame.Engine().GetCurrentEntry(true);
    ASSERT_TRUE(current);
    EXPECT_EQ(m_folder.File(L"shoot\\m"), current->CopyName().basePath);
}

// A picture given by its 8.3 short names (a script's %~s1, an older program) opens by its long names:
// its folder is the one the user knows, and the scan's record of the picture is the picture itself.
// By its short names it was listed twice, and its folder under a name the user never chose.
TEST_F(FrameOpenRequestsTest, APictureGivenByItsShortNamesOpensByItsLongNames)
{
    const std::wstring named = Touch(L"Summer holidays\\Holiday on the beach.jpg");
    Touch(L"Summer holidays\\z.jpg");
    wchar_t shortPath[MAX_PATH]{};
    ASSERT_NE(0u, GetShortPathNameW(named.c_str(), shortPath, MAX_PATH));
    ASSERT_NE(nullptr, wcschr(shortPath, L'~')) << "the system made no short name";
    m_frame.OpenRequests().OpenPathList(shortPath);
    EXPECT_EQ(m_folder.File(L"Summer holidays"), m_frame.ImageFolderPath().View());
    WaitForEntries(2);
    EXPECT_EQ(2u, m_frame.Engine().GetEntryCount());
    const EntryRef current = m_frame.Engine().GetCurrentEntry(true);
    ASSERT_TRUE(current);
    EXPECT_EQ(m_folder.File(L"Summer holidays\\Holiday on the beach"), current->CopyName().basePath);
}

TEST_F(FrameOpenRequestsTest, AWakeUpWithFreePathsOpensThemAsAList)
{
    const std::wstring named = Touch(L"w\\a.jpg");
    WakeUp(Quoted(named));
    EXPECT_EQ(m_folder.File(L"w"), m_frame.ImageFolderPath().View());
}

// A second start's wake-up comes while another is being handled: here while the refusal of a missing
// path waits for the user. It is handled after the first one, which lists only its own folder's
// picture, and its folder then replaces that list; nothing of one is listed into the other.
TEST_F(FrameOpenRequestsTest, AWakeUpThatComesWhileAnotherIsHandledIsHandledAfterIt)
{
    const std::wstring missing = m_folder.File(L"one\\gone.jpg");
    const std::wstring first = Touch(L"one\\a.jpg");
    const std::wstring second = Touch(L"two\\z.jpg");
    std::vector<std::wstring> openWhileAsked;
    ScopedModalSeam seam{ModalSeam{.messageBox = [&](HWND, const wchar_t*, const wchar_t*, UINT) {
        SendMessageW(m_frame.m_hWnd, WakeUpMessage, GlobalAddAtomW(Quoted(second).c_str()), 0);
        openWhileAsked.emplace_back(m_frame.ImageFolderPath().View());
        return IDOK;
    }}};
    WakeUp(Quoted(missing) + L" " + Quoted(first));
    EXPECT_EQ(std::vector<std::wstring>{L""}, openWhileAsked) << "the second waits for the first";
    EXPECT_EQ(m_folder.File(L"two"), m_frame.ImageFolderPath().View());
    WaitForEntries(1);
    const std::vector<EntryRef> listed = m_frame.Engine().GetEntries();
    ASSERT_EQ(1u, listed.size());
    EXPECT_EQ(m_folder.File(L"two\\z"), listed.front()->CopyName().basePath);
}

// The frame that takes requests carries the property by which a starter finds it, and answers that
// it took each request. Once it begins to close it lets the marker go, refuses every request and
// leaves its atom to the starter (which then runs as the viewer), and the requests it took but did
// not handle yet, whose starters have ended, go to a new start of the program each. Before, the
// marker stayed until the process ended, and a request taken for the loop that no longer ran was lost.
TEST_F(FrameOpenRequestsTest, TheCloseRefusesRequestsFromThenOnAndHandsThoseTakenToNewStarts)
{
    const HWND frame = m_frame.m_hWnd;
    const std::wstring property = FormatInstanceEventName(CurrentUserName().c_str());
    const std::wstring late = Quoted(m_folder.File(L"c.jpg"));
    constexpr size_t kTaken = 2;
    struct Start {
        std::wstring parameters;
        bool markerGone;
        bool found;
        LRESULT lateAnswer;
        bool lateAtomKept;
    };
    std::vector<Start> starts;
    // Each start comes while the frame closes: a request that comes then is offered to it as well
    // (once a start: a request the closing frame took would come back here).
    ScopedModalSeam seam{ModalSeam{
        .messageBox = [](HWND, const wchar_t*, const wchar_t*, UINT) { return IDOK; },
        .openWithShell = [&](HWND, const wchar_t*, const wchar_t*, const wchar_t* parameters, const wchar_t*, int) {
            Start start{parameters, InstanceEvent == nullptr, GetPropW(frame, property.c_str()) != nullptr, 0, false};
            if (starts.size() < kTaken) {
                const ATOM atom = GlobalAddAtomW(late.c_str());
                start.lateAnswer = SendMessageW(frame, WakeUpMessage, atom, 0);
                start.lateAtomKept = AtomExists(late);
                if (start.lateAnswer != kWakeUpTaken) GlobalDeleteAtom(atom);
            }
            starts.push_back(start);
            return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(33));
        }}};
    m_frame.OpenRequests().TakeWakeUps();
    EXPECT_TRUE(GetPropW(frame, property.c_str()));
    InstanceEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);

    const std::wstring taken[kTaken] = {Quoted(m_folder.File(L"a.jpg")), Quoted(m_folder.File(L"b.jpg"))};
    for (const std::wstring& text : taken)
        EXPECT_EQ(kWakeUpTaken, SendMessageW(frame, WakeUpMessage, GlobalAddAtomW(text.c_str()), 0));
    SendMessageW(frame, WM_CLOSE, 0, 0);

    EXPECT_EQ(nullptr, InstanceEvent);
    ASSERT_EQ(kTaken, starts.size()) << "only the requests taken before the close";
    for (size_t i = 0; i < starts.size(); ++i) {
        EXPECT_EQ(taken[i], starts[i].parameters);
        EXPECT_TRUE(starts[i].markerGone);
        EXPECT_FALSE(starts[i].found) << "no starter finds a closing frame";
        EXPECT_EQ(0, starts[i].lateAnswer) << "refused";
        EXPECT_TRUE(starts[i].lateAtomKept) << "the atom is still its starter's";
    }
}

// After repeated device loss the viewer starts itself again without hardware acceleration, on the
// folders it shows, and this one closes. The new viewer must find neither this one's marker (it
// would only wake it, as it closes) nor the old setting.
TEST_F(FrameOpenRequestsTest, TheRestartWithoutHardwareAccelerationStartsTheProgramOnItsFoldersAndCloses)
{
    struct Start {
        HWND owner;
        std::wstring verb, file, parameters;
        bool directory;
        int show;
        bool markerGone;
        std::optional<DWORD> disableHwa;
    };
    std::vector<Start> starts;
    std::vector<MessageBoxCall> boxes;
    ScopedModalSeam seam{ModalSeam{
        .messageBox = [&boxes](HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
            boxes.push_back({owner, text, caption, type});
            return IDOK;
        },
        .openWithShell = [&](HWND owner, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                             const wchar_t* directory, int show) {
            starts.push_back({owner, verb, file, parameters, directory != nullptr, show, InstanceEvent == nullptr,
                              Settings().QueryDword(L"DisableHWA")});
            return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(33));
        }}};
    wchar_t program[MAX_PATH]{};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    HWND frame = m_frame.m_hWnd;
    const struct {
        const wchar_t* imageFolder;
        const wchar_t* keepCopyFolder;
        std::wstring parameters;
    } cases[] = {
        {nullptr, nullptr, L""},
        {L"C:\\p", nullptr, L" -i \"C:\\p\""},
        {nullptr, L"D:\\keep", L" -c \"D:\\keep\""},
        {L"C:\\My Pictures", L"D:\\keep them", L" -i \"C:\\My Pictures\" -c \"D:\\keep them\""},
    };
    for (const auto& c : cases) {
        const std::string name(c.parameters.begin(), c.parameters.end());
        RegKey settings;
        ASSERT_EQ(ERROR_SUCCESS, settings.Create(HKEY_CURRENT_USER, AppSettings::KeyPath, KEY_ALL_ACCESS));
        settings.SetDword(L"DisableHWA", 0);
        InstanceEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_frame.SetImageFolderPath(c.imageFolder);
        m_frame.SetKeepCopyFolderPath(c.keepCopyFolder);
        starts.clear();
        boxes.clear();
        SendMessageW(frame, WM_APP_RESTART_WITHOUT_HWA, 0, 0);

        ASSERT_EQ(1u, boxes.size()) << name;
        EXPECT_EQ(frame, boxes[0].owner);
        EXPECT_EQ(LoadUiString(10077), boxes[0].text);
        EXPECT_EQ(LoadUiString(100), boxes[0].caption);
        EXPECT_EQ(static_cast<UINT>(MB_ICONHAND), boxes[0].type);
        ASSERT_EQ(1u, starts.size()) << name;
        const Start& start = starts[0];
        EXPECT_EQ(nullptr, start.owner);
        EXPECT_EQ(L"open", start.verb);
        EXPECT_EQ(program, start.file);
        EXPECT_EQ(c.parameters, start.parameters) << name;
        EXPECT_FALSE(start.directory);
        EXPECT_EQ(SW_SHOWNORMAL, start.show);
        EXPECT_TRUE(start.markerGone) << name;
        EXPECT_EQ(1u, start.disableHwa.value_or(0)) << name;
        MSG close{};
        EXPECT_TRUE(PeekMessageW(&close, frame, WM_CLOSE, WM_CLOSE, PM_REMOVE)) << "this viewer closes: " << name;
    }
}
}
