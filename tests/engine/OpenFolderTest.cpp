#include "Framework/ModalSeam.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/FrameMessages.h"
#include "tests/engine/CaughtCodec.h"
#include "tests/engine/EngineFixture.h"
#include "tests/imaging/RecordingWicFactory.h"
#include "tests/imaging/TestPictures.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScopedSetting.h"
#include "Viewer/engine/marks/BookmarkFile.h"
#include "Viewer/engine/marks/QuickSlotStore.h"
#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <thread>

namespace {
// A window of the test's thread that runs an action when a message reaches it.
class MessageTarget {
public:
    static constexpr UINT Message = WM_APP + 1;
    explicit MessageTarget(std::function<void()> action)
        : m_action(std::move(action)),
          m_window(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr))
    {
        SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc));
    }
    MessageTarget(const MessageTarget&) = delete;
    MessageTarget& operator=(const MessageTarget&) = delete;
    ~MessageTarget() { DestroyWindow(m_window); }
    HWND Handle() const noexcept { return m_window; }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == Message) {
            reinterpret_cast<MessageTarget*>(GetWindowLongPtrW(window, GWLP_USERDATA))->m_action();
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    std::function<void()> m_action;
    HWND m_window;
};

class OpenFolderTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        engine->SetWorkerStartDelay(0);
        for (const wchar_t* name : {L"a.jpg", L"b.jpg", L"c.png"}) Touch(name);
    }
    void Touch(const std::wstring& name) { Touch(folder, name); }
    static void Touch(const TempFolder& in, const std::wstring& name)
    {
        UniqueHandle file(CreateFileW(in.File(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(file);
    }
    void WaitForEntries(uint32_t count)
    {
        for (int i = 0; i < 500 && engine->GetEntryCount() < count; ++i) frame.PumpFor(20);
        ASSERT_EQ(count, engine->GetEntryCount());
    }

    RegistrySandbox registry;
    int messageBoxes = 0;
    // The answers to the next boxes; Ignore when none is left.
    std::deque<int> answers;
    // Set as the last of the answers is given.
    HANDLE lastAnswerGiven = nullptr;
    ScopedModalSeam seam{ModalSeam{.messageBox = [this](HWND, const wchar_t*, const wchar_t*, UINT type) {
        ++messageBoxes;
        EXPECT_EQ(UINT(MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION | MB_DEFBUTTON2), type);
        if (answers.empty()) return IDIGNORE;
        const int answer = answers.front();
        answers.pop_front();
        if (answers.empty() && lastAnswerGiven) SetEvent(lastAnswerGiven);
        return answer;
    }}};
};

TEST_F(OpenFolderTest, AFolderIsListedAndTheFrameToldItsStatus)
{
    ASSERT_TRUE(engine->OpenFolder(folder.Path().c_str(), false, false, 6, folder.File(L"b.jpg").c_str()));
    WaitForEntries(3);
    // The first opening tells the frame twice: before and after the scan is set up.
    EXPECT_EQ(2u, frame.Of(WM_APP_SET_STATUS_TEXT).size());
    // The given file is the one to show once listed.
    const EntryRef target = engine->GoToTargetName(0, false);
    ASSERT_NE(nullptr, target);
    EXPECT_EQ(folder.File(L"b"), target->CopyName().basePath);

    // A second folder empties the list first; none: the list stays empty and the opening fails.
    const TempFolder& other = moreFolders.Add();
    ASSERT_TRUE(engine->OpenFolder(other.Path().c_str(), false, false, 6, nullptr));
    EXPECT_EQ(3u, frame.Of(WM_APP_SET_STATUS_TEXT).size());
    EXPECT_TRUE(engine->IsListEmpty());
    EXPECT_FALSE(engine->OpenFolder(nullptr, false, false, 6, nullptr));
    EXPECT_EQ(5u, frame.Of(WM_APP_SET_STATUS_TEXT).size());
    EXPECT_TRUE(engine->IsListEmpty());
    EXPECT_EQ(0, messageBoxes);
}

TEST_F(OpenFolderTest, KeepingTheListAddsTheNextFolder)
{
    ASSERT_TRUE(engine->OpenFolder(folder.Path().c_str(), false, false, 6, nullptr));
    WaitForEntries(3);
    const TempFolder& other = moreFolders.Add();
    Touch(other, L"d.jpg");
    ASSERT_TRUE(engine->OpenFolder(other.Path().c_str(), false, true, 6, nullptr));
    WaitForEntries(4);
}

// A picture opened on its own (as from the shell) is listed before its folder: opening the folder
// then gives it the bookmark and the quick slot its folder keeps for it.
TEST_F(OpenFolderTest, APictureListedBeforeItsFolderTakesItsMarks)
{
    const std::wstring folderPath = folder.Path();
    ASSERT_EQ(S_OK, WriteBookmarkFile(nullptr, BookmarkFilePath(folderPath.c_str(), L"").c_str(),
                                      {{folder.File(L"b"), L"kept"}}));
    // As the frame opens a picture: the list emptied, the picture listed, then its folder kept with it.
    EXPECT_FALSE(engine->OpenFolder(nullptr, false, false, 6, nullptr));
    ASSERT_TRUE(engine->AddFileToList(folder.File(L"b.jpg").c_str(), FILETIME{}, true));
    EntryRef picture = engine->GoFirst();
    ASSERT_NE(nullptr, picture);
    QuickSlotHashes slots{};
    {
        CriticalSectionScope list(engine->ListLock());
        slots[3] = picture->GetEntryKeyHash(false);
    }
    ASSERT_EQ(ERROR_SUCCESS,
              WriteQuickSlots(GetFolderIdentityText(GetVolumeIdentity(folderPath.c_str()), folderPath.c_str()), slots));

    ASSERT_TRUE(engine->OpenFolder(folderPath.c_str(), false, true, 6, nullptr));
    WaitForEntries(3);
    EXPECT_EQ(L"kept", picture->GetBookmarkName().View());
    EXPECT_EQ(3, picture->quickSlot);
    EXPECT_EQ(0u, engine->Bookmarks().unresolvedBookmarks);
    EXPECT_EQ(0u, engine->Bookmarks().unresolvedSlots);
}

// Marks changed while the folder's bookmark file still names a picture the scan has not listed, and
// the scan busy (the list waits for its lock): leaving asks first. Retry asks again; Abort gives the
// marks up, for good; Ignore saves them.
TEST_F(OpenFolderTest, LeavingAFolderWhoseMarksWaitForTheScanAsksFirst)
{
    ASSERT_EQ(S_OK, WriteBookmarkFile(nullptr, BookmarkFilePath(folder.Path().c_str(), L"").c_str(),
                                      {{folder.File(L"later.jpg"), L"later"}}));
    const struct {
        std::deque<int> answers;
        int boxes;
        bool saved;
    } cases[] = {{{IDRETRY, IDABORT}, 2, false}, {{IDIGNORE}, 1, true}};
    for (const auto& c : cases) {
        ASSERT_TRUE(engine->OpenFolder(folder.Path().c_str(), false, false, 6, nullptr));
        WaitForEntries(3);
        EntryRef first = engine->GoFirst();
        ASSERT_NE(nullptr, first);
        ASSERT_TRUE(engine->SetQuickSlot(1));
        ASSERT_FALSE(engine->Bookmarks().AddBookmark(L"new", first.Get()).Empty());
        const std::wstring identity = engine->GetFolderIdentityText(folder.Path().c_str());
        WriteQuickSlots(identity, {});
        // The list thread waits for the lock with the first new file and the scanner keeps the
        // rest, until the last answer: then the list goes on and the folder is left.
        const UniqueHandle held(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        const UniqueHandle letGo(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        std::thread holder([&] {
            CriticalSectionScope list(engine->ListLock());
            SetEvent(held.Get());
            WaitForSingleObject(letGo.Get(), INFINITE);
        });
        WaitForSingleObject(held.Get(), INFINITE);
        for (int i = 0; i < 3; ++i) Touch(L"new" + std::to_wstring(i) + L".jpg");
        DWORD records = 0;
        for (int i = 0; i < 500 && records == 0; ++i, Sleep(20)) engine->Scanner().GetRecordCount(&records);
        EXPECT_NE(0u, records);

        answers = c.answers;
        lastAnswerGiven = letGo.Get();
        messageBoxes = 0;
        const TempFolder& other = moreFolders.Add();
        EXPECT_TRUE(engine->OpenFolder(other.Path().c_str(), false, false, 6, nullptr));
        SetEvent(letGo.Get());
        holder.join();
        lastAnswerGiven = nullptr;
        EXPECT_EQ(c.boxes, messageBoxes);
        EXPECT_EQ(c.saved, ReadQuickSlots(identity).hashes[1] != 0);
        // What was given up is not saved later over another folder's file either.
        const TempFolder& third = moreFolders.Add();
        EXPECT_TRUE(engine->OpenFolder(third.Path().c_str(), false, false, 6, nullptr));
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(BookmarkFilePath(other.Path().c_str(), L"").c_str()));
        for (int i = 0; i < 3; ++i) DeleteFileW(folder.File(L"new" + std::to_wstring(i) + L".jpg").c_str());
    }
}

// Closing while the marks still wait for the scan asks whether to wait for it. OK waits, and the
// frame's destruction (ShutdownLoader, called here as the frame calls it) saves the quick slots and
// the bookmarks; Cancel saves neither. Either way no mark counts as unresolved afterwards.
TEST_F(OpenFolderTest, ClosingWhileMarksWaitForTheScanSavesThemOnlyWhenTheUserWaits)
{
    const std::wstring file = BookmarkFilePath(folder.Path().c_str(), L"");
    const struct {
        int answer;
        bool saved;
    } cases[] = {{IDOK, true}, {IDCANCEL, false}};
    for (const auto& c : cases) {
        ASSERT_EQ(S_OK, WriteBookmarkFile(nullptr, file.c_str(), {{folder.File(L"later.jpg"), L"later"}}));
        if (!engine) {
            engine = std::make_unique<CImageEngine>(&frameHandle, true, false);
            engine->SetWorkerStartDelay(0);
        }
        ASSERT_TRUE(engine->OpenFolder(folder.Path().c_str(), false, false, 6, nullptr));
        WaitForEntries(3);
        EntryRef first = engine->GoFirst();
        ASSERT_NE(nullptr, first);
        ASSERT_TRUE(engine->SetQuickSlot(1));
        ASSERT_FALSE(engine->Bookmarks().AddBookmark(L"kept", first.Get()).Empty());
        const std::wstring identity = engine->GetFolderIdentityText(folder.Path().c_str());
        WriteQuickSlots(identity, {});
        // The list thread waits for the lock with the first new file and the scanner keeps the
        // rest, until the user has answered.
        const UniqueHandle held(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        const UniqueHandle letGo(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        std::thread holder([&] {
            CriticalSectionScope list(engine->ListLock());
            SetEvent(held.Get());
            WaitForSingleObject(letGo.Get(), INFINITE);
        });
        WaitForSingleObject(held.Get(), INFINITE);
        for (int i = 0; i < 3; ++i) Touch(L"new" + std::to_wstring(i) + L".jpg");
        DWORD records = 0;
        for (int i = 0; i < 500 && records == 0; ++i, Sleep(20)) engine->Scanner().GetRecordCount(&records);
        EXPECT_NE(0u, records);

        std::vector<UINT> asked;
        {
            const ScopedModalSeam answer(ModalSeam{.messageBox = [&](HWND, const wchar_t*, const wchar_t*, UINT type) {
                asked.push_back(type);
                SetEvent(letGo.Get());
                return c.answer;
            }});
            EXPECT_EQ(c.saved, engine->ConfirmExitWithPendingWrites());
        }
        SetEvent(letGo.Get());
        holder.join();
        EXPECT_EQ(std::vector<UINT>{MB_OKCANCEL | MB_ICONEXCLAMATION}, asked);
        EXPECT_EQ(0u, engine->Bookmarks().unresolvedSlots);
        EXPECT_EQ(0u, engine->Bookmarks().unresolvedBookmarks);

        engine->ShutdownLoader();
        engine.reset();
        EXPECT_EQ(c.saved, ReadQuickSlots(identity).hashes[1] != 0) << c.answer;
        BookmarkKeyTable keys;
        ASSERT_EQ(S_OK, ReadBookmarkFile(file.c_str(), keys));
        const bool keptSaved = std::any_of(keys.begin(), keys.end(), [](const auto& key) { return key.second == L"kept_1"; });
        EXPECT_EQ(c.saved, keptSaved) << c.answer;
        for (int i = 0; i < 3; ++i) DeleteFileW(folder.File(L"new" + std::to_wstring(i) + L".jpg").c_str());
    }
}

// The frame's destruction after the session's end shuts the engine down a second time: what the
// first shutdown saved stays as it is.
TEST_F(OpenFolderTest, ASecondShutdownLeavesWhatTheFirstSaved)
{
    const std::wstring file = BookmarkFilePath(folder.Path().c_str(), L"");
    ASSERT_TRUE(engine->OpenFolder(folder.Path().c_str(), false, false, 6, nullptr));
    WaitForEntries(3);
    EntryRef first = engine->GoFirst();
    ASSERT_NE(nullptr, first);
    ASSERT_TRUE(engine->SetQuickSlot(1));
    ASSERT_FALSE(engine->Bookmarks().AddBookmark(L"kept", first.Get()).Empty());
    const std::wstring identity = engine->GetFolderIdentityText(folder.Path().c_str());
    ASSERT_TRUE(engine->ConfirmExitWithPendingWrites());
    engine->ShutdownLoader();
    const QuickSlotsRead slots = ReadQuickSlots(identity);
    ASSERT_NE(0u, slots.hashes[1]);
    BookmarkKeyTable saved;
    ASSERT_EQ(S_OK, ReadBookmarkFile(file.c_str(), saved));
    ASSERT_EQ(1u, saved.size());

    engine->ShutdownLoader();
    engine.reset();
    EXPECT_EQ(slots.hashes, ReadQuickSlots(identity).hashes);
    BookmarkKeyTable after;
    ASSERT_EQ(S_OK, ReadBookmarkFile(file.c_str(), after));
    EXPECT_EQ(saved, after);
}
// The scan of a folder whose listing does not go on (a share gone silent, a card reader that hangs:
// the scanner's thread stays in the system's listing) holds neither another folder's opening nor the
// close. Opening another folder leaves the held scan to itself; told to wait for the folder's marks,
// the close waits while the listing finds files and then some seconds, saves the marks, waits its
// few seconds for the threads and says that one is left, so that the frame ends the process where
// it stands. (A list read caught in a codec: FrameStuckListReadTest.)
TEST_F(OpenFolderTest, TheCloseKeepsItsBoundWhateverHoldsTheListing)
{
    const struct {
        const char* held;
        bool anotherOpened;
    } cases[] = {{"the open folder's scan", false}, {"the scan of a folder left for another", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        engine = std::make_unique<CImageEngine>(&frameHandle, true, false);
        CaughtCodec listing;
        engine->Scanner().SetFoundHook([&listing](const wchar_t*) { listing.HoldFirst(); });
        const ReleaseAtEnd release(listing);
        const TempFolder& held = moreFolders.Add();
        Touch(held, L"h1.jpg");
        Touch(held, L"h2.jpg");
        // The folder's marks name a picture the listing has not reached.
        ASSERT_EQ(S_OK, WriteBookmarkFile(nullptr, BookmarkFilePath(held.Path().c_str(), L"").c_str(),
                                          {{held.File(L"later"), L"later"}}));
        ASSERT_TRUE(engine->OpenFolder(held.Path().c_str(), false, false, 6, nullptr));
        ASSERT_TRUE(listing.WaitUntilCaught());
        const TempFolder& open = c.anotherOpened ? folder : held;
        if (c.anotherOpened) {
            ASSERT_TRUE(engine->OpenFolder(folder.Path().c_str(), false, false, 6, nullptr));
            WaitForEntries(3);
        } else {
            WaitForEntries(1);
        }
        ASSERT_NE(nullptr, engine->GoFirst());
        ASSERT_TRUE(engine->SetQuickSlot(1));
        const std::wstring identity = engine->GetFolderIdentityText(open.Path().c_str());
        std::vector<UINT> asked;
        {
            const ScopedModalSeam waitForTheFolder(ModalSeam{.messageBox = [&](HWND, const wchar_t*, const wchar_t*, UINT type) {
                asked.push_back(type);
                return IDOK;
            }});
            ASSERT_TRUE(engine->ConfirmExitWithPendingWrites());
        }
        EXPECT_EQ(c.anotherOpened ? std::vector<UINT>{} : std::vector<UINT>{MB_OKCANCEL | MB_ICONEXCLAMATION}, asked);
        EXPECT_FALSE(engine->ShutdownLoader());
        EXPECT_NE(0u, ReadQuickSlots(identity).hashes[1]);
        EXPECT_FALSE(listing.outlasted);
    }
}

// A folder change that arrives while another is under way, from a message another thread sends (as
// a second start's wake-up or a device's message reaches the frame): it is served by the first
// change's waits, the first change has a folder whose listing does not go on to leave and a decode
// worker to stop. The change asked for last is carried out once the first has ended, with nothing
// of the other folders in its list, and the close keeps its bound.
TEST_F(OpenFolderTest, AFolderChangeSentDuringAnotherIsCarriedOutAfterIt)
{
    ComPtr<RecordingWicFactory> factory = RecordingWicFactory::InstallAroundProcessFactory();
    const TempFolder& left = moreFolders.Add();
    for (const wchar_t* name : {L"l1.png", L"l2.png"})
        WriteTestPicture(left.File(name), GUID_ContainerFormatPng, {PlainFrame(8, 8, {1, 2, 3, 255})});
    const TempFolder& last = moreFolders.Add();
    Touch(last, L"z1.jpg");
    Touch(last, L"z2.jpg");
    CaughtCodec listing;
    CaughtCodec decode;
    engine->Scanner().SetFoundHook([&listing](const wchar_t*) { listing.HoldFirst(); });
    factory->onContainerDecoderRequest = [&decode](REFGUID container) {
        if (container == GUID_ContainerFormatPng) decode.HoldFirst();
    };
    const ReleaseAtEnd releaseListing(listing);
    const ReleaseAtEnd releaseDecode(decode);
    ASSERT_TRUE(engine->OpenFolder(left.Path().c_str(), false, false, 6, nullptr));
    ASSERT_TRUE(listing.WaitUntilCaught());
    WaitForEntries(1);
    ASSERT_NE(nullptr, engine->GoFirst());
    ASSERT_TRUE(decode.WaitUntilCaught());

    bool insideTheFirst = false;
    bool arrivedInside = false;
    const MessageTarget changer([&] {
        arrivedInside = insideTheFirst;
        EXPECT_TRUE(engine->OpenFolder(last.Path().c_str(), false, false, 6, nullptr));
    });
    std::thread sender([&] {
        SendMessageW(changer.Handle(), MessageTarget::Message, 0, 0);
        decode.Release();
    });
    // Sent and waiting to be served: the first change's first wait that serves sent messages takes it.
    ASSERT_EQ(WAIT_OBJECT_0, MsgWaitForMultipleObjects(0, nullptr, FALSE, CaughtCodec::WatchLimit, QS_SENDMESSAGE));
    insideTheFirst = true;
    EXPECT_TRUE(engine->OpenFolder(folder.Path().c_str(), false, false, 6, nullptr));
    insideTheFirst = false;
    sender.join();
    EXPECT_TRUE(arrivedInside);
    WaitForEntries(2);
    for (const EntryRef& entry : engine->GetEntries())
        EXPECT_EQ(last.Path(), entry->CopyName().basePath.substr(0, last.Path().size()));
    ASSERT_TRUE(engine->ConfirmExitWithPendingWrites());
    EXPECT_FALSE(engine->ShutdownLoader()) << "the scan left to itself still runs";
    EXPECT_FALSE(listing.outlasted);
    EXPECT_FALSE(decode.outlasted);
    factory->onContainerDecoderRequest = nullptr;
}
}  // namespace
