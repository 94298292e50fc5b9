// A picture whose codec never returns while the list counts its pages, in the real frame: the rest of
// the folder is listed after it, and a close that waits for the folder's marks to find their pictures
// saves them and ends the process where it stands (here the seam that ends it), the codec still
// caught.
#include "tests/ui/FrameTest.h"
#include "Framework/ModalSeam.h"
#include "Viewer/core/Hash64.h"
#include "Viewer/engine/marks/QuickSlotStore.h"
#include "Viewer/imaging/WicFactory.h"
#include "tests/engine/CaughtCodec.h"
#include "tests/imaging/RecordingWicFactory.h"
#include "tests/imaging/TestPictures.h"
#include "tests/support/ScopedSetting.h"
#include <optional>

namespace {
class FrameStuckListReadTest : public FrameSurroundingsTest {
protected:
    void SetUp() override
    {
        FrameSurroundingsTest::SetUp();
        ASSERT_EQ(S_OK, CreateWicFactoryIfMissing());
        // Made one after the other: the list takes them in this order.
        WORD year = 2001;
        for (const wchar_t* name : {L"a.png", L"b.tif", L"c.png", L"d.png"}) {
            const bool tiff = std::wstring_view(name).ends_with(L".tif");
            std::vector<TestFrame> frames{PlainFrame(16, 16, Rgba{40, 80, 120, 255})};
            if (tiff) frames.push_back(PlainFrame(16, 16, Rgba{120, 80, 40, 255}));
            WriteTestPicture(m_folder.File(name), tiff ? GUID_ContainerFormatTiff : GUID_ContainerFormatPng, frames);
            SYSTEMTIME made{};
            made.wYear = year++;
            made.wMonth = 1;
            made.wDay = 1;
            FILETIME time;
            SystemTimeToFileTime(&made, &time);
            UniqueHandle file(CreateFileW(m_folder.File(name).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                          nullptr));
            ASSERT_TRUE(file);
            SetFileTime(file.Get(), &time, nullptr, &time);
        }
        m_factory = RecordingWicFactory::InstallAroundProcessFactory();
        // The list's read of b.tif's pages is the first to ask for a TIFF codec; later decodes of it
        // go through.
        m_factory->onContainerDecoderRequest = [this](REFGUID container) {
            if (container == GUID_ContainerFormatTiff) m_codec.HoldFirst();
        };
        m_frame.emplace(false, false);
        ASSERT_TRUE(m_frame->CreateMainWindow());
    }

    void TearDown() override
    {
        m_codec.Release();
        m_frame.reset();
        m_factory = nullptr;
        FrameSurroundingsTest::TearDown();
    }

    // Pumps until the named picture is the current one.
    bool IsCurrent(const wchar_t* base)
    {
        for (int i = 0; i < 1000; ++i) {
            PumpFor(10);
            EntryRef current = m_frame->Engine().GetCurrentEntry(true);
            if (current && current->CopyName().basePath == m_folder.File(base)) return true;
        }
        return false;
    }

    CaughtCodec m_codec;
    ComPtr<RecordingWicFactory> m_factory;
    std::optional<CMainFrame> m_frame;
};
}  // namespace

TEST_F(FrameStuckListReadTest, TheRestOfTheFolderIsListedAndTheCloseSavesAndEnds)
{
    const ScopedSetting<DWORD> multiPage(AppSettings::EnableMultiFrameSupport, 1);
    const ScopedSetting<DWORD> acrossSessions(AppSettings::SaveBookmarksAcrossSessions, 1);
    // The last session left quick slot 2 on d.png, which the list reaches only after b.tif.
    const std::wstring identity =
        GetFolderIdentityText(GetVolumeIdentity(m_folder.Path().c_str()), m_folder.Path().c_str());
    const std::wstring d = m_folder.File(L"d");
    QuickSlotHashes stored{};
    stored[2] = Hash64(d.c_str(), static_cast<int>(d.size()), false);
    ASSERT_EQ(ERROR_SUCCESS, WriteQuickSlots(identity, stored));

    ASSERT_TRUE(m_frame->OpenRequests().OpenPath(m_folder.Path().c_str(), nullptr));
    for (int i = 0; i < 1000 && WaitForSingleObject(m_codec.CaughtEvent(), 0) == WAIT_TIMEOUT; ++i) PumpFor(10);
    ASSERT_TRUE(m_codec.WaitUntilCaught());
    ASSERT_TRUE(IsCurrent(L"a"));
    SendMessageW(m_frame->m_hWnd, WM_COMMAND, ID_TOGGLE_QUICK_SLOT_0 + 4, 0);

    // The close asks whether to wait for the folder while slot 2 still waits for its picture; the
    // user waits. What is saved must be saved before the process ends.
    std::vector<UINT> endings;
    QuickSlotsRead savedFirst;
    ScopedModalSeam seam(ModalSeam{.messageBox = [](HWND, const wchar_t*, const wchar_t*, UINT) { return IDOK; },
                                   .endProcessAtOnce = [&](UINT exitCode) {
                                       endings.push_back(exitCode);
                                       savedFirst = ReadQuickSlots(identity);
                                       // The end of the process would end the codec's work too.
                                       m_codec.Release();
                                   }});
    SendMessageW(m_frame->m_hWnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(4u, m_frame->Engine().GetEntryCount()) << "b.tif as one page, and every picture after it";
    m_frame.reset();
    EXPECT_EQ(std::vector<UINT>{1}, endings) << "the reader left to its codec ends the process as a normal close";
    EXPECT_EQ(stored[2], savedFirst.hashes[2]) << "d.png keeps its slot: it was listed before the close saved";
    EXPECT_NE(0u, savedFirst.hashes[4]);
    EXPECT_FALSE(m_codec.outlasted);
}
