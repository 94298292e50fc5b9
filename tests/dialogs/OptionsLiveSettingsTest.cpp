// The options dialog replaces the custom target profile while the program runs, and the decodes read
// it on their own threads: each decode copies it whole under its lock.
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/DecodeThreadContext.h"
#include "Viewer/core/GdiPlus.h"
#include "Viewer/imaging/DecodePipeline.h"
#include "Viewer/imaging/WicFactory.h"
#include "Framework/UniqueHandle.h"
#include "tests/imaging/TestPictures.h"
#include "tests/support/HangBound.h"
#include "tests/support/LockWaitWatch.h"
#include "tests/support/ScopedComApartment.h"
#include "tests/support/TestPaths.h"
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace {
class OptionsLiveSettings : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, CreateWicFactory());
        GdiPlusAcquire();
    }
    void TearDown() override
    {
        AppSettings::CustomTargetColorProfile.Set(m_savedProfile);
        GdiPlusRelease();
        ReleaseWicFactory();
    }

    const ScopedComApartment m_apartment{COINIT_MULTITHREADED};
    const Bstr m_savedProfile = AppSettings::CustomTargetColorProfile.Get();
    TempFolder m_folder;
};
}  // namespace

#ifdef LUMENFOLD_CHECKS
// A decode stops in the middle of its copy of the profile, and the options replace the profile
// meanwhile: the replacement waits for the copy to end. Had it gone on, it would have freed the text
// the decode was copying (checked builds keep it unreadable: the copy would then fault, naming the
// setting).
TEST_F(OptionsLiveSettings, TheTargetProfileIsReplacedOnlyOnceADecodesCopyOfItHasEnded)
{
    const std::wstring picture = m_folder.File(L"a.png");
    WriteTestPicture(picture, GUID_ContainerFormatPng, {PlainFrame(8, 8, Rgba{90, 120, 200, 255})});
    // Neither file exists: the decode still copies the setting, then converts to sRGB.
    const std::wstring copied = m_folder.File(std::wstring(200, L'a') + L".icm");
    const std::wstring chosen = m_folder.File(std::wstring(300, L'b') + L".icc");
    AppSettings::SharedText& setting = AppSettings::CustomTargetColorProfile;
    setting.Set(copied);

    const UniqueHandle copying(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const UniqueHandle goOn(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const UniqueHandle decodeEnded(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const UniqueHandle replaced(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<bool> stopped{false};
    setting.WhileCopyingForTest([&] {
        if (stopped.exchange(true)) return;
        SetEvent(copying.Get());
        WaitForSingleObject(goOn.Get(), 20000);
    });
    const HangBound bound("a decode and a replacement of the profile it copies", 60000);
    HRESULT decoded = E_FAIL;
    std::thread decode([&] {
        const ScopedComApartment apartment(COINIT_MULTITHREADED);
        DecodeThreadContext context(nullptr);
        Gdiplus::Bitmap* bitmap = nullptr;
        UINT width = 0, height = 0;
        decoded = LoadToBitmap(&context, picture.c_str(), 0, &bitmap, &width, &height, true, false, true, nullptr,
                               nullptr, 0);
        const std::unique_ptr<Gdiplus::Bitmap> decodedBitmap(bitmap);
        SetEvent(decodeEnded.Get());
    });
    const HANDLE first[] = {copying.Get(), decodeEnded.Get()};
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, first, FALSE, 20000)) << "the decode never copied the profile";
    {
        const ScopedLockWaitWatch replacementWait(&setting.LockForTest());
        std::thread options([&] {
            setting.Set(chosen);
            SetEvent(replaced.Get());
        });
        const HANDLE next[] = {replacementWait.Waiting(), replaced.Get()};
        EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, next, FALSE, 20000))
            << "the profile was replaced while a decode copied it";
        SetEvent(goOn.Get());
        options.join();
    }
    decode.join();
    setting.WhileCopyingForTest(nullptr);
    EXPECT_EQ(S_OK, decoded);
    EXPECT_EQ(chosen, std::wstring(setting.Get().View()));
}
#endif
