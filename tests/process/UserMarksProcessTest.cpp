// What the user did in the real viewer survives every way its run ends: a bookmark and a quick slot
// come back after closing and starting again, a rating given and a keep copy queued just before the
// session ends reach their files, and a removed card never empties its folder's bookmark file. A
// viewer started on a named file shows that file, also when its neighbours are older.
#include "Viewer/core/FrameMessages.h"
#include "Viewer/engine/marks/BookmarkFile.h"
#include "Viewer/imaging/XmpSidecar.h"
#include "tests/imaging/TestPictures.h"
#include "tests/process/HeldThread.h"
#include "tests/process/ViewerFixture.h"
#include "tests/process/ViewerSteps.h"
#include "tests/support/ScopedComApartment.h"
#include <dbt.h>
#include <gmock/gmock.h>
#include <tlhelp32.h>
#include <algorithm>
#include <cwctype>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {
constexpr DWORD kEndSessionTimeoutMs = 60000;

// Pictures p1..pN dated one day apart, in the order of their numbers, so that the date order is theirs.
void DateInOrder(const TempFolder& folder, int count, const std::wstring& extension)
{
    for (int n = 1; n <= count; ++n) {
        SYSTEMTIME day{};
        day.wYear = 2024;
        day.wMonth = 3;
        day.wDay = static_cast<WORD>(n);
        FILETIME time{};
        SystemTimeToFileTime(&day, &time);
        const UniqueHandle file(CreateFileW(folder.File(L"p" + std::to_wstring(n) + extension).c_str(),
                                            FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(file);
        ASSERT_TRUE(SetFileTime(file.Get(), &time, nullptr, &time));
    }
}

// Waits until the viewer's caption names the file.
bool CaptionNames(HWND frame, const std::wstring& fileName)
{
    const ULONGLONG end = GetTickCount64() + kShowTimeoutMs;
    do {
        wchar_t caption[512]{};
        GetWindowTextW(frame, caption, 512);
        if (wcsstr(caption, fileName.c_str())) return true;
        Sleep(50);
    } while (GetTickCount64() < end);
    return false;
}

class UserMarksProcess : public ViewerFixture {
protected:
    // Pictures p1..pN of the given container, each of its own colour.
    void WritePictures(const TempFolder& folder, int count, REFGUID container = GUID_ContainerFormatPng) const
    {
        for (int n = 1; n <= count; ++n) WritePicture(folder, n, container);
    }
    static void WritePicture(const TempFolder& folder, int n, REFGUID container = GUID_ContainerFormatPng)
    {
        const ScopedComApartment apartment;
        WriteTestPicture(folder.File(Name(n) + Extension(container)), container,
                         {PlainFrame(64, 48, Colour(n))});
    }
    static Rgba Colour(int n) { return Rgba{BYTE(n * 30), 90, 160, 255}; }
    static std::wstring Name(int n) { return L"p" + std::to_wstring(n); }
    static std::wstring Extension(REFGUID container) { return container == GUID_ContainerFormatJpeg ? L".jpg" : L".png"; }
    bool Shows(HWND frame, int n, const std::wstring& extension = L".png", const std::wstring& log = L"viewer.log") const
    {
        return ::Shows(frame, Log(log), m_pictures.File(Name(n)), Name(n) + extension);
    }
    // The names the folder's bookmark file holds; empty when there is no file.
    static std::vector<std::wstring> BookmarkNames(const TempFolder& folder)
    {
        BookmarkKeyTable keys;
        if (ReadBookmarkFile(BookmarkFilePath(folder.Path().c_str(), L"").c_str(), keys) != S_OK) return {};
        std::vector<std::wstring> names;
        for (const auto& [key, name] : keys) names.push_back(name);
        std::sort(names.begin(), names.end());
        return names;
    }
    // On the folder's first of three pictures: steps to the second, bookmarks it with B (the prefix
    // dialog answered OK) and steps on to the third.
    void BookmarkTheSecondOfThree(HWND frame) const
    {
        ASSERT_TRUE(Shows(frame, 1));
        ASSERT_TRUE(Listed(frame, 3));
        Press(frame, {VK_NEXT});
        ASSERT_TRUE(Shows(frame, 2));
        Press(frame, {'B'});
        Press(frame, {VK_NEXT});
        ASSERT_TRUE(Shows(frame, 3));
    }
    // A second start with -i hands the folder to the running viewer, which opens it.
    void OpenInTheRunningViewer(const TempFolder& folder) const
    {
        ViewerProcess second(L"-i " + Quoted(folder.Path()), Environment(L"second.log"));
        EXPECT_EQ(std::optional<DWORD>(0), second.WaitForExit(kStartTimeoutMs));
        ASSERT_TRUE(Log().WaitFor(L"open", folder.Path(), kShowTimeoutMs));
    }
    // A second start with the folder alone, as the file manager starts it, hands the folder over too,
    // and leaves the running viewer open to a wake-up that follows at once (after a folder handed
    // over with -i it ignores wake-ups for a few seconds).
    void OpenAsTheFileManagerDoes(const TempFolder& folder) const
    {
        ViewerProcess second(Quoted(folder.Path()), Environment(L"second.log"));
        EXPECT_EQ(std::optional<DWORD>(0), second.WaitForExit(kStartTimeoutMs));
    }
    static void Close(HWND frame, const ViewerProcess& viewer)
    {
        PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(std::optional<DWORD>(1), viewer.WaitForExit(kExitTimeoutMs));
    }
    // The system asks the frame with WM_QUERYENDSESSION, tells it with WM_ENDSESSION and ends the
    // process once that has returned.
    static void EndTheSession(HWND frame)
    {
        DWORD_PTR mayEnd = 0;
        ASSERT_TRUE(SendMessageTimeoutW(frame, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &mayEnd));
        EXPECT_NE(0u, mayEnd);
        DWORD_PTR ignored = 0;
        ASSERT_TRUE(SendMessageTimeoutW(frame, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL,
                                        kEndSessionTimeoutMs, &ignored));
    }
    // Settings values as an earlier run left them.
    void StoreSettings(std::initializer_list<std::pair<const wchar_t*, DWORD>> values) const
    {
        RegKey key = SettingsKey(KEY_ALL_ACCESS);
        for (const auto& [name, value] : values) key.SetDword(name, value);
    }
    // Waits until the viewer's status line holds the text.
    bool StatusLineHolds(const std::wstring& text) const { return ::StatusLineHolds(Log(), text); }

    // Five JPEG pictures in date order, with the rating shown in file names.
    void WriteFivePicturesRatedIntoTheirNames() const
    {
        StoreEarlierRun(false);
        StoreSettings({{L"PrefixFileNamesWithRating", 1}, {L"SortByDateTime", 1}});
        WritePictures(m_pictures, 5, GUID_ContainerFormatJpeg);
        ASSERT_NO_FATAL_FAILURE(DateInOrder(m_pictures, 5, L".jpg"));
    }
    // In a viewer on those pictures, on the first: gives the second quick slot 3 and a bookmark, holds
    // the metadata writer as one busy with a slow card, and rates the picture 4.
    void RateTheSecondWithTheWriterHeld(HWND frame, std::optional<HeldThread>& writer) const
    {
        ASSERT_TRUE(Shows(frame, 1, L".jpg"));
        ASSERT_TRUE(Listed(frame, 5));
        Press(frame, {VK_NEXT});
        ASSERT_TRUE(Shows(frame, 2, L".jpg"));
        Press(frame, {VK_MENU, VK_SHIFT, '3'});
        Press(frame, {'B'});
        ASSERT_TRUE(Log().WaitFor(L"metadata-writer", std::nullopt, kStartTimeoutMs));
        writer.emplace(std::stoul(Log().Texts(L"metadata-writer").back()));
        ASSERT_TRUE(writer->Held());
        Press(frame, {'4'});
        // The status line shows the rating once the key was handled, the keys before it too.
        std::wstring rated = LanguageLibraryString(10070);
        ASSERT_NE(std::wstring::npos, rated.find(L"%u"));
        ASSERT_TRUE(StatusLineHolds(rated.replace(rated.find(L"%u"), 2, L"4")));
    }

    // The second picture was renamed {4}p2.jpg by its rating after it got quick slot 3 and a bookmark:
    // the folder's bookmark file names it, and a viewer started on the folder reaches it with Alt+3,
    // showing it on the screen, and with Ctrl+N from the last picture.
    void TheMarksFollowedTheRenamedSecondPicture() const
    {
        BookmarkKeyTable keys;
        ASSERT_EQ(S_OK, ReadBookmarkFile(BookmarkFilePath(m_pictures.Path().c_str(), L"").c_str(), keys));
        ASSERT_EQ(1u, keys.size());
        EXPECT_EQ(m_pictures.File(L"{4}p2"), keys.begin()->first) << "the bookmark file's line names the renamed picture";

        ViewerProcess viewer(Quoted(m_pictures.Path()), Environment(L"third.log"));
        const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
        ASSERT_NE(nullptr, frame);
        ASSERT_TRUE(Shows(frame, 1, L".jpg", L"third.log"));
        ASSERT_TRUE(Listed(frame, 5));
        const auto showsRenamed = [&] { return ::Shows(frame, Log(L"third.log"), m_pictures.File(L"{4}p2"), L"{4}p2.jpg"); };
        Press(frame, {VK_MENU, '3'});
        EXPECT_TRUE(showsRenamed()) << "Alt+3 reaches the quick slot";
        const HWND view = FindViewWindow(frame);
        ASSERT_NE(nullptr, view);
        EXPECT_TRUE(ScreenShows(view, Colour(2))) << "the second picture is on the screen";
        Press(frame, {VK_END});
        ASSERT_TRUE(Shows(frame, 5, L".jpg", L"third.log"));
        Press(frame, {VK_CONTROL, 'N'});
        EXPECT_TRUE(showsRenamed()) << "Ctrl+N reaches the bookmark";
        EXPECT_TRUE(Log(L"third.log").Texts(L"beep").empty());
    }

    TempFolder m_pictures;
};
}  // namespace

// B with OK in the prefix dialog bookmarks the picture, Alt+Shift+3 stores it in quick slot 3; after
// closing, a new start on the folder reaches both: Ctrl+N the bookmark, Alt+3 the slot.
TEST_F(UserMarksProcess, ABookmarkAndAQuickSlotComeBackAfterTheViewerWasClosed)
{
    StoreEarlierRun(false);
    WritePictures(m_pictures, 5);
    {
        ViewerProcess viewer(Quoted(m_pictures.Path()), Environment());
        const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
        ASSERT_NE(nullptr, frame);
        ASSERT_TRUE(Shows(frame, 1));
        ASSERT_TRUE(Listed(frame, 5));
        Press(frame, {VK_NEXT});
        ASSERT_TRUE(Shows(frame, 2));
        Press(frame, {'B'});
        Press(frame, {VK_NEXT});
        Press(frame, {VK_NEXT});
        ASSERT_TRUE(Shows(frame, 4));
        Press(frame, {VK_MENU, VK_SHIFT, '3'});
        // Keys come after posted messages: a key whose effect is seen tells that the slot's key
        // was handled before the close.
        Press(frame, {VK_HOME});
        ASSERT_TRUE(Shows(frame, 1));
        Close(frame, viewer);
    }
    EXPECT_EQ(1u, BookmarkNames(m_pictures).size()) << "the bookmark file was written at closing";

    ViewerProcess viewer(Quoted(m_pictures.Path()), Environment(L"again.log"));
    const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(Shows(frame, 1, L".png", L"again.log"));
    ASSERT_TRUE(Listed(frame, 5));
    Press(frame, {VK_CONTROL, 'N'});
    EXPECT_TRUE(Shows(frame, 2, L".png", L"again.log")) << "Ctrl+N reaches the bookmark";
    Press(frame, {VK_MENU, '3'});
    EXPECT_TRUE(Shows(frame, 4, L".png", L"again.log")) << "Alt+3 reaches the quick slot";
    EXPECT_TRUE(Log(L"again.log").Texts(L"beep").empty());
}

// With the rating shown in file names and the list in date order: quick slot 3 and a bookmark set on
// the second picture in one run, the picture opened and rated 4 in the next (its file becomes
// {4}p2.jpg), and a third run on the folder: Alt+3 shows the renamed picture, Ctrl+N from the last
// picture comes round to it, and the bookmark file names it.
TEST_F(UserMarksProcess, AQuickSlotAndABookmarkFollowTheirPictureWhenTheRatingRenamesIt)
{
    ASSERT_NO_FATAL_FAILURE(WriteFivePicturesRatedIntoTheirNames());
    {
        ViewerProcess viewer(Quoted(m_pictures.Path()), Environment());
        const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
        ASSERT_NE(nullptr, frame);
        ASSERT_TRUE(Shows(frame, 1, L".jpg"));
        ASSERT_TRUE(Listed(frame, 5));
        Press(frame, {VK_NEXT});
        ASSERT_TRUE(Shows(frame, 2, L".jpg"));
        Press(frame, {VK_MENU, VK_SHIFT, '3'});
        Press(frame, {'B'});
        Press(frame, {VK_HOME});
        ASSERT_TRUE(Shows(frame, 1, L".jpg"));
        Close(frame, viewer);
    }
    {
        // Opened on the picture itself, as the shell opens it: the picture is listed before its
        // folder's marks are read.
        ViewerProcess viewer(Quoted(m_pictures.File(L"p2.jpg")), Environment(L"rated.log"));
        const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
        ASSERT_NE(nullptr, frame);
        ASSERT_TRUE(Shows(frame, 2, L".jpg", L"rated.log"));
        ASSERT_TRUE(Listed(frame, 5));
        Press(frame, {'4'});
        ASSERT_TRUE(CaptionNames(frame, L"{4}p2.jpg")) << "the rating renamed the picture";
        ASSERT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(m_pictures.File(L"p2.jpg").c_str()));
        Press(frame, {VK_HOME});
        ASSERT_TRUE(Shows(frame, 1, L".jpg", L"rated.log"));
        Close(frame, viewer);
    }
    ASSERT_NO_FATAL_FAILURE(TheMarksFollowedTheRenamedSecondPicture());
}

// The rating renames the picture after the user opened another folder: the metadata writer, held
// as one busy with a slow card, carries the rating out only as the viewer closes. The left folder's
// bookmark file and its stored quick slot take the new name all the same.
TEST_F(UserMarksProcess, MarksFollowARenameCarriedOutAfterTheFolderWasLeft)
{
    ASSERT_NO_FATAL_FAILURE(WriteFivePicturesRatedIntoTheirNames());
    TempFolder other;
    WritePictures(other, 2);
    {
        ViewerProcess viewer(Quoted(m_pictures.Path()), Environment());
        const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
        ASSERT_NE(nullptr, frame);
        std::optional<HeldThread> writer;
        ASSERT_NO_FATAL_FAILURE(RateTheSecondWithTheWriterHeld(frame, writer));
        ASSERT_NO_FATAL_FAILURE(OpenInTheRunningViewer(other));
        ASSERT_TRUE(Listed(frame, 2));
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(m_pictures.File(L"p2.jpg").c_str()))
            << "the rating is still queued";
        Close(frame, viewer);
    }
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(m_pictures.File(L"p2.jpg").c_str()));
    ASSERT_NO_FATAL_FAILURE(TheMarksFollowedTheRenamedSecondPicture());
}

// The same rating, with the user back in the first folder before the writer ran: the folder was
// listed again and its marks read from the stores, the picture still under its old name. The rename
// then takes the listed picture along (the caption names the new file) with its marks in memory, and
// the save that another quick slot brings at the close writes them under the new name.
TEST_F(UserMarksProcess, MarksFollowARenameCarriedOutAfterTheUserCameBackToTheFolder)
{
    ASSERT_NO_FATAL_FAILURE(WriteFivePicturesRatedIntoTheirNames());
    TempFolder other;
    WritePictures(other, 2);
    {
        ViewerProcess viewer(Quoted(m_pictures.Path()), Environment());
        const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
        ASSERT_NE(nullptr, frame);
        std::optional<HeldThread> writer;
        ASSERT_NO_FATAL_FAILURE(RateTheSecondWithTheWriterHeld(frame, writer));
        ASSERT_NO_FATAL_FAILURE(OpenAsTheFileManagerDoes(other));
        ASSERT_TRUE(::Shows(frame, Log(), other.File(L"p1"), L"p1.png"));
        ASSERT_TRUE(Listed(frame, 2));
        ASSERT_NO_FATAL_FAILURE(OpenInTheRunningViewer(m_pictures));
        ASSERT_TRUE(Shows(frame, 1, L".jpg"));
        ASSERT_TRUE(Listed(frame, 5));
        Press(frame, {VK_NEXT});
        ASSERT_TRUE(Shows(frame, 2, L".jpg")) << "the picture is listed again under its old name";

        writer.reset();
        EXPECT_TRUE(CaptionNames(frame, L"{4}p2.jpg")) << "the listed picture took the new name";
        Press(frame, {VK_END});
        ASSERT_TRUE(Shows(frame, 5, L".jpg"));
        Press(frame, {VK_MENU, VK_SHIFT, '5'});
        Press(frame, {VK_HOME});
        ASSERT_TRUE(Shows(frame, 1, L".jpg"));
        Close(frame, viewer);
    }
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(m_pictures.File(L"p2.jpg").c_str()));
    ASSERT_NO_FATAL_FAILURE(TheMarksFollowedTheRenamedSecondPicture());
}

// The system sends WM_QUERYENDSESSION and WM_ENDSESSION and then ends the process. A rating queued
// behind a write that another program holds up (a picture it keeps open) still reaches its sidecar.
TEST_F(UserMarksProcess, ARatingGivenJustBeforeTheSessionEndsReachesItsSidecar)
{
    StoreEarlierRun(false);
    StoreSettings({{L"CreateSidecarFiles", 1}, {L"EmbedMetadata", 1}});
    WritePictures(m_pictures, 3, GUID_ContainerFormatJpeg);
    ViewerProcess viewer(Quoted(m_pictures.Path()), Environment());
    const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(Shows(frame, 1, L".jpg"));

    // Held open without sharing, the first picture keeps the writer retrying it for seconds.
    UniqueHandle held(CreateFileW(m_pictures.File(L"p1.jpg").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    Press(frame, {'3'});
    Press(frame, {VK_NEXT});
    ASSERT_TRUE(Shows(frame, 2, L".jpg"));
    Press(frame, {'4'});
    Press(frame, {VK_NEXT});
    ASSERT_TRUE(Shows(frame, 3, L".jpg"));

    ASSERT_NO_FATAL_FAILURE(EndTheSession(frame));
    // The system ends the process once WM_ENDSESSION has returned: the sidecars are read at once, with
    // the first picture still held. The viewer is not stopped here. Killed, it would leave its class
    // object registered with the prefix's COM service, where a later COM start of the viewer finds it
    // dead; it could not be frozen in time either, as the close it posts itself ends it within moments.
    {
        const ScopedComApartment apartment;
        RatingWords first{-7, -7, -7, -7}, second{-7, -7, -7, -7};
        EXPECT_EQ(S_OK, ReadXmpSidecar(m_pictures.File(L"p1.jpg").c_str(), first));
        EXPECT_EQ(3, first.rating);
        EXPECT_EQ(S_OK, ReadXmpSidecar(m_pictures.File(L"p2.jpg").c_str(), second)) << "the queued rating was written";
        EXPECT_EQ(4, second.rating);
    }
    held.Close();
    EXPECT_EQ(1u, viewer.WaitForExit(kExitTimeoutMs).value_or(99)) << "the viewer closes as a closed frame does";
}

namespace {
// The viewer's keep-copy worker: of the viewer's threads that run below normal priority, the one
// made first. It comes with the picture engine, ahead of the engine's list thread, the metadata
// writer and the start-up tasks. 0 when that cannot be told.
DWORD KeepCopyWorker(HWND frame)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(frame, &processId);
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    DWORD first = 0;
    ULONGLONG firstMade = ~0ull;
    bool tie = false;
    THREADENTRY32 entry{sizeof entry};
    for (BOOL more = Thread32First(snapshot.Get(), &entry); more; more = Thread32Next(snapshot.Get(), &entry)) {
        if (entry.th32OwnerProcessID != processId) continue;
        const UniqueHandle thread(OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID));
        FILETIME made{}, ended{}, kernel{}, user{};
        if (!thread || GetThreadPriority(thread.Get()) != THREAD_PRIORITY_BELOW_NORMAL ||
            !GetThreadTimes(thread.Get(), &made, &ended, &kernel, &user))
            continue;
        const ULONGLONG at = ULARGE_INTEGER{{made.dwLowDateTime, made.dwHighDateTime}}.QuadPart;
        tie = tie || at == firstMade;
        if (at < firstMade) {
            first = entry.th32ThreadID;
            firstMade = at;
            tie = false;
        }
    }
    return tie ? 0 : first;
}
}  // namespace

// Ctrl+K queues a keep copy of the picture, and the session ends at once. The copy is whole in the
// keep-copy folder by the time WM_ENDSESSION has returned. The copy's worker is held, as one busy
// with a slow card would be, so the copy is still queued when the session ends (the status line
// counts it) and is made only once the viewer waits for it.
TEST_F(UserMarksProcess, AKeepCopyQueuedJustBeforeTheSessionEndsIsWholeInItsFolder)
{
    StoreEarlierRun(false);
    WritePictures(m_pictures, 2);
    TempFolder keepCopy;
    ViewerProcess viewer(L"-i " + Quoted(m_pictures.Path()) + L" -c " + Quoted(keepCopy.Path()), Environment());
    const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(Log().WaitFor(L"keep-copy", keepCopy.Path(), kStartTimeoutMs));
    ASSERT_TRUE(Shows(frame, 1));
    ASSERT_TRUE(Listed(frame, 2));

    const DWORD worker = KeepCopyWorker(frame);
    ASSERT_NE(0u, worker);
    const HeldThread held(worker);
    ASSERT_TRUE(held.Held());
    Press(frame, {VK_CONTROL, 'K'});
    ASSERT_TRUE(StatusLineHolds(L"/2+[1]")) << testing::PrintToString(Log().Texts(L"status-line"));
    ASSERT_TRUE(keepCopy.FileNames().empty()) << "the copy is still queued";

    ASSERT_NO_FATAL_FAILURE(EndTheSession(frame));
    // Read at once, before the system would end the process.
    EXPECT_EQ(std::vector<std::wstring>{L"p1.png"}, keepCopy.FileNames()) << "the copy, and no temporary file";
    EXPECT_TRUE(ReadBytes(m_pictures.File(L"p1.png")) == ReadBytes(keepCopy.File(L"p1.png"))) << "the copy is whole";
    EXPECT_EQ(1u, viewer.WaitForExit(kExitTimeoutMs).value_or(99)) << "the viewer closes as a closed frame does";
}

// A rating that the picture cannot take (the platform here writes nothing into pictures), followed at
// once by Ctrl+K: the keep waits for the writer, the writer hands its failure to the window and goes
// on, and the window tells it; the copy is made and the viewer closes as always. (The checked viewer
// ends at once at a box shown on any other thread than the window's.)
TEST_F(UserMarksProcess, ARatingThatFailsFollowedAtOnceByAKeepCopyIsToldByTheWindow)
{
    StoreEarlierRun(false);
    StoreSettings({{L"CreateSidecarFiles", 0}, {L"EmbedMetadata", 1}});
    WritePictures(m_pictures, 2, GUID_ContainerFormatJpeg);
    TempFolder keepCopy;
    ViewerProcess viewer(L"-i " + Quoted(m_pictures.Path()) + L" -c " + Quoted(keepCopy.Path()), Environment());
    const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(Log().WaitFor(L"keep-copy", keepCopy.Path(), kStartTimeoutMs));
    ASSERT_TRUE(Shows(frame, 1, L".jpg"));

    Press(frame, {'3'});
    Press(frame, {VK_CONTROL, 'K'});

    // The message's first line; the log keeps one line of each.
    const std::wstring failed = LanguageLibraryString(10153);
    EXPECT_TRUE(Log().WaitFor(L"messagebox", LanguageLibraryString(10174) + L"|" + failed.substr(0, failed.find(L'\n')),
                              kShowTimeoutMs))
        << testing::PrintToString(Log().Texts(L"messagebox"));
    for (int look = 0; look < 100 && keepCopy.FileNames().empty(); ++look) Sleep(50);
    EXPECT_EQ(std::vector<std::wstring>{L"p1.jpg"}, keepCopy.FileNames());
    Close(frame, viewer);
}

// Two pictures of one name from two sub-folders, each kept with a move (Ctrl+Shift+K) while the copy
// worker is held, as one busy with a slow card would be: the first one's copy is not made yet, but its
// name is taken, so the second asks before it would replace it. The user answers No: the second stays
// where it is and on the screen, and both pictures exist once the queue has run (at the close). The
// keep-copy folder is the one the settings name, as the viewer stores it.
TEST_F(UserMarksProcess, TwoPicturesOfOneNameKeptWithAMoveWhileTheQueueIsHeldBothSurvive)
{
    StoreEarlierRun(false);
    TempFolder keepCopy;
    {
        const ScopedComApartment apartment;
        for (const int day : {1, 2}) {
            const std::wstring folder = m_pictures.File(L"Day" + std::to_wstring(day));
            CreateDirectoryW(folder.c_str(), nullptr);
            WriteTestPicture(folder + L"\\IMG_0001.png", GUID_ContainerFormatPng, {PlainFrame(64, 48, Colour(day))});
        }
    }
    const std::vector<uint8_t> first = ReadBytes(m_pictures.File(L"Day1\\IMG_0001.png"));
    const std::vector<uint8_t> second = ReadBytes(m_pictures.File(L"Day2\\IMG_0001.png"));
    StoreSettings({{L"SubFoldersBrowsing", 1}, {L"ReuseLastPictureFolder", 1}, {L"ReuseLastKeepCopyFolder", 1}});
    RegKey settings = SettingsKey(KEY_ALL_ACCESS);
    settings.SetString(L"LastPictureFolder", m_pictures.Path());
    settings.SetString(L"LastImageViewed", L"Day1\\IMG_0001.png");
    settings.SetString(L"LastKeepCopyFolder", keepCopy.Path());
    ViewerEnvironment environment = Environment();
    environment.boxAnswer = IDNO;
    ViewerProcess viewer(L"", environment);
    const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(Log().WaitFor(L"keep-copy", keepCopy.Path(), kStartTimeoutMs));
    const auto shows = [&](const wchar_t* folder) {
        return ::Shows(frame, Log(), m_pictures.File(std::wstring(folder) + L"\\IMG_0001"), L"IMG_0001.png");
    };
    ASSERT_TRUE(shows(L"Day1"));
    ASSERT_TRUE(Listed(frame, 2));

    const DWORD worker = KeepCopyWorker(frame);
    ASSERT_NE(0u, worker);
    const HeldThread held(worker);
    ASSERT_TRUE(held.Held());
    Press(frame, {VK_CONTROL, VK_SHIFT, 'K'});
    ASSERT_TRUE(shows(L"Day2")) << "the moved picture left the list";
    ASSERT_TRUE(keepCopy.FileNames().empty()) << "the move is still queued";
    Press(frame, {VK_CONTROL, VK_SHIFT, 'K'});
    // The question's first line, up to the name it asks about.
    const std::wstring question = LanguageLibraryString(10142);
    EXPECT_TRUE(Log().WaitFor(L"messagebox", LanguageLibraryString(10141) + L"|" +
                                                 question.substr(0, question.find(L'\n')),
                              kShowTimeoutMs))
        << testing::PrintToString(Log().Texts(L"messagebox"));
    const HWND view = FindViewWindow(frame);
    ASSERT_NE(nullptr, view);
    EXPECT_TRUE(ScreenShows(view, Colour(2))) << "No keeps the second picture on the screen";
    EXPECT_TRUE(Listed(frame, 1));

    Close(frame, viewer);
    EXPECT_EQ(std::vector<std::wstring>{L"IMG_0001.png"}, keepCopy.FileNames());
    EXPECT_TRUE(first == ReadBytes(keepCopy.File(L"IMG_0001.png"))) << "the first picture, moved";
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(m_pictures.File(L"Day1\\IMG_0001.png").c_str()));
    EXPECT_TRUE(second == ReadBytes(m_pictures.File(L"Day2\\IMG_0001.png"))) << "the second picture, where it was";
}

// Started on a file whose neighbours are older (the scan lists older files first), the viewer shows
// the file it was started on. The order of the listing cannot make this fail: a file named at the
// start is listed at once, before the folder's scan begins (and the last picture viewed, which a
// start without a path opens by name, is queued ahead of the scan while the list has nothing else
// to do). That a later name listed first leaves the named file pending is shown by the engine's
// EngineNavigationTest.APendingNameWaitsForItsOwnFileWhenALaterNameIsListedFirst.
TEST_F(UserMarksProcess, StartedOnAFileNewerThanItsNeighboursItShowsThatFile)
{
    StoreEarlierRun(false);
    for (int n : {3, 4, 2}) WritePicture(m_pictures, n);
    ViewerProcess viewer(Quoted(m_pictures.File(L"p2.png")), Environment());
    const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(Listed(frame, 3));
    EXPECT_TRUE(Shows(frame, 2));
}

// Leaving a folder whose marks wait for the scan asks first; the user gives the marks up (Abort).
// The scan is kept busy by a picture that another program is still writing (held without sharing,
// the list retries it for seconds) with a newer file behind it, which the bookmark file names.
// Neither the left folder's bookmark file nor the next folder gets the given-up marks, also after
// the viewer closed.
TEST_F(UserMarksProcess, MarksGivenUpWhenLeavingLeaveTheBookmarkFileAsItWas)
{
    StoreEarlierRun(false);
    SettingsKey(KEY_ALL_ACCESS).SetDword(L"EnableMultiFrameSupport", 1);
    WritePictures(m_pictures, 3);
    ASSERT_EQ(S_OK, WriteBookmarkFile(nullptr, BookmarkFilePath(m_pictures.Path().c_str(), L"").c_str(),
                                      {{m_pictures.File(L"p1"), L"first"},
                                       {m_pictures.File(L"p3"), L"third"},
                                       {m_pictures.File(L"p9"), L"later"}}));
    TempFolder other;
    WritePictures(other, 2);

    ViewerEnvironment environment = Environment();
    environment.boxAnswer = IDABORT;
    ViewerProcess viewer(Quoted(m_pictures.Path()), environment);
    const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
    ASSERT_NE(nullptr, frame);
    ASSERT_NO_FATAL_FAILURE(BookmarkTheSecondOfThree(frame));

    UniqueHandle writing(CreateFileW(m_pictures.File(L"p8.tif").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writing);
    WritePicture(m_pictures, 9);
    ASSERT_NO_FATAL_FAILURE(OpenInTheRunningViewer(other));
    const std::wstring leaveTitle = LanguageLibraryString(10134);
    ASSERT_FALSE(leaveTitle.empty());
    const std::vector<std::wstring> boxes = Log().Texts(L"messagebox");
    EXPECT_EQ(1, std::count_if(boxes.begin(), boxes.end(),
                               [&](const std::wstring& box) { return box.starts_with(leaveTitle + L"|"); }))
        << "the leave question was asked";
    writing.Close();
    ASSERT_TRUE(Listed(frame, 2));
    Close(frame, viewer);

    EXPECT_EQ((std::vector<std::wstring>{L"first", L"later", L"third"}), BookmarkNames(m_pictures));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(BookmarkFilePath(other.Path().c_str(), L"").c_str()));
}

// The card holding the open folder is pulled (the system tells the frame with WM_DEVICECHANGE) after
// a bookmark was added; another folder is then opened and the viewer closed. The pulled folder's
// bookmark file keeps the bookmarks it had, and the other folder gets none.
TEST_F(UserMarksProcess, ARemovedCardLeavesItsBookmarkFileAsItWas)
{
    StoreEarlierRun(false);
    WritePictures(m_pictures, 3);
    ASSERT_EQ(S_OK, WriteBookmarkFile(nullptr, BookmarkFilePath(m_pictures.Path().c_str(), L"").c_str(),
                                      {{m_pictures.File(L"p1"), L"first"}, {m_pictures.File(L"p3"), L"third"}}));
    TempFolder other;
    WritePictures(other, 2);

    ViewerProcess viewer(Quoted(m_pictures.Path()), Environment());
    const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
    ASSERT_NE(nullptr, frame);
    ASSERT_NO_FATAL_FAILURE(BookmarkTheSecondOfThree(frame));

    DEV_BROADCAST_VOLUME volume{};
    volume.dbcv_size = sizeof(volume);
    volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
    volume.dbcv_unitmask = 1u << (towlower(m_pictures.Path().front()) - L'a');
    DWORD_PTR result = 0;
    ASSERT_TRUE(SendMessageTimeoutW(frame, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(&volume),
                                    SMTO_NORMAL, 10000, &result));
    ASSERT_TRUE(Listed(frame, 0)) << "the pulled folder's pictures are gone";

    ASSERT_NO_FATAL_FAILURE(OpenInTheRunningViewer(other));
    ASSERT_TRUE(Listed(frame, 2));
    Close(frame, viewer);

    EXPECT_EQ((std::vector<std::wstring>{L"first", L"third"}), BookmarkNames(m_pictures));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(BookmarkFilePath(other.Path().c_str(), L"").c_str()));
}

// Started on a picture by its 8.3 short names (a script's %~s1, an older program), the viewer lists it
// by its long name, with the raw beside it and the sidecar another program wrote: a rating, with the
// rating shown in file names, renames all three under the name the user gave them. By its short name
// the picture stood apart from its raw, and the rename made "{3}HOLI~....JPG" of the picture alone.
TEST_F(UserMarksProcess, APictureStartedByItsShortNameIsRenamedByItsRatingUnderItsLongName)
{
    StoreEarlierRun(false);
    StoreSettings({{L"PrefixFileNamesWithRating", 1}, {L"SortByDateTime", 1}, {L"CreateSidecarFiles", 1}});
    const std::wstring name = L"Holiday on the beach";
    {
        const ScopedComApartment apartment;
        WriteTestPicture(m_pictures.File(name + L".jpg"), GUID_ContainerFormatJpeg, {PlainFrame(64, 48, Colour(1))});
        // The raw stands for any companion of the picture; the platform here has no raw codec, and the
        // viewer lists only what a codec reads.
        WriteTestPicture(m_pictures.File(name + L".tif"), GUID_ContainerFormatTiff, {PlainFrame(64, 48, Colour(2))});
    }
    const std::string sidecar =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Harbour</rdf:li></rdf:Alt></dc:title>"
        "</rdf:Description></rdf:RDF></x:xmpmeta>";
    {
        const UniqueHandle file(CreateFileW(m_pictures.File(name + L".xmp").c_str(), GENERIC_WRITE, 0, nullptr,
                                            CREATE_NEW, 0, nullptr));
        DWORD written = 0;
        ASSERT_TRUE(file && WriteFile(file.Get(), sidecar.data(), DWORD(sidecar.size()), &written, nullptr));
    }
    wchar_t shortPath[MAX_PATH]{};
    ASSERT_NE(0u, GetShortPathNameW(m_pictures.File(name + L".jpg").c_str(), shortPath, MAX_PATH));
    ASSERT_NE(nullptr, wcschr(shortPath, L'~')) << "the system made no short name";

    ViewerProcess viewer(Quoted(shortPath), Environment());
    const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(::Shows(frame, Log(), m_pictures.File(name), name + L".jpg"));
    // The raw joins the picture once the scan lists it; the name line shows the two once the picture
    // is shown again.
    const std::wstring joined = m_pictures.File(name) + L".jpg+tif";
    bool raw = false;
    for (int attempt = 0; attempt < 30 && !raw; ++attempt) {
        Press(frame, {VK_HOME});
        raw = Log().WaitFor(L"name", joined, 1000);
    }
    ASSERT_TRUE(raw) << testing::PrintToString(Log().Texts(L"name"));
    Press(frame, {'3'});
    ASSERT_TRUE(CaptionNames(frame, L"{3}" + name + L".jpg")) << "the rating renamed the picture";
    Close(frame, viewer);

    std::vector<std::wstring> files = m_pictures.FileNames();
    std::sort(files.begin(), files.end());
    EXPECT_EQ((std::vector<std::wstring>{L"{3}" + name + L".jpg", L"{3}" + name + L".tif", L"{3}" + name + L".xmp"}),
              files);
    const ScopedComApartment apartment;
    RatingWords words{-7, -7, -7, -7};
    EXPECT_EQ(S_OK, ReadXmpSidecar(m_pictures.File(L"{3}" + name + L".jpg").c_str(), words));
    EXPECT_EQ(3, words.rating);
}
