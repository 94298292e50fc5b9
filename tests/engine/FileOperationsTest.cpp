#include "Framework/ModalSeam.h"
#include "Framework/ResourceModule.h"
#include "Framework/UniqueHandle.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/FrameMessages.h"
#include "Viewer/core/ProcessState.h"
#include "Viewer/engine/decode/DecodeEntry.h"
#include "Viewer/engine/ImageEngine.h"
#include "Viewer/engine/ViewImageHandoff.h"
#include "Viewer/engine/files/KeepCopyFiles.h"
#include "Viewer/engine/files/MetadataWriter.h"
#include "Viewer/engine/marks/BookmarkFile.h"
#include "Viewer/engine/marks/QuickSlotStore.h"
#include "Viewer/imaging/WicFactory.h"
#include "Viewer/imaging/XmpSidecar.h"
#include "tests/engine/FileFixtures.h"
#include "tests/engine/FrameRecorder.h"
#include "tests/engine/SlowCard.h"
#include "tests/imaging/TestPictures.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScopedResourceModule.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/TestPaths.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <shlwapi.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// An engine on the folder "pics" of a temporary folder, with the keep-copy folder "keep" beside it.
// Decode workers run, so that a picture leaves the list without waiting for its decode.
class FileOperationsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_library.Loaded());
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(S_OK, CreateWicFactory());
        CreateDirectoryW(Pics().c_str(), nullptr);
        CreateDirectoryW(Keep().c_str(), nullptr);
        frameHandle = frame.Handle();
        engine = std::make_unique<CImageEngine>(&frameHandle, true, false);
        engine->SetMemoryProbe([] { return MemoryReading{uint64_t(1) << 30, 10}; });
        engine->FlushCache(false);
        engine->SetCacheQuotas({2, 1});
        ASSERT_EQ(S_OK, engine->ListFolderMatching(L"*.jpg;*.cr2;*.png", Pics().c_str(), false));
        engine->Scanner().Stop(TRUE);
        ASSERT_TRUE(engine->SetKeepCopyFolder(Keep().c_str()));
        KeepCopyPrefixCounter = 0;
    }
    void TearDown() override
    {
        engine.reset();
        AppSettings::EnableFilePrefixes = 0;
        AppSettings::PreserveSourceFolderHierarchy = 0;
        ReleaseWicFactory();
        CoUninitialize();
    }

    std::wstring Pics() const { return folder.File(L"pics"); }
    std::wstring Keep() const { return folder.File(L"keep"); }
    std::wstring Pic(const std::wstring& name) const { return Pics() + L"\\" + name; }
    std::wstring Kept(const std::wstring& name) const { return Keep() + L"\\" + name; }

    // Writes each file with its own name as content and lists it; the first one listed is current.
    void List(const std::vector<std::wstring>& names)
    {
        for (const std::wstring& name : names) {
            const std::wstring path = Pic(name);
            CreateDirectoryW(path.substr(0, path.rfind(L'\\')).c_str(), nullptr);
            if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) WriteFileBytes(path, Narrow(name));
            if (name.ends_with(L".xmp")) continue;
            ASSERT_TRUE(engine->AddFileToList(path.c_str(), FILETIME{}, false));
        }
        ASSERT_TRUE(engine->GoFirst());
    }
    // Empties the list, as a folder opened does, and lists the files as List does.
    void ListAnew(const std::vector<std::wstring>& names)
    {
        engine->PrepareList(L"*.jpg");
        List(names);
    }
    EntryRef Current() { return EntryRef(engine->GetCurrentEntry(true)); }
    // The base paths of the listed entries, in order.
    std::vector<std::wstring> Listed()
    {
        std::vector<std::wstring> paths;
        for (const EntryRef& entry : engine->GetEntries()) paths.push_back(entry->CopyName().basePath);
        return paths;
    }
    // Waits until the copy worker has ended every job of the entry, serving its messages.
    void WaitForCopies(const EntryRef& entry)
    {
        for (int i = 0; i < 1000 && entry->CopiesPending(); ++i) frame.PumpFor(10);
        ASSERT_FALSE(entry->CopiesPending());
        frame.PumpFor(10);
    }
    static bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

    const ScopedResourceModule m_library{L"Lumenfold.Core.EN.dll"};
    TempFolder folder;
    FrameRecorder frame;
    HWND frameHandle = nullptr;
    std::unique_ptr<CImageEngine> engine;
};

TEST_F(FileOperationsTest, ThePictureItsRawAndItsSidecarArriveWithOnePrefixPerAction)
{
    AppSettings::EnableFilePrefixes = 1;
    ProgramStartTime = SYSTEMTIME{2024, 3, 2, 5, 14, 7, 9, 0};
    List({L"a.cr2", L"a.jpg", L"a.xmp"});
    const EntryRef entry = Current();

    ASSERT_TRUE(engine->KeepCopy(false, false));
    WaitForCopies(entry);
    ASSERT_TRUE(engine->KeepCopy(true, false));
    WaitForCopies(entry);

    for (const wchar_t* name : {L"a.cr2", L"a.jpg", L"a.xmp"}) {
        for (const wchar_t* prefix : {L"20240305_140709_0000_", L"20240305_140709_0001_"})
            EXPECT_EQ(Narrow(name), ReadFileBytes(Kept(prefix + std::wstring(name)))) << Narrow(prefix) << Narrow(name);
        EXPECT_TRUE(Exists(Pic(name))) << "a copy leaves its source";
    }
    EXPECT_EQ(1, *entry->GetCopiedFlag());
    EXPECT_EQ(1u, engine->GetEntryCount());
}

TEST_F(FileOperationsTest, WithTheHierarchyAFileKeepsItsFolderBelowTheOpenFolder)
{
    const struct {
        const char* name;
        DWORD preserve;
        std::wstring source;
        std::wstring folder;
    } cases[] = {
        {"off", 0, Pic(L"Trip\\a.jpg"), Keep()},
        {"open folder", 1, Pic(L"a.jpg"), Keep()},
        {"subfolder", 1, Pic(L"Trip\\a.jpg"), Kept(L"Trip")},
        {"deeper", 1, Pic(L"Trip\\Day 2\\a.jpg"), Kept(L"Trip\\Day 2")},
        {"another drive", 1, L"Q:\\Shots\\Day1\\a.jpg", Kept(L"Shots\\Day1")},
        {"no file", 1, L"", Keep()},
    };
    for (const auto& c : cases) {
        AppSettings::PreserveSourceFolderHierarchy = c.preserve;
        EXPECT_EQ(c.folder, engine->GetKeepCopyFolderFor(c.source.empty() ? nullptr : c.source.c_str())) << c.name;
    }
}

TEST_F(FileOperationsTest, ARefusedSidecarStillKeepsThePicture)
{
    List({L"a.jpg", L"a.cr2", L"a.xmp"});
    const EntryRef entry = Current();
    WriteFileBytes(Kept(L"a.xmp"), "old sidecar");
    MessageBoxRecorder boxes(IDNO);

    EXPECT_TRUE(engine->KeepCopy(false, false)) << "only the sidecar was left out";
    WaitForCopies(entry);
    EXPECT_EQ("old sidecar", ReadFileBytes(Kept(L"a.xmp")));
    EXPECT_EQ("a.jpg", ReadFileBytes(Kept(L"a.jpg")));
    EXPECT_EQ("a.cr2", ReadFileBytes(Kept(L"a.cr2")));
    ASSERT_EQ(1u, boxes.calls.size());
    EXPECT_EQ(UINT(MB_YESNO | MB_ICONEXCLAMATION), boxes.calls[0].type);
    EXPECT_NE(std::wstring::npos, boxes.calls[0].text.find(Kept(L"a.xmp"))) << "the box names the file";
}

// A No for one of the picture's own files keeps all of them where they are: a raw and a sidecar moved
// without their picture would sit beside another picture of that name and be taken for its own.
TEST_F(FileOperationsTest, ARefusedPictureFileKeepsEveryFileOfThePictureWhereItIs)
{
    for (const bool move : {false, true}) {
        for (const wchar_t* refused : {L"a.jpg", L"a.cr2"}) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(refused) + (move ? L" moved" : L" copied")));
            engine->PrepareList(L"*.jpg;*.cr2");
            ASSERT_NO_FATAL_FAILURE(List({L"a.jpg", L"a.cr2", L"a.xmp"}));
            const EntryRef entry = Current();
            // A decode still reading the picture would make the move say the file is in use.
            WaitForDecode(*entry, true, false, 60000, nullptr);
            WriteFileBytes(Kept(refused), "kept before");
            MessageBoxRecorder boxes(IDNO);

            EXPECT_FALSE(engine->KeepCopy(false, move));
            WaitForCopies(entry);

            EXPECT_EQ(1u, boxes.calls.size());
            for (const wchar_t* name : {L"a.jpg", L"a.cr2", L"a.xmp"}) {
                EXPECT_EQ(Narrow(name), ReadFileBytes(Pic(name))) << Narrow(name);
                EXPECT_EQ(name == std::wstring(refused), Exists(Kept(name))) << Narrow(name);
            }
            EXPECT_EQ("kept before", ReadFileBytes(Kept(refused)));
            EXPECT_EQ(0, *entry->GetCopiedFlag());
            EXPECT_EQ(1u, engine->GetEntryCount());
            DeleteFileW(Kept(refused).c_str());
        }
    }
}

// Holds the copy worker in its first job, a copy of a file of its own to a slow card, until released;
// the replace questions are recorded and given the answer.
class HeldCopyQueue {
public:
    HeldCopyQueue(CImageEngine& engine, const std::wstring& folder, int answer)
        : m_card(folder + L"\\held copy.jpg"),
          m_seam(ModalSeam{.messageBox = [this, answer](HWND, const wchar_t* text, const wchar_t*, UINT type) {
              if ((type & MB_TYPEMASK) != MB_YESNO) return IDOK;
              questions.push_back(text);
              return answer;
          }})
    {
        const std::wstring source = folder + L"\\held.jpg";
        WriteFileBytes(source, "held");
        m_entry = MakeEntry(nullptr, folder + L"\\held", nullptr, 0, 1, L"jpg", false);
        engine.CopyQueue().Enqueue(m_entry.Get(), source, folder + L"\\held copy.jpg", false, false);
    }
    // The frame's messages are served meanwhile.
    bool Held(FrameRecorder& frame) const
    {
        for (int i = 0; i < 1000 && !m_card.Landing(0); ++i) frame.PumpFor(10);
        return m_card.Landing(0);
    }
    void Release() const { m_card.Release(); }

    std::vector<std::wstring> questions;

private:
    SlowCard m_card;
    EntryRef m_entry;
    ScopedModalSeam m_seam;
};

// Two pictures of one name from two folders kept with a move while the copy worker is still busy
// (raws going to a slow card or a network drive): the first one's target is not on the disk yet, but
// it is taken. The second one asks; only a Yes replaces the first one's copy.
TEST_F(FileOperationsTest, AMoveOntoTheTargetOfAQueuedJobAsksAndReplacesOnlyWhatTheUserAgreedTo)
{
    const struct {
        const char* name;
        int answer;
        std::string kept;
        bool secondStays;
    } cases[] = {
        {"No", IDNO, "Day1\\IMG_0001.jpg", true},
        {"Yes", IDYES, "Day2\\IMG_0001.jpg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine->PrepareList(L"*.jpg");
        ASSERT_NO_FATAL_FAILURE(List({L"Day1\\IMG_0001.jpg", L"Day2\\IMG_0001.jpg"}));
        HeldCopyQueue queue(*engine, folder.Path(), c.answer);
        ASSERT_TRUE(queue.Held(frame));

        const EntryRef first = Current();
        WaitForDecode(*first, true, false, 60000, nullptr);
        ASSERT_TRUE(engine->KeepCopy(false, true));
        EXPECT_TRUE(queue.questions.empty()) << "nothing is there yet";
        const EntryRef second = Current();
        ASSERT_EQ(Pic(L"Day2\\IMG_0001"), second->CopyName().basePath);
        WaitForDecode(*second, true, false, 60000, nullptr);
        EXPECT_EQ(!c.secondStays, engine->KeepCopy(false, true));
        ASSERT_EQ(1u, queue.questions.size()) << "the first one's target is taken";
        EXPECT_NE(std::wstring::npos, queue.questions[0].find(Kept(L"IMG_0001.jpg")));

        queue.Release();
        WaitForCopies(first);
        WaitForCopies(second);
        EXPECT_EQ(c.kept, ReadFileBytes(Kept(L"IMG_0001.jpg")));
        EXPECT_FALSE(Exists(Pic(L"Day1\\IMG_0001.jpg")));
        EXPECT_EQ(c.secondStays, Exists(Pic(L"Day2\\IMG_0001.jpg")));
        EXPECT_EQ(c.secondStays ? 1u : 0u, engine->GetEntryCount());
        DeleteFileW(Kept(L"IMG_0001.jpg").c_str());
        DeleteFileW(Pic(L"Day2\\IMG_0001.jpg").c_str());
    }
}

// A file that takes the target's name while the job waits (another program's) is not the user's to
// replace: the job fails, says so, and a move leaves its picture where it was.
TEST_F(FileOperationsTest, AMoveWhoseTargetAppearedWhileItWaitedRemovesNothing)
{
    List({L"a.jpg", L"b.jpg"});
    HeldCopyQueue queue(*engine, folder.Path(), IDNO);
    ASSERT_TRUE(queue.Held(frame));
    const EntryRef entry = Current();
    WaitForDecode(*entry, true, false, 60000, nullptr);
    ASSERT_TRUE(engine->KeepCopy(false, true));
    WriteFileBytes(Kept(L"a.jpg"), "another program's");

    queue.Release();
    WaitForCopies(entry);
    EXPECT_EQ("another program's", ReadFileBytes(Kept(L"a.jpg")));
    EXPECT_EQ("a.jpg", ReadFileBytes(Pic(L"a.jpg")));
    EXPECT_EQ(0, *entry->GetCopiedFlag());
}

// A move whose job fails leaves the picture's file where it was: the target is refused (a file took
// its name meanwhile), the source is kept (it could not be deleted once copied), or the job failed
// before the picture had left the list. The picture is listed again, where the user expects to see it.
TEST_F(FileOperationsTest, AMoveWhoseJobFailsListsItsPictureAgain)
{
    enum class Failure { TargetRefused, SourceKept, BeforeThePictureLeftTheList };
    const struct {
        const char* name;
        Failure failure;
    } cases[] = {
        {"target refused", Failure::TargetRefused},
        {"source kept", Failure::SourceKept},
        {"before the picture left the list", Failure::BeforeThePictureLeftTheList},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine->PrepareList(L"*.jpg");
        ASSERT_NO_FATAL_FAILURE(List({L"a.jpg", L"b.jpg"}));
        HeldCopyQueue queue(*engine, folder.Path(), IDNO);
        ASSERT_TRUE(queue.Held(frame));
        const EntryRef entry = Current();
        WaitForDecode(*entry, true, false, 60000, nullptr);
        if (c.failure == Failure::BeforeThePictureLeftTheList) {
            frame.onEntryReleased = [&] {
                WriteFileBytes(Kept(L"a.jpg"), "another program's");
                queue.Release();
                WaitForCopies(entry);
            };
        }
        ASSERT_TRUE(engine->KeepCopy(false, true));
        frame.onEntryReleased = nullptr;
        if (c.failure == Failure::TargetRefused) WriteFileBytes(Kept(L"a.jpg"), "another program's");
        if (c.failure == Failure::SourceKept) SetFileAttributesW(Pic(L"a.jpg").c_str(), FILE_ATTRIBUTE_READONLY);

        queue.Release();
        WaitForCopies(entry);
        EXPECT_EQ("a.jpg", ReadFileBytes(Pic(L"a.jpg")));
        EXPECT_EQ((std::vector<std::wstring>{Pic(L"a"), Pic(L"b")}), Listed());
        for (const std::wstring& file : {Pic(L"a.jpg"), Kept(L"a.jpg")})
            SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(Kept(L"a.jpg").c_str());
    }
}

TEST_F(FileOperationsTest, AMoveOfAFileInUseElsewhereChangesNothingAndSaysSoOnce)
{
    List({L"a.jpg", L"a.cr2", L"b.jpg"});
    UniqueHandle inUse(CreateFileW(Pic(L"a.cr2").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                   nullptr));
    ASSERT_TRUE(inUse);
    MessageBoxRecorder boxes;

    EXPECT_FALSE(engine->KeepCopy(true, true));

    ASSERT_EQ(1u, boxes.calls.size());
    EXPECT_EQ(LoadResourceString(10138), boxes.calls[0].text);
    EXPECT_EQ(LoadResourceString(10137), boxes.calls[0].caption);
    EXPECT_FALSE(Exists(Kept(L"a.jpg")));
    EXPECT_TRUE(Exists(Pic(L"a.jpg")));
    EXPECT_EQ(0, *Current()->GetCopiedFlag());
    EXPECT_EQ(2u, engine->GetEntryCount());
}

// A move takes a picture's files together or leaves them together. Its raw fails: the raw's copy
// finds the card full, or a raw editor opens the raw once the move has looked and the raw cannot be
// deleted. No file of the picture then leaves its folder (the copies that landed stay kept), the
// picture is listed again, and one message names the raw and where each file of the picture is.
TEST_F(FileOperationsTest, AMoveWhoseRawFailsLeavesEveryFileOfThePictureInItsFolder)
{
    const struct {
        const char* name;
        bool cardFull;  // else opened in an editor
        UINT textId;
        DWORD error;
    } cases[] = {
        {"the raw's copy finds the card full", true, 10310, ERROR_DISK_FULL},
        {"an editor opened the raw after the move looked", false, 10311, ERROR_SHARING_VIOLATION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine->PrepareList(L"*.jpg;*.cr2");
        ASSERT_NO_FATAL_FAILURE(List({L"a.jpg", L"a.cr2", L"a.xmp", L"b.jpg"}));
        const EntryRef entry = Current();
        // A decode still reading the picture would make the move say the file is in use.
        WaitForDecode(*entry, true, false, 60000, nullptr);
        // The JPEG lands slowly: the editor opens the raw meanwhile.
        const SlowCard card(Kept(L"a.jpg"), c.cardFull ? Kept(L"a.cr2") : std::wstring());
        engine->CopyQueue().SetSharingRetryPause([] {});
        MessageBoxRecorder boxes;

        ASSERT_TRUE(engine->KeepCopy(true, true));
        ASSERT_TRUE(card.Landing());
        UniqueHandle editor;
        if (!c.cardFull)
            editor = UniqueHandle(CreateFileW(Pic(L"a.cr2").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                              OPEN_EXISTING, 0, nullptr));
        card.Release();
        WaitForCopies(entry);

        for (const wchar_t* name : {L"a.jpg", L"a.cr2", L"a.xmp"}) {
            EXPECT_EQ(Narrow(name), ReadFileBytes(Pic(name))) << Narrow(name) << " is where it was";
            EXPECT_EQ(c.cardFull && name == std::wstring(L"a.cr2") ? "" : Narrow(name), ReadFileBytes(Kept(name)))
                << Narrow(name) << "'s copy";
        }
        EXPECT_EQ((std::vector<std::wstring>{Pic(L"a"), Pic(L"b")}), Listed()) << "listed again";
        ASSERT_EQ(1u, boxes.calls.size());
        const std::wstring& text = boxes.calls[0].text;
        const std::wstring format = LoadResourceString(c.textId);
        EXPECT_TRUE(text.starts_with(format.substr(0, format.find(L'%')) + Pic(L"a.cr2")))
            << "the box names the raw first: " << Narrow(text);
        wchar_t error[16];
        swprintf(error, 16, L"0x%08X", unsigned(HRESULT_FROM_WIN32(c.error)));
        EXPECT_NE(std::wstring::npos, text.find(error)) << Narrow(text);
        for (const wchar_t* name : {L"a.jpg", L"a.xmp"})
            EXPECT_NE(std::wstring::npos, text.find(Pic(name) + L", with a copy as " + Kept(name))) << Narrow(text);
        EXPECT_NE(std::wstring::npos, text.find(c.cardFull ? Pic(L"a.cr2") + L", not copied"
                                                           : Pic(L"a.cr2") + L", with a copy as " + Kept(L"a.cr2")))
            << Narrow(text);
        EXPECT_EQ(LoadResourceString(10137), boxes.calls[0].caption);
        editor.Close();
        for (const wchar_t* name : {L"a.jpg", L"a.cr2", L"a.xmp"}) DeleteFileW(Kept(name).c_str());
    }
}

// The path of a copy that passes what the file functions take keeps nothing and says so, naming the
// path: the copy's name with its prefix, or the subfolder that the file keeps below the keep-copy
// folder.
TEST_F(FileOperationsTest, AKeepCopyWhosePathPassesTheLimitKeepsNothingAndSaysSo)
{
    // Longer than the image folder's path, so that a subfolder's path fits below one and not the other.
    const std::wstring keep = folder.File(std::wstring(L"keep") + std::wstring(40, L'k'));
    CreateDirectoryW(keep.c_str(), nullptr);
    ASSERT_TRUE(engine->SetKeepCopyFolder(keep.c_str()));
    const size_t pics = Pics().size();
    ASSERT_LT(pics, 200u);
    const std::wstring longName = std::wstring(258 - pics - 10 - 4, L'n') + L".jpg";
    const std::wstring subfolder = std::wstring(240 - pics - 1, L's');
    const struct {
        const char* name;
        std::wstring file;
        DWORD prefixes, hierarchy;
        std::wstring named;
    } cases[] = {
        {"the copy's name", longName, 1, 0, keep + L"\\20240305_140709_0000_" + longName},
        {"the subfolder below the keep-copy folder", subfolder + L"\\a.jpg", 0, 1, Pic(subfolder + L"\\a.jpg")},
    };
    ProgramStartTime = SYSTEMTIME{2024, 3, 2, 5, 14, 7, 9, 0};
    for (const auto& c : cases) {
        for (const bool move : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (move ? ", moved" : ", copied"));
            KeepCopyPrefixCounter = 0;
            const ScopedSetting prefixes(AppSettings::EnableFilePrefixes, c.prefixes);
            const ScopedSetting hierarchy(AppSettings::PreserveSourceFolderHierarchy, c.hierarchy);
            engine->PrepareList(L"*.jpg");
            ASSERT_NO_FATAL_FAILURE(List({c.file}));
            const EntryRef entry = Current();
            WaitForDecode(*entry, true, false, 60000, nullptr);
            MessageBoxRecorder boxes;

            EXPECT_FALSE(engine->KeepCopy(true, move));

            ASSERT_EQ(1u, boxes.calls.size());
            wchar_t expected[2048];
            wnsprintfW(expected, 2048, LoadResourceString(10314).c_str(), c.named.c_str());
            EXPECT_EQ(expected, boxes.calls[0].text);
            EXPECT_EQ(LoadResourceString(move ? 10137 : 10020), boxes.calls[0].caption);
            EXPECT_FALSE(entry->CopiesPending()) << "nothing was queued";
            EXPECT_EQ(0, *entry->GetCopiedFlag());
            EXPECT_TRUE(Exists(Pic(c.file)));
            EXPECT_EQ(1u, engine->GetEntryCount());
            EXPECT_TRUE(PathIsDirectoryEmptyW(keep.c_str())) << "nothing arrived";
        }
    }
}

TEST_F(FileOperationsTest, AFailedCopyClearsTheMarkSaysWhyAndTheNextJobRuns)
{
    List({L"a.jpg", L"b.jpg"});
    const EntryRef first = Current();
    // The keep-copy folder is replaced by a file: the copy cannot be made.
    RemoveDirectoryW(Keep().c_str());
    WriteFileBytes(Keep(), "not a folder");
    MessageBoxRecorder boxes;

    ASSERT_TRUE(engine->KeepCopy(true, false));
    WaitForCopies(first);
    ASSERT_EQ(1u, boxes.calls.size());
    const std::wstring format = LoadResourceString(10021);
    const std::wstring before = format.substr(0, format.find(L"0x"));
    EXPECT_EQ(before, boxes.calls[0].text.substr(0, before.size()));
    EXPECT_NE(std::wstring::npos, boxes.calls[0].text.find(L"0x8007")) << Narrow(boxes.calls[0].text);
    EXPECT_EQ(LoadResourceString(10020), boxes.calls[0].caption);
    EXPECT_EQ(UINT(MB_ICONHAND), boxes.calls[0].type);
    EXPECT_EQ(0, *first->GetCopiedFlag());
    EXPECT_FALSE(frame.Of(WM_APP_SHOW_CURSOR).empty()) << "the cursor comes back before the box";

    DeleteFileW(Keep().c_str());
    CreateDirectoryW(Keep().c_str(), nullptr);
    ASSERT_TRUE(engine->GoNext());
    const EntryRef second = Current();
    ASSERT_TRUE(engine->KeepCopy(true, false));
    WaitForCopies(second);
    EXPECT_EQ("b.jpg", ReadFileBytes(Kept(L"b.jpg")));
    EXPECT_EQ(1, *second->GetCopiedFlag());
}

TEST_F(FileOperationsTest, WithTheImageFolderAsKeepCopyFolderAPictureIsNeverItsOwnCopy)
{
    ASSERT_TRUE(engine->SetKeepCopyFolder((Pics() + L"\\.\\").c_str()));
    List({L"a.jpg", L"a.xmp"});
    const EntryRef entry = Current();
    // A decode still reading the picture would make the move say the file is in use.
    WaitForDecode(*entry, true, false, 60000, nullptr);
    MessageBoxRecorder boxes(IDYES);
    for (const bool overwrite : {true, false}) {
        EXPECT_TRUE(engine->KeepCopy(overwrite, false));
        WaitForCopies(entry);
        EXPECT_FALSE(engine->KeepCopy(overwrite, true)) << "the picture cannot move onto itself";
        WaitForCopies(entry);
        EXPECT_EQ("a.jpg", ReadFileBytes(Pic(L"a.jpg")));
        EXPECT_EQ("a.xmp", ReadFileBytes(Pic(L"a.xmp")));
        EXPECT_EQ(1u, engine->GetEntryCount());
    }
    EXPECT_TRUE(boxes.calls.empty()) << "nobody is asked to replace a file by itself; asked: "
                                     << (boxes.calls.empty() ? std::string() : testing::PrintToString(boxes.calls[0].text));
}

TEST_F(FileOperationsTest, MovedDecodedPicturesAreFreedOnceTheirLastJobEnds)
{
    for (const wchar_t* name : {L"p1.png", L"p2.png", L"p3.png"})
        WriteTestPicture(Pic(name), GUID_ContainerFormatPng, {PlainFrame(8, 8, Rgba{10, 20, 30, 255})});
    for (const wchar_t* name : {L"p1.png", L"p2.png", L"p3.png"})
        ASSERT_TRUE(engine->AddFileToList(Pic(name).c_str(), FILETIME{}, false));
    ASSERT_TRUE(engine->GoFirst());
    for (const wchar_t* name : {L"p1.png", L"p2.png", L"p3.png"}) {
        EntryRef entry = Current();
        ASSERT_EQ(S_OK, WaitForDecode(*entry, true, false, 60000, nullptr));
        ASSERT_TRUE(entry->GetBitmap()) << "decoded on the GDI+ path";
        {
            // Shown, as the view would: freeing the entry clears this slot.
            CriticalSectionScope lock(ViewLock);
            DisplayedBitmap = entry->GetBitmap();
        }
        ASSERT_TRUE(engine->KeepCopy(true, true));
        WaitForCopies(entry);
        EXPECT_TRUE(Exists(Kept(name)));
        EXPECT_FALSE(Exists(Pic(name)));
        {
            CriticalSectionScope lock(ViewLock);
            EXPECT_NE(nullptr, DisplayedBitmap) << "this test still holds the entry";
        }
        entry.Reset();
        CriticalSectionScope lock(ViewLock);
        EXPECT_EQ(nullptr, DisplayedBitmap) << "the entry went with its last holder";
        DisplayedBitmap = nullptr;
    }
    EXPECT_EQ(0u, engine->GetEntryCount());
}

// The replace question's modal loop serves the frame's timers: a slideshow step (or a deferred open
// in track mode) that moves to another picture meanwhile must neither keep the moved picture listed
// nor take the new current one out in its place.
TEST_F(FileOperationsTest, AMoveRemovesTheMovedEntryWhenTheCurrentOneChangedDuringTheQuestion)
{
    List({L"a.jpg", L"b.jpg", L"c.jpg"});
    const EntryRef moved = Current();
    // A decode still reading the picture would make the move say the file is in use.
    WaitForDecode(*moved, true, false, 60000, nullptr);
    WriteFileBytes(Kept(L"a.jpg"), "old picture");
    const ScopedModalSeam question(ModalSeam{.messageBox = [this](HWND, const wchar_t*, const wchar_t*, UINT) {
        engine->GoNext(1);
        return IDYES;
    }});

    ASSERT_TRUE(engine->KeepCopy(false, true));
    WaitForCopies(moved);

    EXPECT_EQ("a.jpg", ReadFileBytes(Kept(L"a.jpg")));
    EXPECT_FALSE(Exists(Pic(L"a.jpg")));
    EXPECT_EQ((std::vector<std::wstring>{Pic(L"b"), Pic(L"c")}), Listed());
    EXPECT_EQ(Pic(L"b"), Current()->CopyName().basePath) << "the picture after the moved one";
    EXPECT_EQ(1u, engine->GetCurrentPosition());
}

// The replace question's loop may also change the list (a deferred open, a folder opened from a
// second start): the entry that leaves the list is the one listed now for the moved files, also when
// the folder was listed anew meanwhile and the file has an entry of its own again.
TEST_F(FileOperationsTest, AfterTheMoveQuestionOnlyAnEntryOfTheMovedFilesLeavesTheList)
{
    struct Case {
        const char* name;
        std::function<void()> during;
        std::vector<std::wstring> listed;
        std::wstring current;
    };
    const Case cases[] = {
        {"the list emptied", [this] { engine->PrepareList(L"*.jpg"); }, {}, {}},
        {"another folder opened", [this] { ListAnew({L"other\\x.jpg"}); }, {Pic(L"other\\x")}, Pic(L"other\\x")},
        {"its folder listed anew", [this] { ListAnew({L"a.jpg", L"b.jpg", L"c.jpg"}); }, {Pic(L"b"), Pic(L"c")},
         Pic(L"b")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_NO_FATAL_FAILURE(ListAnew({L"a.jpg", L"b.jpg", L"c.jpg"}));
        const EntryRef moved = Current();
        // A decode still reading the picture would make the move say the file is in use.
        WaitForDecode(*moved, true, false, 60000, nullptr);
        WriteFileBytes(Kept(L"a.jpg"), "old picture");
        const ScopedModalSeam question(ModalSeam{.messageBox = [&](HWND, const wchar_t*, const wchar_t*, UINT) {
            test.during();
            return IDYES;
        }});

        ASSERT_TRUE(engine->KeepCopy(false, true));
        WaitForCopies(moved);

        EXPECT_EQ("a.jpg", ReadFileBytes(Kept(L"a.jpg")));
        EXPECT_FALSE(Exists(Pic(L"a.jpg")));
        EXPECT_EQ(test.listed, Listed());
        const EntryRef current = Current();
        EXPECT_EQ(test.current, current ? current->CopyName().basePath : std::wstring());
    }
}

// The picture that the question's modal loop moved to (a slideshow step, a deferred open), before or
// after the picture that goes, stays current once that one has left the list: the user is shown the
// picture moved to, not one next to the picture that went. The question is the replace question of a
// keep-copy move, and the shell's own of a delete.
TEST_F(FileOperationsTest, AfterAMoveOrADeleteThePictureTheQuestionMovedToStaysCurrent)
{
    struct Case {
        const char* name;
        std::vector<std::wstring> pictures;
        uint32_t goingPosition;
        int steps;  // taken during the question: forward when positive
        std::vector<std::wstring> left;
        std::wstring current;
        uint32_t position;
    };
    const Case cases[] = {
        {"forward past the next", {L"a1", L"b1", L"c1", L"d1"}, 1, 2, {L"b1", L"c1", L"d1"}, L"c1", 2},
        {"back to the previous", {L"a2", L"b2", L"c2"}, 2, -1, {L"a2", L"c2"}, L"a2", 1},
    };
    const auto step = [this](int steps) {
        if (steps > 0)
            engine->GoNext(steps);
        else
            engine->GoPrevious(-steps);
    };
    for (const bool deleted : {false, true}) {
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(deleted ? "delete, " : "keep-copy move, ") + test.name);
            engine->PrepareList(L"*.jpg");
            std::vector<std::wstring> files;
            for (const std::wstring& name : test.pictures) files.push_back(name + L".jpg");
            ASSERT_NO_FATAL_FAILURE(List(files));
            ASSERT_TRUE(engine->GoToPosition(test.goingPosition));
            const EntryRef going = Current();
            // A decode still reading the picture would make the move say the file is in use.
            WaitForDecode(*going, true, false, 60000, nullptr);
            const std::wstring goingFile = test.pictures[test.goingPosition - 1] + L".jpg";
            WriteFileBytes(Kept(goingFile), "old picture");
            const ScopedModalSeam question(ModalSeam{
                .messageBox = [&](HWND, const wchar_t*, const wchar_t*, UINT) {
                    step(test.steps);
                    return IDYES;
                },
                .shellFileOperation = [&](SHFILEOPSTRUCTW* operation) {
                    step(test.steps);
                    for (const wchar_t* path = operation->pFrom; *path; path += wcslen(path) + 1) DeleteFileW(path);
                    return 0;
                }});

            if (deleted) {
                ASSERT_TRUE(engine->DeleteOrMoveCurrent(true));
            } else {
                ASSERT_TRUE(engine->KeepCopy(false, true));
                WaitForCopies(going);
            }

            EXPECT_FALSE(Exists(Pic(goingFile)));
            std::vector<std::wstring> left;
            for (const std::wstring& name : test.left) left.push_back(Pic(name));
            EXPECT_EQ(left, Listed());
            EXPECT_EQ(Pic(test.current), Current()->CopyName().basePath);
            EXPECT_EQ(test.position, engine->GetCurrentPosition());
        }
    }
}

// Points the Recycle Bin (under Wine the desktop's trash folder, $XDG_DATA_HOME/Trash) at a folder of
// the test for its scope: in the process's environment and in the C run-time's copy that the shell
// reads.
class ScopedTrash {
public:
    explicit ScopedTrash(const std::wstring& folder)
    {
        using UnixName = char*(CDECL*)(const wchar_t*);
        const auto unixName = reinterpret_cast<UnixName>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
        char* name = unixName ? unixName(folder.c_str()) : nullptr;
        if (!name) return;
        const std::string narrow(name);
        HeapFree(GetProcessHeap(), 0, name);
        wchar_t previous[MAX_PATH]{};
        m_hadPrevious = GetEnvironmentVariableW(L"XDG_DATA_HOME", previous, MAX_PATH) != 0;
        m_previous = previous;
        const std::wstring value(narrow.begin(), narrow.end());
        SetEnvironmentVariableW(L"XDG_DATA_HOME", value.c_str());
        _wputenv((L"XDG_DATA_HOME=" + value).c_str());
        for (const wchar_t* sub : {L"", L"\\Trash", L"\\Trash\\files", L"\\Trash\\info"})
            CreateDirectoryW((folder + sub).c_str(), nullptr);
        m_set = true;
    }
    ~ScopedTrash()
    {
        if (m_set) SetEnvironmentVariableW(L"XDG_DATA_HOME", m_hadPrevious ? m_previous.c_str() : nullptr);
    }
    bool Set() const noexcept { return m_set; }

private:
    bool m_set = false;
    bool m_hadPrevious = false;
    std::wstring m_previous;
};

struct ShellCall {
    UINT function;
    std::vector<std::wstring> paths;
    FILEOP_FLAGS flags;
    HWND owner;
};

// Records each shell file operation; a Yes runs it for real without the shell's own question.
class ShellOperationRecorder {
public:
    explicit ShellOperationRecorder(bool yes)
        : m_seam(ModalSeam{.shellFileOperation = [this, yes](SHFILEOPSTRUCTW* operation) {
              ShellCall call{operation->wFunc, {}, operation->fFlags, operation->hwnd};
              for (const wchar_t* path = operation->pFrom; *path; path += wcslen(path) + 1) call.paths.push_back(path);
              calls.push_back(call);
              if (!yes) {
                  operation->fAnyOperationsAborted = TRUE;
                  return int(ERROR_CANCELLED);
              }
              // The user's Yes, also to the warning that a file goes for good (which the shell gives
              // even without confirmations).
              SHFILEOPSTRUCTW confirmed = *operation;
              confirmed.fFlags = (confirmed.fFlags | FOF_NOCONFIRMATION) & ~FOF_WANTNUKEWARNING;
              const int result = SHFileOperationW(&confirmed);
              operation->fAnyOperationsAborted = confirmed.fAnyOperationsAborted;
              return result;
          }})
    {
    }

    std::vector<ShellCall> calls;

private:
    ScopedModalSeam m_seam;
};

TEST_F(FileOperationsTest, DeleteSendsThePictureItsRawAndThenItsSidecarInOneOperation)
{
    const ScopedTrash trash(folder.File(L"data"));
    ASSERT_TRUE(trash.Set());
    for (const bool recycle : {true, false}) {
        const std::wstring name = recycle ? L"r" : L"n";
        List({name + L".jpg", name + L".cr2", name + L".xmp"});
        const uint32_t count = engine->GetEntryCount();
        ShellOperationRecorder shell(true);

        ASSERT_TRUE(engine->DeleteOrMoveCurrent(recycle));

        ASSERT_EQ(1u, shell.calls.size());
        EXPECT_EQ(UINT(FO_DELETE), shell.calls[0].function);
        EXPECT_EQ((std::vector<std::wstring>{Pic(name + L".jpg"), Pic(name + L".cr2"), Pic(name + L".xmp")}),
                  shell.calls[0].paths);
        EXPECT_EQ(recycle ? 0x4040 : 0x4000, shell.calls[0].flags);
        EXPECT_EQ(frameHandle, shell.calls[0].owner);
        for (const wchar_t* extension : {L".jpg", L".cr2", L".xmp"}) EXPECT_FALSE(Exists(Pic(name + extension)));
        EXPECT_EQ(count - 1, engine->GetEntryCount());
        EXPECT_EQ(recycle, Exists(folder.File(L"data\\Trash\\files\\" + name + L".jpg")))
            << "only a recycled picture is in the bin";
    }
}

TEST_F(FileOperationsTest, ADeclinedDeleteKeepsTheEntryAndItsFiles)
{
    List({L"a.jpg", L"a.xmp", L"b.jpg"});
    ShellOperationRecorder shell(false);

    EXPECT_FALSE(engine->DeleteOrMoveCurrent(true));

    EXPECT_EQ(1u, shell.calls.size());
    EXPECT_TRUE(Exists(Pic(L"a.jpg")));
    EXPECT_TRUE(Exists(Pic(L"a.xmp")));
    EXPECT_EQ(2u, engine->GetEntryCount());
    EXPECT_EQ(Pic(L"a"), Current()->CopyName().basePath);
}

// The shell's modal loop serves the frame's timer; a tick that moves to another picture meanwhile
// must not make that picture leave the list in place of the deleted one.
TEST_F(FileOperationsTest, DeleteRemovesTheDeletedEntryWhenTheCurrentOneChangedDuringTheShellsLoop)
{
    List({L"a.jpg", L"b.jpg", L"c.jpg"});
    const ScopedModalSeam shell(ModalSeam{.shellFileOperation = [this](SHFILEOPSTRUCTW* operation) {
        engine->GoNext(1);
        for (const wchar_t* path = operation->pFrom; *path; path += wcslen(path) + 1) DeleteFileW(path);
        return 0;
    }});

    ASSERT_TRUE(engine->DeleteOrMoveCurrent(true));

    EXPECT_FALSE(Exists(Pic(L"a.jpg")));
    EXPECT_EQ((std::vector<std::wstring>{Pic(L"b"), Pic(L"c")}), Listed());
    EXPECT_EQ(Pic(L"b"), Current()->CopyName().basePath) << "the picture after the deleted one";
    EXPECT_EQ(1u, engine->GetCurrentPosition());
}

TEST_F(FileOperationsTest, DeleteAsksToRetryWhileCopiesOfThePictureArePending)
{
    List({L"a.jpg"});
    const EntryRef entry = Current();
    entry->SetQueueingCopies(true);
    ShellOperationRecorder shell(true);
    {
        MessageBoxRecorder boxes(IDCANCEL);
        EXPECT_FALSE(engine->DeleteOrMoveCurrent(true));
        ASSERT_EQ(1u, boxes.calls.size());
        EXPECT_EQ(LoadResourceString(10139), boxes.calls[0].text);
        EXPECT_EQ(LoadResourceString(10140), boxes.calls[0].caption);
        EXPECT_EQ(UINT(MB_RETRYCANCEL | MB_ICONEXCLAMATION), boxes.calls[0].type);
        EXPECT_TRUE(shell.calls.empty());
    }
    int asked = 0;
    const ScopedModalSeam retry(ModalSeam{.messageBox = [&](HWND, const wchar_t*, const wchar_t*, UINT) {
        // The copies end while the user reads the question.
        if (++asked == 2) entry->SetQueueingCopies(false);
        return IDRETRY;
    }, .shellFileOperation = [&](SHFILEOPSTRUCTW*) { return int(ERROR_CANCELLED); }});
    EXPECT_FALSE(engine->DeleteOrMoveCurrent(true)) << "the shell's own refusal";
    EXPECT_EQ(2, asked);
    EXPECT_TRUE(Exists(Pic(L"a.jpg")));
}

// A keep copy still to be made of the file by another entry (another page of a multi-page file, or
// the entry the file had before its folder was listed anew) finds the file gone when the delete goes
// ahead, and with the Recycle Bin off the picture is then in neither folder.
TEST_F(FileOperationsTest, DeleteAsksToRetryWhileCopiesOfItsFileByAnotherEntryArePending)
{
    const ScopedSetting multiPage(AppSettings::EnableMultiFrameSupport, DWORD(1));
    const struct {
        const char* name;
        size_t keptPage;
        bool listedAnew;
    } cases[] = {
        {"another page of its file", 1, false},
        {"its entry before the folder was listed anew", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine->PrepareList(L"*.tif");
        WriteTestPicture(Pic(L"IMG.tif"), GUID_ContainerFormatTiff,
                         {PlainFrame(8, 8, Rgba{10, 20, 30, 255}), PlainFrame(8, 8, Rgba{30, 20, 10, 255})});
        const std::string tiff = ReadFileBytes(Pic(L"IMG.tif"));
        const auto listPages = [this] {
            List({L"IMG.tif"});
            std::vector<EntryRef> pages = engine->GetEntries();
            for (const EntryRef& page : pages) WaitForDecode(*page, true, false, 60000, nullptr);
            return pages;
        };
        std::vector<EntryRef> pages = listPages();
        ASSERT_EQ(2u, pages.size());
        HeldCopyQueue queue(*engine, folder.Path(), IDNO);
        ASSERT_TRUE(queue.Held(frame));
        const EntryRef kept = pages[c.keptPage];
        ASSERT_TRUE(engine->GoToEntry(kept.Get()));
        ASSERT_TRUE(engine->KeepCopy(true, false));
        if (c.listedAnew) {
            engine->PrepareList(L"*.tif");
            pages = listPages();
            ASSERT_EQ(2u, pages.size());
        }

        ASSERT_TRUE(engine->GoToEntry(pages[0].Get()));
        std::vector<UINT> asked;
        {
            const ScopedModalSeam seam(ModalSeam{.messageBox = [&](HWND, const wchar_t*, const wchar_t*, UINT type) {
                asked.push_back(type);
                return IDCANCEL;
            }, .shellFileOperation = [](SHFILEOPSTRUCTW* operation) {
                for (const wchar_t* path = operation->pFrom; *path; path += wcslen(path) + 1)
                    if (!DeleteFileW(path)) return int(GetLastError());
                return 0;
            }});
            EXPECT_FALSE(engine->DeleteOrMoveCurrent(false));
        }
        EXPECT_EQ(std::vector<UINT>{UINT(MB_RETRYCANCEL | MB_ICONEXCLAMATION)}, asked);

        queue.Release();
        WaitForCopies(kept);
        EXPECT_TRUE(tiff == ReadFileBytes(Pic(L"IMG.tif"))) << "the picture stays";
        EXPECT_TRUE(tiff == ReadFileBytes(Kept(L"IMG.tif"))) << "and is kept";
        EXPECT_EQ(2u, engine->GetEntryCount());
        DeleteFileW(Kept(L"IMG.tif").c_str());
        DeleteFileW(folder.File(L"held copy.jpg").c_str());
    }
}

// The shell's questions are a modal loop that runs the frame's timers and messages: a slideshow step
// there waits for its picture, whose decode needs the list lock, and a logoff writes the rating still
// on its way and saves the quick slots and the bookmarks (as the frame's WM_ENDSESSION does: the
// writer's queue is drained, then the engine shut down), after which the process is ended. Each is
// done before the user answers, and the picture asked about goes once answered.
TEST_F(FileOperationsTest, ASlideshowStepAndASessionEndDuringTheDeleteQuestionAreDoneBeforeTheAnswer)
{
    const RegistrySandbox registry;
    const ScopedSetting sidecars(AppSettings::CreateSidecarFiles, DWORD(1));
    const ScopedSetting embedded(AppSettings::EmbedMetadata, DWORD(0));
    const ScopedSetting prefixed(AppSettings::PrefixFileNamesWithRating, DWORD(0));
    engine->PrepareList(L"*.jpg");
    engine->LoadFolderMarks(Pics().c_str());
    const Rgba colours[] = {{200, 10, 10, 255}, {10, 200, 10, 255}, {10, 10, 200, 255}};
    for (int i = 0; i < 3; ++i)
        WriteTestPicture(Pic(std::wstring(1, L'a' + i) + L".jpg"), GUID_ContainerFormatJpeg,
                         {PlainFrame(16, 16, colours[i])});
    ASSERT_NO_FATAL_FAILURE(List({L"a.jpg", L"b.jpg", L"c.jpg"}));
    const EntryRef marked = engine->GoToPosition(3);
    ASSERT_TRUE(marked);
    ASSERT_TRUE(engine->SetQuickSlot(4));
    ASSERT_FALSE(engine->Bookmarks().AddBookmark(L"kept", marked.Get()).Empty());
    const EntryRef deleted = engine->GoFirst();
    CMetadataWriter writer(&frameHandle, *engine);
    HRESULT stepped = E_PENDING;
    bool confirmed = false;
    const ScopedModalSeam shell(ModalSeam{.shellFileOperation = [&](SHFILEOPSTRUCTW* operation) {
        const EntryRef next = engine->GoNext(1);
        if (next) stepped = WaitForDecode(*next, true, false, 60000, frameHandle);
        EXPECT_EQ(S_OK, writer.QueueMetadataWrite(marked.Get(), 4, false, false));
        confirmed = engine->ConfirmExitWithPendingWrites();
        writer.StopQueueWorker();
        engine->ShutdownLoader();
        for (const wchar_t* path = operation->pFrom; *path; path += wcslen(path) + 1) DeleteFileW(path);
        return 0;
    }});

    ASSERT_TRUE(engine->DeleteOrMoveCurrent(true));

    EXPECT_EQ(S_OK, stepped) << "the slideshow's picture was decoded during the question";
    EXPECT_TRUE(confirmed);
    RatingWords words{-7, -7, -7, -7};
    EXPECT_EQ(S_OK, ReadXmpSidecar(Pic(L"c.jpg").c_str(), words));
    EXPECT_EQ(4, words.rating) << "the rating on its way was written";
    uint64_t markedKey = 0;
    {
        CriticalSectionScope list(engine->ListLock());
        markedKey = marked->GetEntryKeyHash(false);
    }
    EXPECT_EQ(markedKey, ReadQuickSlots(engine->GetFolderIdentityText(Pics().c_str())).hashes[4]);
    BookmarkKeyTable bookmarks;
    ASSERT_EQ(S_OK, ReadBookmarkFile(BookmarkFilePath(Pics().c_str(), L"").c_str(), bookmarks));
    EXPECT_TRUE(std::ranges::any_of(bookmarks, [](const auto& key) { return key.second.starts_with(L"kept"); }));
    EXPECT_FALSE(Exists(Pic(L"a.jpg")));
    EXPECT_EQ((std::vector<std::wstring>{Pic(L"b"), Pic(L"c")}), Listed());
    EXPECT_EQ(Pic(L"b"), Current()->CopyName().basePath) << "the picture the slideshow stepped to";
}

// The question's loop may also rename the picture (the rating writer) or change the list (a deferred
// open, a folder opened from a second start): the shell deletes only the files named before the
// question, and the entry that leaves the list is the one whose files went, also when the folder was
// listed anew meanwhile and the file has an entry of its own again.
TEST_F(FileOperationsTest, AfterTheDeleteQuestionOnlyAnEntryWhoseFilesWentLeavesTheList)
{
    struct Case {
        const char* name;
        std::function<void()> during;
        bool gone;
        std::vector<std::wstring> listed;
        std::wstring current;
    };
    const Case cases[] = {
        {"renamed by the rating writer",
         [this] {
             ASSERT_TRUE(MoveFileW(Pic(L"a.jpg").c_str(), Pic(L"{3}a.jpg").c_str()));
             engine->RenameEntry(engine->GetCurrentEntry(true).Get(), Pic(L"{3}a"), {});
         },
         false, {Pic(L"{3}a"), Pic(L"b"), Pic(L"c")}, Pic(L"{3}a")},
        {"the list emptied", [this] { engine->PrepareList(L"*.jpg"); }, true, {}, {}},
        {"another folder opened", [this] { ListAnew({L"other\\x.jpg"}); }, true, {Pic(L"other\\x")}, Pic(L"other\\x")},
        {"its folder listed anew", [this] { ListAnew({L"a.jpg", L"b.jpg", L"c.jpg"}); }, true, {Pic(L"b"), Pic(L"c")},
         Pic(L"b")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        DeleteFileW(Pic(L"{3}a.jpg").c_str());
        ASSERT_NO_FATAL_FAILURE(ListAnew({L"a.jpg", L"b.jpg", L"c.jpg"}));
        std::vector<std::wstring> asked;
        const ScopedModalSeam shell(ModalSeam{.shellFileOperation = [&](SHFILEOPSTRUCTW* operation) {
            test.during();
            // As the shell does: what was named and is there goes, a name not found fails the call.
            int result = 0;
            for (const wchar_t* path = operation->pFrom; *path; path += wcslen(path) + 1) {
                asked.emplace_back(path);
                if (!DeleteFileW(path)) result = ERROR_FILE_NOT_FOUND;
            }
            return result;
        }});

        EXPECT_EQ(test.gone, engine->DeleteOrMoveCurrent(true));

        EXPECT_EQ(std::vector<std::wstring>{Pic(L"a.jpg")}, asked);
        EXPECT_FALSE(Exists(Pic(L"a.jpg")));
        if (!test.gone) {
            EXPECT_TRUE(Exists(Pic(L"{3}a.jpg"))) << "the renamed picture stays";
        }
        EXPECT_EQ(test.listed, Listed());
        const EntryRef current = Current();
        EXPECT_EQ(test.current, current ? current->CopyName().basePath : std::wstring());
    }
}

// With multi-page support "IMG.tif" and "IMG.jpg" are two pictures with one "IMG.xmp": whichever goes
// first, by a keep-copy move or a delete, leaves the sidecar to the other (a move takes a copy of it);
// the last one takes it along.
TEST_F(FileOperationsTest, ASidecarThatAnotherListedPictureHasTooStaysForThatPicture)
{
    const ScopedSetting multiPage(AppSettings::EnableMultiFrameSupport, DWORD(1));
    for (const bool tiffFirst : {true, false}) {
        SCOPED_TRACE(tiffFirst ? "the TIFF moved, then the JPEG deleted" : "the JPEG deleted, then the TIFF moved");
        engine->PrepareList(L"*.jpg;*.tif");
        WriteTestPicture(Pic(L"IMG.tif"), GUID_ContainerFormatTiff,
                         {PlainFrame(8, 8, Rgba{10, 20, 30, 255}), PlainFrame(8, 8, Rgba{30, 20, 10, 255})});
        const std::string tiff = ReadFileBytes(Pic(L"IMG.tif"));
        ASSERT_NO_FATAL_FAILURE(List({L"IMG.tif", L"IMG.jpg", L"IMG.xmp"}));
        ASSERT_EQ(3u, engine->GetEntryCount()) << "two pages and the JPEG";
        const auto goTo = [this](const wchar_t* extension) {
            for (const EntryRef& entry : engine->GetEntries())
                if (entry->CopyName().extensions.View() == extension && entry->GetPageIndex() == 0) {
                    engine->GoToEntry(entry.Get());
                    return entry;
                }
            return EntryRef();
        };
        const auto moveCurrent = [&](const EntryRef& entry) {
            WaitForDecode(*entry, true, false, 60000, nullptr);
            ASSERT_TRUE(engine->KeepCopy(true, true));
            WaitForCopies(entry);
        };
        ShellOperationRecorder shell(true);

        const EntryRef first = goTo(tiffFirst ? L"tif" : L"jpg");
        ASSERT_TRUE(first);
        if (tiffFirst)
            ASSERT_NO_FATAL_FAILURE(moveCurrent(first));
        else
            ASSERT_TRUE(engine->DeleteOrMoveCurrent(false));
        EXPECT_EQ("IMG.xmp", ReadFileBytes(Pic(L"IMG.xmp"))) << "the other picture's sidecar stays";
        EXPECT_EQ(tiffFirst ? 1u : 2u, engine->GetEntryCount());

        const EntryRef last = goTo(tiffFirst ? L"jpg" : L"tif");
        ASSERT_TRUE(last);
        if (tiffFirst)
            ASSERT_TRUE(engine->DeleteOrMoveCurrent(false));
        else
            ASSERT_NO_FATAL_FAILURE(moveCurrent(last));
        EXPECT_FALSE(Exists(Pic(L"IMG.xmp"))) << "the last picture took it";
        EXPECT_EQ(0u, engine->GetEntryCount());

        // The deletes named the sidecar only when nobody else had it.
        ASSERT_EQ(1u, shell.calls.size());
        std::vector<std::wstring> deleted{Pic(L"IMG.jpg")};
        if (tiffFirst) deleted.push_back(Pic(L"IMG.xmp"));
        EXPECT_EQ(deleted, shell.calls[0].paths);
        EXPECT_EQ(tiff, ReadFileBytes(Kept(L"IMG.tif")));
        EXPECT_EQ("IMG.xmp", ReadFileBytes(Kept(L"IMG.xmp"))) << "the moved picture has its sidecar";
        for (const wchar_t* name : {L"IMG.tif", L"IMG.xmp"}) DeleteFileW(Kept(name).c_str());
    }
}

// A move's source that another reader holds for a moment (the viewer's own decode of it opens it
// without delete sharing) is deleted once that reader lets it go: the picture is not left in both
// folders.
TEST(KeepCopyFilesTest, AMoveWhoseSourceIsReadForAMomentStillEndsWithItsSourceGone)
{
    TempFolder folder;
    const std::wstring source = folder.File(L"a.jpg");
    const std::wstring target = folder.File(L"keep\\a.jpg");
    WriteFileBytes(source, "picture");
    UniqueHandle reader(CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(reader);
    // The reader lets go once the copy has landed, while the move tries to delete the source.
    std::thread letGo([&] {
        for (int look = 0; look < 1000 && GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES; ++look)
            Sleep(5);
        reader.Close();
    });
    DWORD result = CopyToTarget(source, target, false);
    std::wstring failed;
    if (result == ERROR_SUCCESS) result = DeleteSourcesTogether({source}, [] { Sleep(100); }, failed);
    letGo.join();
    EXPECT_EQ(DWORD(ERROR_SUCCESS), result);
    EXPECT_EQ("picture", ReadFileBytes(target));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(source.c_str()));
}

TEST(CopyQueueTest, EveryQueuedJobIsDoneBeforeTheQueueStops)
{
    TempFolder folder;
    const std::wstring source = folder.File(L"a.jpg");
    WriteFileBytes(source, "picture");
    const EntryRef entry = MakeEntry(nullptr, folder.File(L"a"), nullptr, 0, 1, L"jpg", false);
    HWND noFrame = nullptr;
    CCopyQueue queue(&noFrame);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(S_OK, queue.Enqueue(entry.Get(), source, folder.File(L"keep\\" + std::to_wstring(i) + L".jpg"),
                                      false, false));
    EXPECT_EQ(E_INVALIDARG, queue.Enqueue(nullptr, source, folder.File(L"x.jpg"), false, false));

    queue.Stop();

    for (int i = 0; i < 50; ++i) EXPECT_EQ("picture", ReadFileBytes(folder.File(L"keep\\" + std::to_wstring(i) + L".jpg")));
    EXPECT_FALSE(entry->CopiesPending());
    EXPECT_EQ(1, *entry->GetCopiedFlag());
    EXPECT_EQ(E_UNEXPECTED, queue.Enqueue(entry.Get(), source, folder.File(L"late.jpg"), false, false));
}

TEST(CopyQueueTest, ItTellsWhetherCopiesAreStillToBeMadeAndHowManyWaitBehindTheOneBeingMade)
{
    TempFolder folder;
    const std::wstring source = folder.File(L"a.jpg");
    WriteFileBytes(source, "picture");
    // The first copy goes to a slow card and holds the worker meanwhile.
    const std::wstring slow = folder.File(L"slow\\a.jpg");
    const SlowCard card(slow);
    const EntryRef entry = MakeEntry(nullptr, folder.File(L"a"), nullptr, 0, 1, L"jpg", false);
    HWND noFrame = nullptr;
    CCopyQueue queue(&noFrame);
    EXPECT_FALSE(queue.Busy());

    ASSERT_EQ(S_OK, queue.Enqueue(entry.Get(), source, slow, false, false));
    ASSERT_TRUE(card.Landing());
    EXPECT_TRUE(queue.Busy());
    EXPECT_EQ(0u, queue.WaitingJobs());
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(S_OK, queue.Enqueue(entry.Get(), source, folder.File(L"keep\\" + std::to_wstring(i) + L".jpg"),
                                      false, false));
    EXPECT_TRUE(queue.Busy());
    EXPECT_EQ(2u, queue.WaitingJobs());

    card.Release();
    queue.Stop();
    EXPECT_FALSE(queue.Busy());
    EXPECT_EQ(0u, queue.WaitingJobs());
}
}
