/*
 * Builds the shooting-data panel's heading and block from a picture record, checking each item's
 * presence flag before formatting it. Heading joins exposure time, f-number, ISO and bias with
 * commas. BuildShootingDataText then feeds BlockBuilder three groups: mode, metering, flash, white
 * balance and light source on the first line; focal length, distance, date and profile on the
 * next; and size, camera, lens and comment on the last. Names are copied only after they are
 * probed as readable. Both texts are cut to fixed lengths, and a string of the language library
 * replaces an empty heading.
 */
#include "Viewer/ui/panels/ShootingDataText.h"
#include "Framework/MemoryProbe.h"
#include "Viewer/core/LanguageLibrary.h"
#include <cmath>
#include <cwchar>
#include <optional>

namespace {
// A string of the language library, loaded when no exposure value makes a heading.
constexpr UINT kNoExposureString = 10091;
// Longest heading and longest block kept, in characters; longer texts are cut here without an
// ellipsis.
constexpr size_t kHeadingLength = 63;
constexpr size_t kBlockLength = 383;
constexpr wchar_t kLineBreak[] = L"\r\n";
// Any presence flag except ImageInfoRatingWords counts as data to show, so a record with only that
// flag, or none, skips the capture data.
constexpr uint32_t kShownFlags = ~static_cast<uint32_t>(ImageInfoRatingWords);
constexpr size_t kNameLength = 260;

// printf into a buffer of the given size, cut there as the panel always did.
template <size_t Size, typename... Args>
std::wstring Format(const wchar_t* format, Args... args)
{
    // The zeroed buffer and the count of Size - 1 keep the last character a terminator, since
    // _snwprintf writes none when it cuts the text; with Size 16 at most 15 characters survive.
    wchar_t text[Size]{};
    _snwprintf(text, Size - 1, format, args...);
    return text;
}

bool IsWhole(double value)
{
    // True for 2.0 and false for 5.6, which chooses between a format with no decimal and one with
    // a single decimal.
    return std::floor(value) == value;
}

const wchar_t* ProgramName(unsigned program)
{
    // The index is the record's program code; 0 and anything past 8 have no name, and 5 to 8 all
    // show as P*.
    static const wchar_t* const kNames[] = {nullptr, L"M", L"P", L"A", L"S", L"P*", L"P*", L"P*", L"P*"};
    return program < std::size(kNames) ? kNames[program] : nullptr;
}

const wchar_t* MeteringName(unsigned mode)
{
    // Code 0 and codes above 6 give null, and the caller then leaves the item out.
    static const wchar_t* const kNames[] = {nullptr, L"Average", L"Center", L"Spot", L"MultiSpot", L"Matrix", L"Partial"};
    return mode < std::size(kNames) ? kNames[mode] : nullptr;
}

// A name of the record when its flag is set and its text can be read: at most its first 260
// characters, the part that was probed.
std::optional<std::wstring> ShownName(const ImageInfo& info, uint32_t flag, const Bstr& name)
{
    // The flag is checked first, so a name whose flag is unset is never probed; the probe covers
    // kNameLength characters, which is why the copy also stops there.
    if (!(info.flags & flag) || !IsReadableText(name.Get(), kNameLength)) return std::nullopt;
    return std::wstring(name.Get(), wcsnlen(name.Get(), kNameLength));
}

void AppendHeading(std::wstring& heading, const std::wstring& item)
{
    if (!heading.empty()) heading += L", ";
    heading += item;
}

// The block grows item by item; the separator is used only when something is there already.
class BlockBuilder {
public:
    explicit BlockBuilder(std::wstring& block) : m_block(block) {}
    bool Empty() const { return m_block.empty(); }
    // Appends the item; true when it went after a separator.
    bool Add(const std::wstring& item, const wchar_t* separator)
    {
        // Tested before appending, so the first item of an empty block gets no separator and Add
        // reports false.
        const bool separated = !m_block.empty();
        if (separated) m_block += separator;
        m_block += item;
        return separated;
    }

private:
    std::wstring& m_block;
};

std::wstring ExposureTime(const ImageInfo& info)
{
    const double t = info.exposureTime;
    // Times of a second or more print as seconds: 2.0 gives "2s" and 1.5 gives "1.5s".
    if (t >= 1.0) return IsWhole(t) ? Format<16>(L"%.0fs", t) : Format<16>(L"%.1fs", t);
    const int numerator = info.exposureNumerator;
    // Shorter times need the stored fraction; a numerator of zero or less yields an empty text,
    // which Heading skips.
    if (numerator <= 0) return {};
    // Both terms are divided by the numerator in integer division: 10 and 2500 give "1/250s", and
    // 3 and 1000 give "1/333s".
    return Format<16>(L"%d/%ds", numerator / numerator, info.exposureDenominator / numerator);
}

std::wstring Heading(const ImageInfo& info)
{
    std::wstring heading;
    // Items go in a fixed order, each only with its flag, for example "1/250s, f/5.6, ISO200,
    // +0.3Ev".
    if (info.flags & ImageInfoExposureTime) {
        const std::wstring time = ExposureTime(info);
        if (!time.empty()) AppendHeading(heading, time);
    }
    if (info.flags & ImageInfoFNumber)
        AppendHeading(heading, IsWhole(info.fNumber) ? Format<16>(L"f/%.0f", info.fNumber)
                                                     : Format<16>(L"f/%.1f", info.fNumber));
    if (info.flags & ImageInfoIsoSpeed) AppendHeading(heading, Format<16>(L"ISO%d", info.isoSpeed));
    // %+ always prints a sign, so a zero bias shows as "+0Ev".
    if (info.flags & ImageInfoExposureBias)
        AppendHeading(heading, IsWhole(info.exposureBias) ? Format<16>(L"%+.0fEv", info.exposureBias)
                                                          : Format<16>(L"%+.1fEv", info.exposureBias));
    return heading;
}
}

const wchar_t* GetLightSourceName(unsigned code) noexcept
{
    // Codes without a name, including 0, 5 to 8 and 16, return an empty string rather than null,
    // so callers can test its first character.
    switch (code) {
    case 1: return L"Daylight";
    case 2: return L"Fluo";
    case 3: return L"Tungsten";
    case 4: return L"Flash";
    case 9: return L"Sunny";
    case 10: return L"Cloudy";
    case 11: return L"Shade";
    case 12: return L"Day Fluo";
    case 13: return L"Day Cool";
    case 14: return L"Cool White";
    case 15: return L"White Fluo";
    case 17: return L"Std A";
    case 18: return L"Std B";
    case 19: return L"Std C";
    case 20: return L"D55";
    case 21: return L"D65";
    case 22: return L"D75";
    case 23: return L"D50";
    case 24: return L"ISO Tungsten";
    default: return L"";
    }
}

std::wstring CaptureDateText(const FILETIME& taken)
{
    SYSTEMTIME time{};
    // A time that cannot be converted, or a failure of either format call, gives an empty text
    // rather than half a date.
    if (!FileTimeToSystemTime(&taken, &time)) return {};
    wchar_t date[64]{};
    wchar_t clock[64]{};
    if (!GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, date, static_cast<int>(std::size(date))))
        return {};
    if (!GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &time, nullptr, clock, static_cast<int>(std::size(clock)))) return {};
    // The date and time are joined by one space and cut to 63 characters.
    return (std::wstring(date) + L" " + clock).substr(0, 63);
}

std::wstring PictureSizeText(const ImageInfo& info, NumberFormatRecord& numbers)
{
    // A rotated picture is shown with width and height swapped, so the source is compared
    // crosswise: a 6000x4000 source shown rotated as 4000x6000 gets no star.
    const bool resized = info.rotated ? info.sourceWidth != info.height || info.sourceHeight != info.width
                                      : info.sourceWidth != info.width || info.sourceHeight != info.height;
    const uint64_t width = info.sourceWidth;
    const uint64_t height = info.sourceHeight;
    wchar_t widthText[16]{};
    wchar_t heightText[16]{};
    // Digits are grouped through the shared number record, and the 16-character buffers hold the
    // grouped form.
    FormatNumber(numbers, &width, NumberKind::Unsigned64, widthText, static_cast<int>(std::size(widthText)));
    FormatNumber(numbers, &height, NumberKind::Unsigned64, heightText, static_cast<int>(std::size(heightText)));
    const double pixels = static_cast<double>(width) * static_cast<double>(height);
    // From 100,000 pixels up the count is given in megapixels, below that in kilopixels: 6000x4000
    // gives "24.0MP" and 300x200 gives "60.0KP".
    const bool mega = pixels >= 100000.0;
    return Format<48>(mega ? L"%.1fMP%ls (%lsx%ls)" : L"%.1fKP%ls (%lsx%ls)", pixels * (mega ? 0.000001 : 0.001),
                      resized ? L"*" : L"", widthText, heightText);
}

ShootingDataText BuildShootingDataText(const ImageInfo* info, NumberFormatRecord& numbers)
{
    ShootingDataText text{};
    std::wstring& block = text.block;
    BlockBuilder builder(block);
    bool sizeShown = false;
    // A null record, or one with no flag but the rating words, goes straight to the size fallback.
    if (info && (info->flags & kShownFlags)) {
        const uint32_t flags = info->flags;
        text.heading = Heading(*info);
        if ((flags & ImageInfoExposureProgram) && ProgramName(info->exposureProgram))
            builder.Add(Format<32>(L"Mode: %ls", ProgramName(info->exposureProgram)), L", ");
        if ((flags & ImageInfoMeteringMode) && MeteringName(info->meteringMode))
            builder.Add(Format<32>(L"Meter: %ls", MeteringName(info->meteringMode)), L", ");
        if (flags & ImageInfoFlash) builder.Add(Format<16>(L"%lsFlash", (info->flash & 1) ? L"" : L"No "), L", ");
        if ((flags & ImageInfoWhiteBalance) && info->whiteBalance <= 1)
            builder.Add(Format<32>(L"%ls WB", info->whiteBalance == 0 ? L"Auto" : L"Manual"), L", ");
        if ((flags & ImageInfoLightSource) && *GetLightSourceName(info->lightSource))
            builder.Add(Format<32>(L"%ls", GetLightSourceName(info->lightSource)), L", ");

        // The second line: focal length, distance, date and profile.
        bool lineOpen = false;
        // Add returns true only when the block already held text, so lineOpen becomes true once an
        // item of this line has gone after a separator; later items of the line then follow ", "
        // instead of starting a new line.
        if (flags & ImageInfoFocalLength)
            lineOpen |= builder.Add(Format<16>(L"Focal: %.0fmm", info->focalLength), kLineBreak);
        if (flags & ImageInfoSubjectDistance) {
            const double d = info->subjectDistance;
            lineOpen |= builder.Add(d >= 20.0 ? Format<32>(L"Distance: %.0fm", d) : Format<32>(L"Distance: %.1fm", d),
                                    lineOpen ? L", " : kLineBreak);
        }
        if (flags & ImageInfoDateTaken)
            lineOpen |= builder.Add(CaptureDateText(info->dateTaken), lineOpen ? L", " : kLineBreak);
        if (const auto profile = ShownName(*info, ImageInfoProfileName, info->profileName)) {
            // Without a heading the profile name carries a label; under a heading it stands alone.
            const std::wstring prefix = text.heading.empty() ? L"Color Profile: " : L"";
            builder.Add(prefix + *profile, lineOpen ? L", " : kLineBreak);
        }

        // The third line: size, camera, lens, comment.
        bool tailOpen = false;
        bool sizeLast = false;
        // Both sizes must be positive for the size to show; sizeShown keeps the fallback below
        // from adding it a second time.
        if (info->sourceWidth > 0 && info->sourceHeight > 0) {
            tailOpen = builder.Add(PictureSizeText(*info, numbers), kLineBreak);
            sizeLast = true;
            sizeShown = true;
        }
        // Directly after the size the next name follows a space, later names follow a comma, and
        // the first item of this line starts after a line break.
        const auto tailSeparator = [&] { return tailOpen ? (sizeLast ? L" " : L", ") : kLineBreak; };
        for (const Bstr* name : {&info->cameraModel, &info->lensModel}) {
            // The loop handles the camera, then the lens, and picks the flag that belongs to each
            // name.
            const uint32_t flag = name == &info->cameraModel ? ImageInfoCameraModel : ImageInfoLensModel;
            const auto shown = ShownName(*info, flag, *name);
            // Only a name that was shown and went after a separator moves the line past the size.
            if (shown && builder.Add(*shown, tailSeparator())) {
                sizeLast = false;
                tailOpen = true;
            }
        }
        if (const auto comment = ShownName(*info, ImageInfoComment, info->comment))
            builder.Add(*comment, tailSeparator());
    }
    // A picture without capture data still shows its size.
    if (text.heading.empty() && !sizeShown && info && info->sourceWidth > 0 && info->sourceHeight > 0)
        builder.Add(PictureSizeText(*info, numbers), L", ");
    // The limits apply after every item is in, so the items appended last are the ones cut short.
    if (text.heading.size() > kHeadingLength) text.heading.resize(kHeadingLength);
    if (block.size() > kBlockLength) block.resize(kBlockLength);
    // Lowest opacity is 0.57 when neither text has content and 0.78 whenever the heading or the
    // block has some; after this the heading always holds at least the fallback title.
    if (text.heading.empty()) {
        text.heading = LoadUiString(kNoExposureString).substr(0, kHeadingLength);
        text.minOpacity = block.empty() ? 0.57f : 0.78f;
    } else {
        text.minOpacity = 0.78f;
    }
    return text;
}
