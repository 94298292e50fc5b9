/*
 * Checks the text the shooting-data panel builds from a picture's capture record, and how the
 * panel draws it. Each table case fills an ImageInfo through the Exposure and Size helpers and
 * sets the flag bits for the fields it uses. The parameterized test then compares
 * BuildShootingDataText's heading and block with the expected strings under US English number
 * formatting. Separate tests cover a null record, light-source names, names that cannot be fully
 * read, the capture-date text, and the live panel's pixels and fade opacity.
 */
#include "tests/ui/PanelFixture.h"
#include "Viewer/core/LanguageLibrary.h"
#include "Viewer/ui/panels/ShootingDataText.h"
#include <algorithm>
#include <functional>

namespace {
using Fill = std::function<void(ImageInfo&)>;

// One table row holds the label gtest reports, the function that fills the record, and the heading
// and block expected back. The block's lines are separated by CR LF.
struct TextCase {
    const char* name;
    Fill fill;
    std::wstring heading;  // empty: the language library's title
    std::wstring block;
};

// Lets gtest report a failing case by its label instead of dumping the struct's bytes.
void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << c.name;
}

// Sets the flag together with both forms of the time, so a case can store an unreduced fraction
// such as 10/2500 and still expect 1/250s.
void Exposure(ImageInfo& i, double seconds, int numerator, int denominator)
{
    i.flags |= ImageInfoExposureTime;
    i.exposureTime = seconds;
    i.exposureNumerator = numerator;
    i.exposureDenominator = denominator;
}

// The source size and the shown size are kept apart: 6000x4000 shown at 3000x2000 is expected with
// a star, but the quarter-turned 4000x6000 case is not.
void Size(ImageInfo& i, uint32_t sourceWidth, uint32_t sourceHeight, uint32_t width, uint32_t height, bool rotated)
{
    i.sourceWidth = sourceWidth;
    i.sourceHeight = sourceHeight;
    i.width = width;
    i.height = height;
    i.rotated = rotated ? 1 : 0;
}

// Sizes in the expected blocks come from the source pixels: 6000x4000 is 24,000,000 pixels and
// shows as 24.0MP, while 300x200 is 60,000 and shows as 60.0KP.
const TextCase kTextCases[] = {
    {"1/250 stored as such", [](ImageInfo& i) { Exposure(i, 0.004, 1, 250); }, L"1/250s", L""},
    {"1/250 stored as 10/2500", [](ImageInfo& i) { Exposure(i, 0.004, 10, 2500); }, L"1/250s", L""},
    {"0.6 s as 6/10", [](ImageInfo& i) { Exposure(i, 0.6, 6, 10); }, L"1/1s", L""},
    {"whole and half seconds", [](ImageInfo& i) { Exposure(i, 2.5, 5, 2); }, L"2.5s", L""},
    {"aperture, ISO and bias",
     [](ImageInfo& i) {
         Exposure(i, 2.0, 2, 1);
         i.flags |= ImageInfoFNumber | ImageInfoIsoSpeed | ImageInfoExposureBias;
         i.fNumber = 5.6;
         i.isoSpeed = 400;
         i.exposureBias = -0.7;
     },
     L"2s, f/5.6, ISO400, -0.7Ev", L""},
    {"whole aperture and zero bias",
     [](ImageInfo& i) {
         // No exposure time is flagged here, so the heading starts at the aperture. A whole
         // f-number prints without decimals, and a zero bias still gets a plus sign.
         i.flags |= ImageInfoFNumber | ImageInfoExposureBias;
         i.fNumber = 8;
         i.exposureBias = 0;
     },
     L"f/8, +0Ev", L""},
    {"three lines",
     [](ImageInfo& i) {
         // Every block item is flagged, which yields three lines: mode to light source, then focal
         // length to profile, then size to comment.
         i.flags |= ImageInfoIsoSpeed | ImageInfoExposureProgram | ImageInfoMeteringMode | ImageInfoFlash |
                    ImageInfoWhiteBalance | ImageInfoLightSource | ImageInfoFocalLength | ImageInfoSubjectDistance |
                    ImageInfoProfileName | ImageInfoCameraModel | ImageInfoLensModel | ImageInfoComment;
         i.isoSpeed = 100;
         i.exposureProgram = 3;
         i.meteringMode = 5;
         i.flash = 1;
         i.whiteBalance = 0;
         i.lightSource = 20;
         i.focalLength = 50;
         i.subjectDistance = 25;
         i.profileName = Bstr(L"sRGB");
         i.cameraModel = Bstr(L"Cam");
         i.lensModel = Bstr(L"Lens");
         i.comment = Bstr(L"Note");
         Size(i, 6000, 4000, 3000, 2000, false);
     },
     L"ISO100",
     L"Mode: A, Meter: Matrix, Flash, Auto WB, D55\r\nFocal: 50mm, Distance: 25m, sRGB\r\n"
     L"24.0MP* (6,000x4,000) Cam, Lens, Note"},
    {"focal length opens the block, distance starts a new line",
     [](ImageInfo& i) {
         i.flags |= ImageInfoFocalLength | ImageInfoSubjectDistance | ImageInfoFlash | ImageInfoLightSource;
         i.focalLength = 35;
         i.subjectDistance = 3.54;
         i.flash = 0;
         i.lightSource = 255;  // no name: no item
     },
     L"", L"No Flash\r\nFocal: 35mm, Distance: 3.5m"},
    {"a profile without exposure values is named as one",
     [](ImageInfo& i) {
         i.flags |= ImageInfoProfileName;
         i.profileName = Bstr(L"Adobe RGB");
     },
     L"", L"Color Profile: Adobe RGB"},
    {"size alone opens the block and the camera goes on a new line",
     [](ImageInfo& i) {
         i.flags |= ImageInfoCameraModel;
         i.cameraModel = Bstr(L"Cam");
         Size(i, 6000, 4000, 4000, 6000, true);  // a quarter turn at full size: no star
     },
     L"", L"24.0MP (6,000x4,000)\r\nCam"},
    {"a picture without capture data shows its size",
     [](ImageInfo& i) { Size(i, 300, 200, 300, 200, false); }, L"", L"60.0KP (300x200)"},
    {"unknown program and metering give no items",
     [](ImageInfo& i) {
         i.flags |= ImageInfoExposureProgram | ImageInfoMeteringMode | ImageInfoWhiteBalance;
         // None of these three values has a name, so the block stays empty and the heading falls
         // back to the library's title.
         i.exposureProgram = 9;
         i.meteringMode = 255;
         i.whiteBalance = 2;
     },
     L"", L""},
};

class ShootingDataTexts : public testing::TestWithParam<TextCase> {};
}

TEST_P(ShootingDataTexts, HeadingAndBlock)
{
    const TextCase& c = GetParam();
    ImageInfo info;
    c.fill(info);
    NumberFormatRecord numbers;
    // US English formatting is what puts the comma into "6,000".
    numbers.locale = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);
    const ShootingDataText text = BuildShootingDataText(&info, numbers);
    // An empty expected heading means the string loaded for id 10091.
    EXPECT_EQ(c.heading.empty() ? LoadUiString(10091) : c.heading, text.heading);
    EXPECT_EQ(c.block, text.block);
}
INSTANTIATE_TEST_SUITE_P(Cases, ShootingDataTexts, testing::ValuesIn(kTextCases));

TEST(ShootingDataText, NoPictureShowsTheTitleAloneAtTheLowerOpacity)
{
    NumberFormatRecord numbers;
    // A null record gives the title alone and the lower fade floor, 0.57 against the 0.78 seen
    // with a picture below.
    const ShootingDataText text = BuildShootingDataText(nullptr, numbers);
    EXPECT_EQ(LoadUiString(10091), text.heading);
    EXPECT_EQ(L"", text.block);
    EXPECT_FLOAT_EQ(0.57f, text.minOpacity);
}

TEST(ShootingDataText, LightSourceNames)
{
    // Code 0 and unnamed codes such as 16 and 255 give an empty string.
    EXPECT_STREQ(L"", GetLightSourceName(0));
    EXPECT_STREQ(L"D55", GetLightSourceName(20));
    EXPECT_STREQ(L"ISO Tungsten", GetLightSourceName(24));
    EXPECT_STREQ(L"", GetLightSourceName(16));
    EXPECT_STREQ(L"", GetLightSourceName(255));
}

// The record's names are read only as far as they can be: a name on a page taken back is left out,
// and one that runs to the end of its memory without an end is shown up to the 260 characters probed.
TEST(ShootingDataText, NamesThatCannotBeReadAreLeftOutAndLongOnesAreReadNoFurtherThanProbed)
{
    constexpr size_t kPage = 4096;
    // The second page is made unreadable, so any read past the end of the first page faults
    // instead of finding stray bytes.
    auto* pages = static_cast<BYTE*>(VirtualAlloc(nullptr, 2 * kPage, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_TRUE(pages);
    DWORD previous = 0;
    ASSERT_TRUE(VirtualProtect(pages + kPage, kPage, PAGE_NOACCESS, &previous));
    auto* endOfReadable = reinterpret_cast<wchar_t*>(pages + kPage);
    // The 260 characters end exactly at the page boundary, so a reader looking for a terminator
    // would fault. The expected block shows all 260 and then stops.
    wchar_t* const longComment = endOfReadable - 260;  // no terminator before the no-access page
    std::fill(longComment, endOfReadable, L'c');
    ImageInfo info;
    info.flags =
        ImageInfoIsoSpeed | ImageInfoProfileName | ImageInfoCameraModel | ImageInfoLensModel | ImageInfoComment;
    info.isoSpeed = 200;
    // Both of these names point into the no-access page, and both are expected to be left out.
    info.profileName = Bstr::Attach(endOfReadable);
    info.cameraModel = Bstr::Attach(endOfReadable + 8);
    info.lensModel = Bstr(L"50mm");
    info.comment = Bstr::Attach(longComment);
    NumberFormatRecord numbers;
    const ShootingDataText text = BuildShootingDataText(&info, numbers);
    // The attached pointers are taken back out of the record before VirtualFree releases the
    // memory they point into.
    info.profileName.Detach();
    info.cameraModel.Detach();
    info.comment.Detach();
    VirtualFree(pages, 0, MEM_RELEASE);
    EXPECT_EQ(L"ISO200", text.heading);
    EXPECT_EQ(L"50mm\r\n" + std::wstring(260, L'c'), text.block);
}

// The camera's clock is local time already: whatever the zone of the machine, 10:29:31 stays 10:29:31.
TEST(ShootingDataText, TheCaptureDateIsShownAsTheCameraRecordedIt)
{
    // The fields run year, month, weekday, day, hour, minute, second and millisecond.
    SYSTEMTIME taken{2024, 6, 0, 15, 10, 29, 31, 0};
    FILETIME stored{};
    ASSERT_TRUE(SystemTimeToFileTime(&taken, &stored));
    const std::wstring text = CaptureDateText(stored);
    EXPECT_NE(std::wstring::npos, text.find(L"10:29:31")) << testing::PrintToString(text);
    EXPECT_NE(std::wstring::npos, text.find(L"15")) << testing::PrintToString(text);
}

TEST_F(PanelWindowTest, TheShootingDataPanelDrawsItsHeadingAndBlock)
{
    Command(ID_SHOW_SHOOTING_DATA);
    CShootingDataWindow& panel = View().ShootingData();
    ImageInfo info;
    info.flags = ImageInfoIsoSpeed | ImageInfoFocalLength;
    info.isoSpeed = 200;
    info.focalLength = 50;
    info.sourceWidth = info.width = 300;
    info.sourceHeight = info.height = 200;
    panel.SetImageInfo(&info);
    // The rectangles test the heading band and the block band separately.
    const PanelPixels pixels = PrintClient(panel.m_hWnd);
    ASSERT_EQ(365, pixels.width);
    ASSERT_EQ(73, pixels.height);
    EXPECT_GT(pixels.InkIn(RECT{5, 2, 120, 26}, 60), 30);   // the bold heading
    EXPECT_GT(pixels.InkIn(RECT{5, 30, 200, 70}, 90), 30);  // the block's lines
    EXPECT_FLOAT_EQ(0.78f, panel.Fade().minOpacity);

    // Clearing the record empties the panel and drops its fade floor back to the value for no
    // picture.
    View().ClearPanelsImageInfo();
    EXPECT_EQ(nullptr, panel.Information());
    EXPECT_FLOAT_EQ(0.57f, panel.Fade().minOpacity);
}
