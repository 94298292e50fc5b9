// The writer on real files with real sidecars; the platform here writes no metadata into pictures
// (E_NOTIMPL), which these tests meet as the failure of every embedded write.
#include "Viewer/engine/files/MetadataWriter.h"
#include "Framework/FileSeam.h"
#include "Framework/ResourceModule.h"
#include "Framework/UniqueHandle.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/engine/ImageEngine.h"
#include "Viewer/engine/decode/DecodeEntry.h"
#include "Viewer/engine/marks/BookmarkFile.h"
#include "Viewer/imaging/ImageFormats.h"
#include "Viewer/imaging/WicFactory.h"
#include "Viewer/imaging/XmpSidecar.h"
#include "tests/engine/ActivityWatch.h"
#include "tests/engine/CaughtCodec.h"
#include "tests/engine/FileFixtures.h"
#include "tests/engine/FrameRecorder.h"
#include "tests/engine/SlowCard.h"
#include "tests/imaging/FakeMetadataWriting.h"
#include "tests/imaging/FakeWic.h"
#include "tests/imaging/RecordingWicFactory.h"
#include "tests/imaging/TestPictures.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScopedResourceModule.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/TestPaths.h"
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
// A codec caught in its first read of the file, which the decode holds open meanwhile.
class CaughtDecoder : public FakeDecoder {
public:
    explicit CaughtDecoder(CaughtCodec& codec) : FakeDecoder(GUID_ContainerFormatJpeg), m_codec(codec) {}
    HRESULT STDMETHODCALLTYPE Initialize(IStream*, WICDecodeOptions) override
    {
        m_codec.Hold();
        return WINCODEC_ERR_BADHEADER;
    }

private:
    CaughtCodec& m_codec;
};

class MetadataWriterTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(S_OK, CreateWicFactory());
        ASSERT_TRUE(m_library.Loaded());
        Settings(0, 0, 0, 0);
        m_frameHandle = m_frame.Handle();
        m_engine = std::make_unique<CImageEngine>(&m_frameHandle, true, false);
        m_engine->PrepareList(L"*.jpg;*.cr2");
        WriteTestPicture(m_folder.File(L"a.jpg"), GUID_ContainerFormatJpeg, {PlainFrame(8, 8, {9, 8, 7, 255})});
        WriteTestPicture(m_folder.File(L"b.jpg"), GUID_ContainerFormatJpeg, {PlainFrame(8, 8, {1, 2, 3, 255})});
        WriteFileBytes(m_folder.File(L"a.cr2"), "not a raw picture");
        for (const wchar_t* name : {L"a.jpg", L"a.cr2", L"b.jpg"})
            ASSERT_TRUE(m_engine->AddFileToList(m_folder.File(name).c_str(), FILETIME{}, false));
        m_entries = m_engine->GetEntries();
        ASSERT_EQ(2u, m_entries.size());
        m_writer = std::make_unique<CMetadataWriter>(&m_frameHandle, *m_engine);
    }
    void TearDown() override
    {
        m_writer.reset();
        m_entries.clear();
        m_engine.reset();
        Settings(0, 0, 0, 0);
        ReleaseWicFactory();
        CoUninitialize();
    }

    static void Settings(DWORD sidecar, DWORD embed, DWORD prefix, DWORD sortByDate)
    {
        AppSettings::CreateSidecarFiles = sidecar;
        AppSettings::EmbedMetadata = embed;
        AppSettings::PrefixFileNamesWithRating = prefix;
        AppSettings::SortByDateTime = sortByDate;
        AppSettings::LabellingConvention = 0;
    }

    CImageEntry* A() const { return m_entries[0].Get(); }
    CImageEntry* B() const { return m_entries[1].Get(); }

    // Rates the entry and waits for the writer; the window's thread then shows what it handed over.
    void Rate(CImageEntry* entry, int value)
    {
        ASSERT_EQ(S_OK, m_writer->QueueMetadataWrite(entry, value, false, false));
        m_writer->WaitForEntry(entry, INFINITE, {});
        m_frame.PumpFor(0);
    }

    // Rates the entry 2 with the rating in the file names while a decode worker holds it, caught in the codec
    // (or before it); once the writer has carried the rating out and its queue was drained, as the
    // close drains it, the codec is let go. Fails when the writer waited for the decode.
    void RateWhileItsDecodeIsHeld(CaughtCodec& caught, CImageEntry* entry)
    {
        Settings(1, 0, 1, 1);
        const ReleaseAtEnd release(caught);
        m_engine->FlushCache(false);
        m_engine->QueueDecodeRequest(entry);
        ASSERT_TRUE(caught.WaitUntilCaught());
        ASSERT_EQ(S_OK, m_writer->QueueMetadataWrite(entry, 2, false, false));
        const UniqueHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        std::thread closing([&] {
            m_writer->WaitForEntry(entry, INFINITE, {});
            m_writer->StopQueueWorker();
            SetEvent(done.Get());
        });
        EXPECT_TRUE(ServeTheFrameUntil(done.Get())) << "the writer waited";
        caught.Release();
        ServeTheFrameUntil(done.Get());
        closing.join();
        m_frame.PumpFor(0);
    }
    // Rates A while the picture's keep copies are being queued: the writer holds the rating in its look
    // at them until LetTheWriterGo.
    void RateAAndHoldTheWriter(int value)
    {
        m_writer->SetSharingRetryPause([this] {
            SetEvent(m_looking.Get());
            WaitForSingleObject(m_go.Get(), 30000);
        });
        A()->SetQueueingCopies(true);
        ASSERT_EQ(S_OK, m_writer->QueueMetadataWrite(A(), value, false, false));
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m_looking.Get(), 30000));
    }
    void LetTheWriterGo()
    {
        A()->SetQueueingCopies(false);
        SetEvent(m_go.Get());
    }
    // Waits for the event while this thread serves the frame's window, to which a rename sends; false
    // when the codec's watch limit passed first.
    static bool ServeTheFrameUntil(HANDLE event)
    {
        const ULONGLONG end = GetTickCount64() + CaughtCodec::WatchLimit;
        for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
            if (MsgWaitForMultipleObjects(1, &event, FALSE, DWORD(end - now), QS_SENDMESSAGE) != WAIT_OBJECT_0 + 1) break;
            MSG message;
            PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
        return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
    }
    static bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
    // Whether the box's text is the language library's string textId, up to its first argument.
    static bool Says(const MessageBoxCall& box, UINT textId)
    {
        const std::wstring format = LoadResourceString(textId);
        return box.text.starts_with(format.substr(0, format.find(L'%')));
    }
    // The rating of the picture's sidecar; -7 when it has none.
    int SidecarRating(const wchar_t* picture) const
    {
        RatingWords words{-7, -7, -7, -7};
        ReadXmpSidecar(m_folder.File(picture).c_str(), words);
        return words.rating;
    }

    const ScopedResourceModule m_library{L"Lumenfold.Core.EN.dll"};
    RegistrySandbox m_sandbox;
    TempFolder m_folder;
    FrameRecorder m_frame;
    HWND m_frameHandle = nullptr;
    std::unique_ptr<CImageEngine> m_engine;
    std::vector<EntryRef> m_entries;
    std::unique_ptr<CMetadataWriter> m_writer;
    const UniqueHandle m_looking{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    const UniqueHandle m_go{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};
}

TEST_F(MetadataWriterTest, WithNowhereToStoreTheValueStaysInMemoryAndTheUserIsTold)
{
    MessageBoxRecorder boxes;
    Rate(A(), 3);
    EXPECT_EQ(3, A()->rating);
    ASSERT_EQ(1u, boxes.calls.size());
    EXPECT_EQ(LoadResourceString(10171), boxes.calls[0].text);
    EXPECT_EQ(LoadResourceString(10172), boxes.calls[0].caption);
    EXPECT_EQ(UINT(MB_ICONINFORMATION), boxes.calls[0].type);
    EXPECT_EQ(E_INVALIDARG, m_writer->QueueMetadataWrite(nullptr, 3, false, false));
}

TEST_F(MetadataWriterTest, RenameThenSidecarThenTheFilesUnderTheNewName)
{
    Settings(1, 1, 1, 1);
    const std::vector<uint8_t> picture = ReadBytes(m_folder.File(L"a.jpg"));
    MessageBoxRecorder boxes;
    Rate(A(), 4);
    EXPECT_EQ(m_folder.File(L"{4}a"), A()->CopyName().basePath);
    EXPECT_TRUE(Exists(m_folder.File(L"{4}a.cr2")));
    EXPECT_FALSE(Exists(m_folder.File(L"a.jpg")));
    RatingWords words{-7, -7, -7, -7};
    EXPECT_EQ(S_OK, ReadXmpSidecar(m_folder.File(L"{4}a.jpg").c_str(), words));
    EXPECT_EQ(4, words.rating);
    EXPECT_EQ(picture, ReadBytes(m_folder.File(L"{4}a.jpg"))) << "the platform writes nothing here";
    // The JPEG refused (E_NOTIMPL), named under its new name; the raw is not one to write into.
    ASSERT_EQ(1u, boxes.calls.size());
    EXPECT_NE(std::wstring::npos, boxes.calls[0].text.find(m_folder.File(L"{4}a.jpg")));
    EXPECT_NE(std::wstring::npos, boxes.calls[0].text.find(L"0x80004001"));
    EXPECT_EQ(LoadResourceString(10174), boxes.calls[0].caption);
    EXPECT_EQ(4, A()->rating) << "the sidecar holds it";
    // The watcher's report of the renamed picture is no new file.
    EXPECT_TRUE(m_engine->AddFileToList(m_folder.File(L"{4}a.jpg").c_str(), FILETIME{}, false));
    EXPECT_EQ(2u, m_engine->GetEntryCount());

    // A label never renames.
    ASSERT_EQ(S_OK, m_writer->QueueMetadataWrite(A(), 2, true, false));
    m_writer->WaitForEntry(A(), INFINITE, {});
    EXPECT_EQ(m_folder.File(L"{4}a"), A()->CopyName().basePath);
}

// A value that no store took is nowhere: the caption and the speech must not show it. The folder
// of a card removed after listing takes no sidecar, nor does a write-protected folder. (The tests
// may run as the administrator, whom neither a read-only attribute nor the folder's permissions
// stop under this platform: the write-protected folder is the host's /proc, reached through drive
// Z:, which takes no new file from anyone.)
TEST_F(MetadataWriterTest, WhenEveryStoreFailsTheValueGoesBackToUnset)
{
    WriteFileBytes(m_folder.File(L"b.xmp"), "<not-xmp/>");
    const EntryRef onRemovedCard = MakeEntry(nullptr, m_folder.File(L"card\\c"), nullptr, 0, 1, L"jpg", false);
    const EntryRef inProtectedFolder = MakeEntry(nullptr, L"Z:\\proc\\c", nullptr, 0, 1, L"jpg", false);
    const struct {
        const char* store;
        DWORD sidecar, embed;
        CImageEntry* entry;
        std::wstring named;  // the file the box names
    } cases[] = {
        {"the picture, which the platform refuses", 0, 1, B(), m_folder.File(L"b.jpg")},
        {"a sidecar that is not XMP", 1, 0, B(), m_folder.File(L"b.xmp")},
        {"a sidecar on a removed card", 1, 0, onRemovedCard.Get(), m_folder.File(L"card\\c.xmp")},
        {"a sidecar in a write-protected folder", 1, 0, inProtectedFolder.Get(), L"Z:\\proc\\c.xmp"},
    };
    for (const auto& c : cases) {
        Settings(c.sidecar, c.embed, 0, 0);
        MessageBoxRecorder boxes;
        Rate(c.entry, 4);
        EXPECT_EQ(-1, c.entry->rating) << c.store;
        ASSERT_EQ(1u, boxes.calls.size()) << c.store;
        EXPECT_NE(std::wstring::npos, boxes.calls[0].text.find(c.named)) << c.store;
    }
    EXPECT_EQ("<not-xmp/>", ReadFileBytes(m_folder.File(L"b.xmp")));
}

TEST_F(MetadataWriterTest, AFileInUseIsTriedAHundredTimes)
{
    Settings(0, 1, 0, 0);
    int pauses = 0;
    m_writer->SetSharingRetryPause([&pauses] { ++pauses; });
    UniqueHandle held(CreateFileW(m_folder.File(L"b.jpg").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    MessageBoxRecorder boxes;
    Rate(B(), 3);
    EXPECT_EQ(CMetadataWriter::MaxSharingAttempts - 1, pauses);
    ASSERT_EQ(1u, boxes.calls.size());
    EXPECT_NE(std::wstring::npos, boxes.calls[0].text.find(L"0x80070020"));
}

TEST_F(MetadataWriterTest, QueuedRequestsAreCarriedOutAfterAnotherFolderOpensAndAtClosing)
{
    Settings(1, 0, 0, 0);
    ASSERT_EQ(S_OK, m_writer->QueueMetadataWrite(A(), 1, false, false));
    ASSERT_EQ(S_OK, m_writer->QueueMetadataWrite(B(), 3, false, true));
    m_engine->ClearList();
    m_entries.clear();
    m_writer.reset();
    RatingWords a{-7, -7, -7, -7}, b{-7, -7, -7, -7};
    EXPECT_EQ(S_OK, ReadXmpSidecar(m_folder.File(L"a.jpg").c_str(), a));
    EXPECT_EQ(1, a.rating);
    EXPECT_EQ(S_OK, ReadXmpSidecar(m_folder.File(L"b.jpg").c_str(), b));
    EXPECT_EQ(3, b.urgency);
    EXPECT_EQ(0u, m_engine->GetEntryCount());
}

// A later key press sets a value of its own while an earlier request is still failing; the failure
// must not take that value back, or the picture shows no rating while its sidecar holds one.
TEST_F(MetadataWriterTest, AFailureDoesNotUndoALaterRating)
{
    Settings(0, 1, 0, 0);
    UniqueHandle held(CreateFileW(m_folder.File(L"b.jpg").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    bool pressed = false;
    m_writer->SetSharingRetryPause([&] {
        if (pressed) return;
        pressed = true;
        // The next key, with sidecars switched on for its request.
        AppSettings::CreateSidecarFiles = 1;
        EXPECT_EQ(S_OK, m_writer->QueueMetadataWrite(B(), 5, false, false));
    });
    MessageBoxRecorder boxes;
    Rate(B(), 3);
    EXPECT_TRUE(pressed);
    EXPECT_EQ(5, SidecarRating(L"b.jpg"));
    EXPECT_EQ(5, B()->rating) << "the first request stored nothing, and the second stored 5";
    EXPECT_EQ(1u, boxes.calls.size()) << "the picture in use refused both, told once: the same message waits once";
}

// A raw held open by another program (a raw editor, a sync client) cannot be moved: no file of the
// picture is renamed, the entry keeps its name, and the rating goes into the sidecar the picture has,
// with the other program's edits, rather than into a new one under a name no file has.
TEST_F(MetadataWriterTest, ARawHeldOpenKeepsEveryFileAndItsSidecarUnderTheOldName)
{
    Settings(1, 0, 1, 1);
    WriteFileBytes(m_folder.File(L"a.xmp"),
                   "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                   "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt>"
                   "<rdf:li xml:lang=\"x-default\">Harbour</rdf:li></rdf:Alt></dc:title></rdf:Description>"
                   "</rdf:RDF></x:xmpmeta>");
    // Open without delete sharing: it cannot be moved.
    UniqueHandle held(CreateFileW(m_folder.File(L"a.cr2").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    MessageBoxRecorder boxes;
    Rate(A(), 2);
    std::vector<std::wstring> files = m_folder.FileNames();
    std::erase_if(files, [](const std::wstring& name) { return !name.starts_with(L"a.") && !name.starts_with(L"{"); });
    std::sort(files.begin(), files.end());
    EXPECT_EQ((std::vector<std::wstring>{L"a.cr2", L"a.jpg", L"a.xmp"}), files);
    ASSERT_EQ(1u, boxes.calls.size());
    wchar_t expected[2048];
    wnsprintfW(expected, 2048, LoadResourceString(10183).c_str(), m_folder.File(L"a.cr2").c_str(),
               m_folder.File(L"{2}a.cr2").c_str(), unsigned(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(expected, boxes.calls[0].text);
    EXPECT_EQ(LoadResourceString(10174), boxes.calls[0].caption);
    EXPECT_EQ(UINT(MB_ICONERROR), boxes.calls[0].type);
    EXPECT_EQ(m_folder.File(L"a"), A()->CopyName().basePath);
    EXPECT_EQ(2, SidecarRating(L"a.jpg"));
    EXPECT_NE(std::string::npos, ReadFileBytes(m_folder.File(L"a.xmp")).find("Harbour"));
    EXPECT_EQ(2, A()->rating);
}

// A decode worker holds the picture, caught before it reads the file (in a codec that never returns,
// or waiting for a card's slot behind such a decode): the rating renames every file all the same, the
// writer goes on without waiting for the decode, and its queue can be drained for the close. Once let
// go, the decode of the old name is done again under the new one.
TEST_F(MetadataWriterTest, ARenameNeverWaitsForTheDecodeOfItsPicture)
{
    CaughtCodec caught;
    const ScopedActivityWatch holdTheDecode([&caught](double code) {
        if (code == 403.3) caught.HoldFirst();
    });
    MessageBoxRecorder boxes;
    ASSERT_NO_FATAL_FAILURE(RateWhileItsDecodeIsHeld(caught, A()));
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_EQ(m_folder.File(L"{2}a"), A()->CopyName().basePath);
    for (const wchar_t* name : {L"{2}a.jpg", L"{2}a.cr2", L"{2}a.xmp"}) EXPECT_TRUE(Exists(m_folder.File(name))) << name;
    EXPECT_EQ(2, SidecarRating(L"{2}a.jpg"));
    EXPECT_EQ(S_OK, WaitForDecode(*A(), true, false, 60000, nullptr));
    EXPECT_FALSE(caught.outlasted);
}

// The JPEG of a raw and JPEG pair (the raw listed first) is caught in its codec, which holds the file
// open: the raw could be renamed, the JPEG cannot, so neither is. The user is told, the rating goes
// into the sidecar under the old name, and the writer goes on and can be drained for the close.
TEST_F(MetadataWriterTest, AJpegCaughtInItsCodecKeepsThePairAsItWas)
{
    WriteFileBytes(m_folder.File(L"d.cr2"), "not a raw picture");
    WriteTestPicture(m_folder.File(L"d.jpg"), GUID_ContainerFormatJpeg, {PlainFrame(8, 8, {4, 5, 6, 255})});
    for (const wchar_t* name : {L"d.cr2", L"d.jpg"})
        ASSERT_TRUE(m_engine->AddFileToList(m_folder.File(name).c_str(), FILETIME{}, false));
    const EntryRef pair = m_engine->GetEntries().back();
    ASSERT_EQ(L"cr2;jpg", std::wstring(pair->CopyName().extensions.View()));
    CaughtCodec caught;
    const ComPtr<RecordingWicFactory> factory = RecordingWicFactory::InstallAroundProcessFactory();
    factory->decoder = ComPtr<IWICBitmapDecoder>::Attach(new CaughtDecoder(caught));
    MessageBoxRecorder boxes;
    ASSERT_NO_FATAL_FAILURE(RateWhileItsDecodeIsHeld(caught, pair.Get()));
    ASSERT_EQ(1u, boxes.calls.size());
    wchar_t expected[2048];
    wnsprintfW(expected, 2048, LoadResourceString(10183).c_str(), m_folder.File(L"d.jpg").c_str(),
               m_folder.File(L"{2}d.jpg").c_str(), unsigned(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(expected, boxes.calls[0].text);
    EXPECT_EQ(m_folder.File(L"d"), pair->CopyName().basePath);
    for (const wchar_t* name : {L"d.cr2", L"d.jpg"}) EXPECT_TRUE(Exists(m_folder.File(name))) << name;
    EXPECT_EQ(2, SidecarRating(L"d.jpg"));
    EXPECT_FALSE(caught.outlasted);
}

// With multi-page support a TIFF and a JPEG of one name are two pictures with one sidecar. The JPEG
// renamed by its rating takes a copy of the sidecar with its rating, and the TIFF keeps its own.
TEST_F(MetadataWriterTest, ARenameLeavesASidecarAnotherPictureClaims)
{
    const ScopedSetting multiPage(AppSettings::EnableMultiFrameSupport, DWORD{1});
    m_entries.clear();
    m_engine->PrepareList(L"*.jpg;*.tif");
    WriteTestPicture(m_folder.File(L"c.tif"), GUID_ContainerFormatTiff,
                     {PlainFrame(4, 4, {1, 2, 3, 255}), PlainFrame(4, 4, {4, 5, 6, 255})});
    WriteTestPicture(m_folder.File(L"c.jpg"), GUID_ContainerFormatJpeg, {PlainFrame(8, 8, {9, 8, 7, 255})});
    for (const wchar_t* name : {L"c.tif", L"c.jpg"})
        ASSERT_TRUE(m_engine->AddFileToList(m_folder.File(name).c_str(), FILETIME{}, false));
    m_entries = m_engine->GetEntries();
    ASSERT_EQ(3u, m_entries.size());
    const auto Of = [this](const wchar_t* extension) {
        return std::find_if(m_entries.begin(), m_entries.end(),
                            [this, extension](const EntryRef& entry) {
                                CriticalSectionScope list(m_engine->ListLock());
                                return entry->HasExtension(extension);
                            });
    };
    const auto jpeg = Of(L"jpg");
    const auto page = Of(L"tif");
    ASSERT_NE(m_entries.end(), jpeg);
    ASSERT_NE(m_entries.end(), page);
    Settings(1, 0, 0, 0);
    Rate(page->Get(), 1);
    ASSERT_EQ(1, SidecarRating(L"c.tif"));

    Settings(1, 0, 1, 1);
    MessageBoxRecorder boxes;
    Rate(jpeg->Get(), 3);
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_TRUE(Exists(m_folder.File(L"{3}c.jpg")));
    EXPECT_EQ(3, SidecarRating(L"{3}c.jpg"));
    EXPECT_EQ(1, SidecarRating(L"c.tif")) << "the TIFF's sidecar stays, as it was";
}

// A rating that renames its picture while keep copies of the picture are still to be made (to a slow
// card or share) waits for them, holding nothing the copy worker needs: the copies find their files
// and land, and then the picture takes its new name. Copies that outlast the wait keep the picture
// under its name, and the user is told; the rating is kept either way.
TEST_F(MetadataWriterTest, ARenameWaitsForThePicturesKeepCopiesToBeMade)
{
    const std::wstring keep = m_folder.File(L"keep");
    CreateDirectoryW(keep.c_str(), nullptr);
    ASSERT_TRUE(m_engine->SetKeepCopyFolder(keep.c_str()));
    Settings(1, 0, 1, 1);
    const struct {
        const char* name;
        CImageEntry* entry;
        std::vector<std::wstring> files;
        bool copiesEndInTheWait;
    } cases[] = {
        {"the copies land while the rename waits", A(), {L"a.jpg", L"a.cr2"}, true},
        {"the copies outlast the wait", B(), {L"b.jpg"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_engine->GoToEntry(c.entry));
        // The first file lands slowly; the others wait behind it.
        const SlowCard card(keep + L"\\" + c.files[0]);
        int looks = 0;
        CImageEntry* entry = c.entry;
        m_writer->SetSharingRetryPause([&] {
            ++looks;
            if (!c.copiesEndInTheWait) return;
            card.Release();
            for (int i = 0; i < 3000 && entry->CopiesPending(); ++i) Sleep(10);
        });
        MessageBoxRecorder boxes;
        ASSERT_TRUE(m_engine->KeepCopy(true, false));
        ASSERT_TRUE(card.Landing());

        Rate(entry, 3);
        card.Release();
        for (int i = 0; i < 3000 && entry->CopiesPending(); ++i) m_frame.PumpFor(10);
        m_frame.PumpFor(0);

        const std::wstring name = entry->CopyName().basePath.substr(m_folder.Path().size() + 1);
        EXPECT_EQ(c.copiesEndInTheWait ? L"{3}" + c.files[0].substr(0, 1) : c.files[0].substr(0, 1), name);
        for (const std::wstring& file : c.files)
            EXPECT_EQ(ReadBytes(m_folder.File(name + file.substr(1))), ReadBytes(keep + L"\\" + file))
                << "the copy of " << testing::PrintToString(file) << " landed";
        EXPECT_EQ(3, SidecarRating((name + L".jpg").c_str()));
        EXPECT_EQ(3, entry->rating);
        if (c.copiesEndInTheWait) {
            EXPECT_LT(0, looks);
            EXPECT_TRUE(boxes.calls.empty());
            continue;
        }
        EXPECT_EQ(CMetadataWriter::MaxCopyLooks - 1, looks);
        ASSERT_EQ(1u, boxes.calls.size());
        EXPECT_TRUE(Says(boxes.calls[0], 10315)) << testing::PrintToString(boxes.calls[0].text);
        EXPECT_NE(std::wstring::npos, boxes.calls[0].text.find(m_folder.File(L"b.jpg")));
        EXPECT_EQ(LoadResourceString(10174), boxes.calls[0].caption);
    }
}

// The rename of a picture whose folder was left moves its bookmark in the folder's bookmark file,
// which another program holds: the writer, a worker, asks nothing (a box of its own, owned by the
// frame, would join the window's input while the window may wait for the writer), and the window's
// thread tells the user.
TEST_F(MetadataWriterTest, ABookmarkFileHeldElsewhereIsToldOfOnTheWindowsThread)
{
    Settings(1, 0, 1, 1);
    const std::wstring bookmarks = BookmarkFilePath(m_folder.Path().c_str(), L"");
    ASSERT_EQ(S_OK, WriteBookmarkFile(nullptr, bookmarks.c_str(), {{m_folder.File(L"a"), L"first"}}));
    const std::string before = ReadFileBytes(bookmarks);
    m_engine->LoadFolderMarks(m_folder.Path().c_str());
    // The writer waits for the picture's keep copies while the folder is left.
    RateAAndHoldTheWriter(3);
    m_engine->ClearList();
    UniqueHandle held(CreateFileW(bookmarks.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    std::vector<DWORD> boxThreads;
    std::vector<std::wstring> texts;
    const ScopedModalSeam seam(ModalSeam{.messageBox = [&](HWND, const wchar_t* text, const wchar_t*, UINT) {
        boxThreads.push_back(GetCurrentThreadId());
        texts.push_back(text);
        return IDRETRY;
    }});
    LetTheWriterGo();
    m_writer->WaitForEntry(A(), INFINITE, {});
    m_frame.PumpFor(0);

    EXPECT_EQ(m_folder.File(L"{3}a"), A()->CopyName().basePath);
    EXPECT_EQ(std::vector<DWORD>{GetCurrentThreadId()}, boxThreads);
    ASSERT_EQ(1u, texts.size());
    EXPECT_TRUE(texts[0].starts_with(L"Cannot write to bookmark file or media.")) << testing::PrintToString(texts[0]);
    held.Close();
    EXPECT_TRUE(before == ReadFileBytes(bookmarks)) << "the other program's file is as it was";
}

// The folder was listed anew while a keep copy of a picture still waited in the queue: the entry the
// user rates now is not the one whose copy waits, and the rename waits for that copy all the same.
TEST_F(MetadataWriterTest, ARenameWaitsForTheKeepCopiesQueuedBeforeItsFolderWasListedAnew)
{
    const std::wstring keep = m_folder.File(L"keep");
    CreateDirectoryW(keep.c_str(), nullptr);
    ASSERT_TRUE(m_engine->SetKeepCopyFolder(keep.c_str()));
    Settings(1, 0, 1, 1);
    // The copy of a.jpg lands slowly; b.jpg's waits behind it.
    const SlowCard card(keep + L"\\a.jpg");
    MessageBoxRecorder boxes;
    ASSERT_TRUE(m_engine->GoToEntry(A()));
    ASSERT_TRUE(m_engine->KeepCopy(true, false));
    ASSERT_TRUE(card.Landing());
    const EntryRef kept(B());
    ASSERT_TRUE(m_engine->GoToEntry(kept.Get()));
    ASSERT_TRUE(m_engine->KeepCopy(true, false));

    m_engine->PrepareList(L"*.jpg;*.cr2");
    for (const wchar_t* name : {L"a.jpg", L"a.cr2", L"b.jpg"})
        ASSERT_TRUE(m_engine->AddFileToList(m_folder.File(name).c_str(), FILETIME{}, false));
    const EntryRef listed = m_engine->GetEntries().back();
    ASSERT_NE(kept, listed);
    ASSERT_EQ(m_folder.File(L"b"), listed->CopyName().basePath);
    int looks = 0;
    m_writer->SetSharingRetryPause([&] {
        ++looks;
        card.Release();
        for (int i = 0; i < 3000 && kept->CopiesPending(); ++i) Sleep(10);
    });
    Rate(listed.Get(), 3);
    card.Release();
    for (int i = 0; i < 3000 && kept->CopiesPending(); ++i) m_frame.PumpFor(10);
    m_frame.PumpFor(0);

    EXPECT_LT(0, looks);
    EXPECT_EQ(m_folder.File(L"{3}b"), listed->CopyName().basePath);
    EXPECT_EQ(ReadBytes(m_folder.File(L"{3}b.jpg")), ReadBytes(keep + L"\\b.jpg")) << "the copy landed";
    EXPECT_TRUE(boxes.calls.empty()) << testing::PrintToString(boxes.calls.empty() ? L"" : boxes.calls[0].text);
}

// The folder was listed anew while a picture's ratings were still on their way into its files: the
// entry the frame waits for before a keep copy or a delete is not the one whose writes are pending,
// and the wait lasts until they are done all the same (a copy would miss the rating, a deleted
// picture would have its sidecar made again where it was); another picture's wait does not.
TEST_F(MetadataWriterTest, AWaitForAPictureListedAnewLastsUntilTheWritesQueuedBeforeAreDone)
{
    Settings(1, 0, 1, 1);
    // The writer holds the first rating; the second waits in the queue.
    RateAAndHoldTheWriter(3);
    ASSERT_EQ(S_OK, m_writer->QueueMetadataWrite(A(), 4, false, false));

    m_engine->PrepareList(L"*.jpg;*.cr2");
    for (const wchar_t* name : {L"a.jpg", L"a.cr2", L"b.jpg"})
        ASSERT_TRUE(m_engine->AddFileToList(m_folder.File(name).c_str(), FILETIME{}, false));
    const std::vector<EntryRef> listed = m_engine->GetEntries();
    ASSERT_EQ(2u, listed.size());
    ASSERT_NE(A(), listed[0].Get());
    EXPECT_FALSE(m_writer->WaitForEntry(listed[0].Get(), 200, {})) << "the writes of its files are pending";
    EXPECT_TRUE(m_writer->WaitForEntry(listed[1].Get(), 0, {})) << "no write of another picture is waited for";

    LetTheWriterGo();
    EXPECT_TRUE(m_writer->WaitForEntry(listed[0].Get(), INFINITE, {}));
    EXPECT_EQ(m_folder.File(L"{4}a"), listed[0]->CopyName().basePath) << "both writes were done by then";
    EXPECT_EQ(4, SidecarRating(L"{4}a.jpg"));
    m_frame.PumpFor(0);
}

// Renaming only while the list is sorted by date, where the new name cannot move the picture.
TEST_F(MetadataWriterTest, WithoutTheDateOrderTheRatingRenamesNothing)
{
    Settings(0, 0, 1, 0);
    {
        MessageBoxRecorder boxes;
        Rate(A(), 3);
        ASSERT_EQ(1u, boxes.calls.size()) << "the rename was the only store";
        EXPECT_TRUE(Says(boxes.calls[0], 10171));
    }
    Settings(1, 0, 1, 0);
    MessageBoxRecorder boxes;
    Rate(A(), 4);
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_EQ(m_folder.File(L"a"), A()->CopyName().basePath);
    for (const wchar_t* name : {L"a.jpg", L"a.cr2"}) EXPECT_TRUE(Exists(m_folder.File(name)));
    EXPECT_FALSE(Exists(m_folder.File(L"{4}a.jpg")));
    EXPECT_EQ(4, SidecarRating(L"a.jpg"));
}

namespace {
// The platform here writes nothing into pictures: these writers get the fakes of the imaging tests,
// which write a JPEG in place and refuse the other formats as unable to hold the metadata.
class FakeEmbeddingTest : public MetadataWriterTest {
protected:
    void SetUp() override
    {
        MetadataWriterTest::SetUp();
        if (HasFatalFailure()) return;
        m_fakes.container = GUID_ContainerFormatJpeg;
        m_fakes.containerAsked = true;
        m_writer = std::make_unique<CMetadataWriter>(&m_frameHandle, *m_engine, [this](IWICImagingFactory** factory) {
            *factory = new WritingWicFactory(g_WicFactory.Get(), m_fakes);
            return S_OK;
        });
    }

    bool PictureTook(int rating) const
    {
        return std::ranges::count(m_fakes.log, L"/xmp/xmp:Rating=LPWSTR:" + std::to_wstring(rating)) > 0;
    }

    WritingFakes m_fakes;
};
}

// A raw companion that cannot hold the metadata is passed over without a word while another store
// took the value; only when none did, one box names the first such file.
TEST_F(FakeEmbeddingTest, FilesThatCannotHoldTheMetadataAreToldOfOnlyWhenNothingWasStored)
{
    WriteFileBytes(m_folder.File(L"c.cr2"), "not a raw picture");
    WriteFileBytes(m_folder.File(L"c.nef"), "not a raw picture either");
    const EntryRef raws = MakeEntry(nullptr, m_folder.File(L"c"), nullptr, 0, 1, L"cr2", false);
    ASSERT_TRUE(raws->AddCompanionExtension(L"nef"));
    const struct {
        const char* name;
        DWORD sidecar;
        CImageEntry* entry;
        bool stored;
    } cases[] = {
        {"the JPEG beside the raw took it", 0, A(), true},
        {"the sidecar took it", 1, raws.Get(), true},
        {"nothing took it", 0, raws.Get(), false},
    };
    for (const auto& c : cases) {
        Settings(c.sidecar, 1, 0, 0);
        MessageBoxRecorder boxes;
        Rate(c.entry, 4);
        if (c.stored) {
            EXPECT_EQ(4, c.entry->rating) << c.name;
            EXPECT_TRUE(boxes.calls.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(-1, c.entry->rating) << c.name;
        ASSERT_EQ(1u, boxes.calls.size()) << c.name;
        EXPECT_TRUE(Says(boxes.calls[0], 10175)) << testing::PrintToString(boxes.calls[0].text);
        EXPECT_NE(std::wstring::npos, boxes.calls[0].text.find(m_folder.File(L"c.cr2"))) << "the first such file";
        EXPECT_EQ(std::wstring::npos, boxes.calls[0].text.find(L"c.nef"));
        EXPECT_EQ(LoadResourceString(10174), boxes.calls[0].caption);
        EXPECT_EQ(UINT(MB_ICONERROR), boxes.calls[0].type);
    }
    EXPECT_TRUE(PictureTook(4));
}

// A camera's raw file is TIFF inside: the platform's TIFF decoder reads it without the camera's codec,
// or when an installed codec registers an extension that no row of the format table names. A
// re-encode through it would replace the raw data with the frames that decoder sees. The file is left
// byte for byte; the sidecar keeps the rating, and with sidecars off the user is told the file could
// not take it.
TEST_F(FakeEmbeddingTest, ARawFileReadOnlyAsATiffIsLeftAsItWasAndItsSidecarTakesTheRating)
{
    const std::string raw = "a camera's raw picture";
    m_fakes.missingCodecs = {ContainerFormatNef};
    m_fakes.containerByContent = GUID_ContainerFormatTiff;
    const struct {
        const char* name;
        const wchar_t* extension;
        DWORD sidecar;
    } cases[] = {
        {"without its codec, with sidecars", L"nef", 1},
        {"without its codec, without sidecars", L"nef", 0},
        {"outside the table, with sidecars", L"nrw", 1},
        {"outside the table, without sidecars", L"nrw", 0},
    };
    for (const auto& c : cases) {
        const std::wstring file = std::wstring(L"d.") + c.extension;
        WriteFileBytes(m_folder.File(file), raw);
        DeleteFileW(m_folder.File(L"d.xmp").c_str());
        const EntryRef entry = MakeEntry(nullptr, m_folder.File(L"d"), nullptr, 0, 1, c.extension, false);
        Settings(c.sidecar, 1, 0, 0);
        MessageBoxRecorder boxes;
        Rate(entry.Get(), 4);
        EXPECT_EQ(raw, ReadFileBytes(m_folder.File(file))) << c.name;
        std::vector<std::wstring> files = m_folder.FileNames();
        std::erase_if(files, [](const std::wstring& name) { return !name.starts_with(L"d."); });
        std::vector<std::wstring> expected{file};
        if (c.sidecar) expected.push_back(L"d.xmp");
        EXPECT_EQ(expected, files) << c.name << ": no temporary file or backup";
        DeleteFileW(m_folder.File(file).c_str());
        if (c.sidecar) {
            EXPECT_EQ(4, SidecarRating(file.c_str())) << c.name;
            EXPECT_EQ(4, entry->rating) << c.name;
            EXPECT_TRUE(boxes.calls.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(-1, entry->rating) << c.name;
        ASSERT_EQ(1u, boxes.calls.size()) << c.name;
        EXPECT_TRUE(Says(boxes.calls[0], 10175)) << testing::PrintToString(boxes.calls[0].text);
        EXPECT_NE(std::wstring::npos, boxes.calls[0].text.find(m_folder.File(file)));
    }
}

TEST_F(FakeEmbeddingTest, ASidecarThatFailsKeepsTheValueThePictureTook)
{
    Settings(1, 1, 0, 0);
    WriteFileBytes(m_folder.File(L"b.xmp"), "<not-xmp/>");
    MessageBoxRecorder boxes;
    Rate(B(), 4);
    EXPECT_TRUE(PictureTook(4));
    EXPECT_EQ(4, B()->rating);
    ASSERT_EQ(1u, boxes.calls.size());
    EXPECT_TRUE(Says(boxes.calls[0], 10173)) << testing::PrintToString(boxes.calls[0].text);
    EXPECT_NE(std::wstring::npos, boxes.calls[0].text.find(m_folder.File(L"b.xmp")));
}

// Whether a sidecar is there is asked of the file system, which may fail to say (a network that went
// away, access refused for a moment): such a sidecar is there as far as the writer is concerned. It
// is updated, which reads it first; it is never replaced by a new one-line sidecar.
TEST_F(MetadataWriterTest, ASidecarWhoseAttributesCannotBeReadKeepsItsContent)
{
    Settings(1, 0, 0, 0);
    const std::string foreign =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Harbour</dc:title>"
        "</rdf:Description></rdf:RDF></x:xmpmeta>";
    const std::wstring sidecar = m_folder.File(L"b.xmp");
    WriteFileBytes(sidecar, foreign);
    const ScopedFileSeam unreadable({.attributes = [&sidecar](const wchar_t* path) {
        if (sidecar != path) return GetFileAttributesW(path);
        SetLastError(ERROR_NETWORK_BUSY);
        return INVALID_FILE_ATTRIBUTES;
    }});
    MessageBoxRecorder boxes;
    Rate(B(), 4);
    EXPECT_NE(std::string::npos, ReadFileBytes(sidecar).find("Harbour")) << ReadFileBytes(sidecar);
    EXPECT_EQ(4, SidecarRating(L"b.jpg"));
    EXPECT_EQ(4, B()->rating);
    EXPECT_TRUE(boxes.calls.empty());
}

// A read-only picture is the user's to keep as it is: its sidecar takes the rating without a word; with
// sidecars off the user is told that the picture could not take it.
TEST_F(FakeEmbeddingTest, AReadOnlyPictureIsLeftAsItIsAndItsSidecarTakesTheRating)
{
    const std::wstring picture = m_folder.File(L"b.jpg");
    const std::vector<uint8_t> before = ReadBytes(picture);
    ASSERT_TRUE(SetFileAttributesW(picture.c_str(), FILE_ATTRIBUTE_READONLY));
    for (const DWORD sidecar : {DWORD(1), DWORD(0)}) {
        SCOPED_TRACE(sidecar ? "with sidecars" : "without sidecars");
        Settings(sidecar, 1, 0, 0);
        MessageBoxRecorder boxes;
        Rate(B(), 4);
        EXPECT_FALSE(PictureTook(4));
        EXPECT_EQ(before, ReadBytes(picture));
        if (sidecar) {
            EXPECT_EQ(4, SidecarRating(L"b.jpg"));
            EXPECT_EQ(4, B()->rating);
            EXPECT_TRUE(boxes.calls.empty());
            DeleteFileW(m_folder.File(L"b.xmp").c_str());
            continue;
        }
        EXPECT_EQ(-1, B()->rating);
        ASSERT_EQ(1u, boxes.calls.size());
        EXPECT_TRUE(Says(boxes.calls[0], 10153)) << testing::PrintToString(boxes.calls[0].text);
        EXPECT_NE(std::wstring::npos, boxes.calls[0].text.find(picture));
    }
    EXPECT_EQ((std::vector<std::wstring>{L"a.cr2", L"a.jpg", L"b.jpg"}), m_folder.FileNames()) << "no backup is left";
    SetFileAttributesW(picture.c_str(), FILE_ATTRIBUTE_NORMAL);
}
