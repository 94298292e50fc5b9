// Real key presses and the wheel step through a folder in the real viewer: next and previous, ten
// forward and back, and around the list's ends with a beep; the caption names each picture.
#include "tests/imaging/TestPictures.h"
#include "tests/process/ViewerFixture.h"
#include "tests/process/ViewerInput.h"
#include "tests/process/ViewerSteps.h"
#include "tests/support/ScopedComApartment.h"
#include <gmock/gmock.h>
#include <vector>

namespace {
constexpr int kPictureCount = 12;

class NavigationProcess : public ViewerFixture {
protected:
    void SetUp() override
    {
        const ScopedComApartment apartment;
        for (int n = 1; n <= kPictureCount; ++n)
            WriteTestPicture(m_pictures.File(Name(n) + L".png"), GUID_ContainerFormatPng,
                             {PlainFrame(64, 48, Rgba{BYTE(n * 20), 90, 160, 255})});
    }
    static std::wstring Name(int n) { return (n < 10 ? L"p0" : L"p") + std::to_wstring(n); }

    // Waits until the picture last shown is picture n and the caption names it.
    bool Shows(HWND frame, int n) const { return ::Shows(frame, Log(), m_pictures.File(Name(n)), Name(n) + L".png"); }
    size_t Beeps() const { return Log().Texts(L"beep").size(); }

    TempFolder m_pictures;
};
}  // namespace

TEST_F(NavigationProcess, KeysAndTheWheelStepJumpTenAndWrapAroundTheEndsWithABeep)
{
    StoreEarlierRun(false);
    ViewerProcess viewer(Quoted(m_pictures.Path()), Environment());
    const HWND frame = viewer.WaitForFrame(kStartTimeoutMs);
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(Shows(frame, 1));

    Press(frame, {VK_NEXT});
    EXPECT_TRUE(Shows(frame, 2));
    Press(frame, {VK_PRIOR});
    EXPECT_TRUE(Shows(frame, 1));
    EXPECT_EQ(0u, Beeps());

    Press(frame, {VK_PRIOR});
    EXPECT_TRUE(Shows(frame, kPictureCount)) << "previous at the first picture wraps to the last";
    EXPECT_EQ(1u, Beeps());
    Press(frame, {VK_NEXT});
    EXPECT_TRUE(Shows(frame, 1)) << "next at the last picture wraps to the first";
    EXPECT_EQ(2u, Beeps());

    Press(frame, {VK_CONTROL, VK_SHIFT, VK_NEXT});
    EXPECT_TRUE(Shows(frame, 11));
    Press(frame, {VK_CONTROL, VK_SHIFT, VK_PRIOR});
    EXPECT_TRUE(Shows(frame, 1));

    const HWND view = FindViewWindow(frame);
    ASSERT_NE(nullptr, view);
    ASSERT_TRUE(Wheel(view, -1));
    EXPECT_TRUE(Shows(frame, 2)) << "the wheel turned towards the user steps forward";
    ASSERT_TRUE(Wheel(view, 1));
    EXPECT_TRUE(Shows(frame, 1));
    EXPECT_EQ(2u, Beeps());
}
