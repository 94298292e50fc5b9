/*
 * Loads the viewer's options from the registry key into the process-wide variables or, on a first
 * run, writes their defaults there. The kOptions table drives both paths in one order.
 * LoadSettings walks it and sets a LastActivityCode stage before each tagged row. LoadOption reads
 * each number raw and clamps it by its Rule, and it hands the two string values to their own
 * loaders. WriteFirstRunSettings walks the same table writing static defaults, and
 * OpenOrCreateSettings chooses between the two paths. SharedText keeps a string that one thread
 * replaces while others copy it, under a lock of its own.
 */
#include "Viewer/core/AppSettings.h"
#include <shlwapi.h>
#include "Viewer/core/LastActivity.h"
#include "Framework/UniqueModule.h"

namespace AppSettings {

Bstr SharedText::Get() const
{
    // The copy is made under the lock, so a concurrent Set cannot swap the buffer away between
    // taking the view and copying it.
    CriticalSectionScope scope(m_lock);
    const std::wstring_view text(m_text.data(), m_text.size());
#ifdef LUMENFOLD_CHECKS
    if (m_whileCopying) m_whileCopying();
#endif
    // An empty text yields a default Bstr instead of a copy of zero characters.
    return text.empty() ? Bstr() : Bstr(text);
}

bool SharedText::Empty() const
{
    CriticalSectionScope scope(m_lock);
    return m_text.empty();
}

void SharedText::Set(std::wstring_view text)
{
    // The new text is allocated before the lock is taken, so the lock covers only the swap; the
    // old buffer ends up in replaced and is freed when it leaves scope, also outside the lock.
    Text replaced(text.begin(), text.end());
    {
        CriticalSectionScope scope(m_lock);
        std::swap(m_text, replaced);
    }
#ifdef LUMENFOLD_CHECKS
    // Labels the old buffer with the setting's name before its destruction hands it to the
    // quarantine, so a read that raced this swap is reported against this setting.
    FreedQuarantine::Name(replaced.data(), std::wstring(L"the text of the setting ") + m_name);
#endif
}

#ifdef LUMENFOLD_CHECKS
void SharedText::WhileCopyingForTest(std::function<void()> hook)
{
    CriticalSectionScope scope(m_lock);
    // The swap hands the previous hook to the parameter, which destroys it on return instead of
    // inside the scope.
    std::swap(m_whileCopying, hook);
}
#endif

namespace {

// How a stored DWORD becomes the option's value. Limits compare unsigned.
enum class Rule {
    Flag,           // any non-zero value is 1
    AsStored,
    AtMost,         // above the limit becomes the limit
    ZeroAbove,      // above the limit becomes 0
    AtLeast,        // below the limit becomes the limit
    AllOnesIsZero,  // 0xFFFFFFFF becomes 0
    NotLoaded,      // written on a first run, read elsewhere
    ProfileName,    // the REG_SZ "CustomTargetColorProfile"
    BookmarkFileName,  // the REG_SZ "ExternalBookmarkFileName"
};

// One table row: the registry value's name, where its value lives, how it is clamped, whether a
// first run writes it, and the LastActivityCode stage set before it loads.
struct Option {
    const wchar_t* name;
    DWORD* variable;      // null for the values without one
    DWORD defaultValue;   // the variable's static initial value
    Rule rule;
    // Used only by the AtMost, ZeroAbove and AtLeast rules.
    DWORD limit;
    // False keeps the row out of WriteFirstRunSettings; loading ignores it.
    bool firstRun;
    double activity;      // stored before the option is loaded; 0 for none
};

// The value name is the variable's name, so the two can never drift apart.
#define LUMENFOLD_OPTION(name, rule, limit, firstRun, activity) \
    Option{L## #name, &name, name, rule, limit, firstRun, activity}
// LoadOption never dereferences the null pointer of these rows: all their rules return before the
// number path. Their first-run default is 0.
#define LUMENFOLD_VALUE(name, rule, firstRun, activity) \
    Option{L## #name, nullptr, 0, rule, 0, firstRun, activity}

// Load order, which is also the first-run write order.
const Option kOptions[] = {
    LUMENFOLD_OPTION(DisableHWA, Rule::Flag, 0, true, 42),
    LUMENFOLD_OPTION(DisableSMP, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(EnableICC, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(MultiSampling, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(RightClickMagnifier, Rule::AsStored, 0, true, 0),
    LUMENFOLD_OPTION(SmartMouseAcceleration, Rule::AtMost, 300, true, 0),
    LUMENFOLD_OPTION(AutoModeInterval, Rule::AtLeast, 10, true, 0),
    LUMENFOLD_OPTION(EnableInvertedZoomScrolling, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(HideZoomMouseCursor, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(SubFoldersBrowsing, Rule::AsStored, 0, true, 0),
    LUMENFOLD_OPTION(EnableRating, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(EnableLabelling, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(EnableUrgency, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(LabellingConvention, Rule::ZeroAbove, 2, true, 0),
    LUMENFOLD_OPTION(CreateSidecarFiles, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(AlwaysCreateSidecarFiles, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(EmbedMetadata, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(PrefixFileNamesWithRating, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(EnableFilePrefixes, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(EnableFileOwerwrite, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(EnableExifAutoRotate, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(EnableFileDeletion, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(EnableMoveToRecycleBin, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(EnableExitFromEscapeKey, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(EnableFileNameInCaption, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(EnableHistogramDataCompression, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(EnablePerChannelHistogramNormalization, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(EnableCopiedStampOverlay, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(PreserveSourceFolderHierarchy, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(ReuseLastPictureFolder, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(ReuseLastKeepCopyFolder, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(WrapImageList, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(EnableMessageBeep, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(AutoHideTaskbar, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(AutoHideMouseCursor, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(SortByDateTime, Rule::ZeroAbove, 4, true, 43),
    LUMENFOLD_OPTION(ShowHistogram, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(ShowShootingData, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(ShowBookmarkList, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(ShowExternalEditors, Rule::Flag, 0, false, 0),
    LUMENFOLD_OPTION(ShowIptcEditor, Rule::Flag, 0, false, 0),
    LUMENFOLD_OPTION(DownscaleLargeImages, Rule::AllOnesIsZero, 0, true, 0),
    LUMENFOLD_OPTION(EnableMultiFrameSupport, Rule::Flag, 0, true, 44),
    LUMENFOLD_OPTION(SaveBookmarksAcrossSessions, Rule::Flag, 0, true, 45),
    LUMENFOLD_OPTION(MemoryUsageGuideNumber, Rule::AtMost, 96, true, 46),
    LUMENFOLD_OPTION(WarnOnInvalidProfile, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(OverrideTargetProfile, Rule::Flag, 0, true, 47),
    LUMENFOLD_VALUE(CustomTargetColorProfile, Rule::ProfileName, true, 0),
    LUMENFOLD_OPTION(EnableRatingAutoAdvance, Rule::Flag, 0, true, 48),
    LUMENFOLD_VALUE(UpdateLastWriteTimeWhenRating, Rule::NotLoaded, true, 0),
    LUMENFOLD_VALUE(ExternalBookmarkFileName, Rule::BookmarkFileName, false, 48.1),
    LUMENFOLD_OPTION(EnableAbortableImageLoading, Rule::Flag, 0, true, 48.2),
    LUMENFOLD_OPTION(SmoothPixelsInZoomModes, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(StretchSmallImages, Rule::Flag, 0, true, 0),
    LUMENFOLD_OPTION(CheckeredBackround, Rule::Flag, 0, true, 0),
};

#undef LUMENFOLD_OPTION
#undef LUMENFOLD_VALUE

constexpr size_t kMaxStringChars = 259;  // the 260-character buffers of the string values

// The current value when the stored one is missing or longer than 4 bytes.
void ReadDword(const RegKey& key, const wchar_t* name, DWORD& variable) noexcept
{
    // A missing or over-long value leaves the variable as it was, which before any load is its
    // static default.
    if (const std::optional<DWORD> value = QueryStoredDword(key, name)) variable = *value;
}

// Maps a stored value by rule, comparing unsigned. AtMost with limit 300 turns 500 into 300;
// ZeroAbove with limit 2 turns 3 into 0; AtLeast with limit 10 turns 5 into 10; a Flag of 7
// becomes 1. AsStored and the string rules pass the value through.
DWORD Apply(Rule rule, DWORD value, DWORD limit) noexcept
{
    switch (rule) {
    case Rule::Flag: return value != 0 ? 1 : 0;
    case Rule::AtMost: return value > limit ? limit : value;
    case Rule::ZeroAbove: return value > limit ? 0 : value;
    case Rule::AtLeast: return value < limit ? limit : value;
    case Rule::AllOnesIsZero: return value == 0xFFFFFFFF ? 0 : value;
    default: return value;
    }
}

// Rating, labels and urgency need somewhere to write to; without a writing method they are off
// for this run (the stored values stay as they are).
void ApplyWritingMethodRule() noexcept
{
    // Runs only once PrefixFileNamesWithRating has loaded; the table loads the other two methods
    // and the three rating switches before it, so every value tested and cleared here is already
    // final for this load.
    if (CreateSidecarFiles == 0 && EmbedMetadata == 0 && PrefixFileNamesWithRating == 0) {
        EnableRating = 0;
        EnableLabelling = 0;
        EnableUrgency = 0;
    }
}

void LoadTargetProfile(const RegKey& key)
{
    // Cleared first so that each return below leaves a resolved value or empty, never the previous
    // one.
    CustomTargetColorProfile.Set(L"");
    // Relies on OverrideTargetProfile, which the table loads just before this value.
    if (OverrideTargetProfile != 1) return;
    // Read capped at kMaxStringChars; a missing value reads as empty and leaves the setting empty.
    std::wstring name = key.QueryString(L"CustomTargetColorProfile", kMaxStringChars).value_or(L"");
    if (name.empty()) return;
    // The automatic marker matches in any letter case and is stored in its own spelling.
    if (CompareStringOrdinal(name.c_str(), -1, AutomaticProfile, -1, TRUE) == CSTR_EQUAL) {
        CustomTargetColorProfile.Set(AutomaticProfile);
        return;
    }
    // Any other name is looked up in the system colour directory; one that does not resolve to an
    // existing file leaves the text empty.
    CustomTargetColorProfile.Set(FindColorProfileFile(name));
}

// One name inside the opened folder, read whole. A path, a drive, a stream or ".." would have every
// folder keep its marks in one file, each folder's save erasing the others' lines; a name longer
// than the read takes would be another name once cut.
bool IsBookmarkFileName(const std::wstring& name) noexcept
{
    // Examples: Marks.lmf passes; an empty name, .., ..., a\b, c:x and any name of 260 characters
    // or more fail.
    if (name.empty() || name.size() > kMaxStringChars) return false;
    if (name.find_first_of(L"\\/:") != std::wstring::npos) return false;
    return name.find_first_not_of(L'.') != std::wstring::npos;
}

void LoadBookmarkFileName(const RegKey& key)
{
    // A missing value reads as empty and so counts as invalid.
    const std::wstring name = key.QueryString(L"ExternalBookmarkFileName").value_or(L"");
    // An invalid name keeps whatever name is already set and falls back to the default only when
    // none is set yet.
    if (IsBookmarkFileName(name))
        ExternalBookmarkFileName = name;
    else if (ExternalBookmarkFileName.Empty())
        ExternalBookmarkFileName = DefaultBookmarkFileName;
}

void LoadOption(const RegKey& key, const Option& option)
{
    // The string rules have their own loaders and NotLoaded is skipped, so only rows with a
    // variable reach the number path.
    switch (option.rule) {
    case Rule::NotLoaded: return;
    case Rule::ProfileName: LoadTargetProfile(key); return;
    case Rule::BookmarkFileName: LoadBookmarkFileName(key); return;
    default:
        // Reads, then clamps in place, so when the key lacks the value the current value is
        // clamped instead.
        ReadDword(key, option.name, *option.variable);
        *option.variable = Apply(option.rule, *option.variable, option.limit);
        // The address comparison picks the one row after which the writing-method rule may run.
        if (option.variable == &PrefixFileNamesWithRating) ApplyWritingMethodRule();
        return;
    }
}

// The colour system is loaded only when a profile name has to be resolved.
bool GetColorDirectory(wchar_t (&path)[MAX_PATH]) noexcept
{
    using GetColorDirectoryFunction = BOOL(WINAPI*)(PCWSTR machine, PWSTR buffer, PDWORD size);
    UniqueModule mscms(LoadLibraryW(L"mscms.dll"));
    if (!mscms) return false;
    auto getColorDirectory = reinterpret_cast<GetColorDirectoryFunction>(
        reinterpret_cast<void*>(GetProcAddress(mscms.get(), "GetColorDirectoryW")));
    // The call takes the buffer size in bytes, hence sizeof rather than MAX_PATH.
    DWORD size = sizeof(path);
    // A missing export counts as failure just like a failed call.
    return getColorDirectory && getColorDirectory(nullptr, path, &size);
}

}  // namespace

std::optional<DWORD> QueryStoredDword(const RegKey& key, const wchar_t* name) noexcept
{
    // Zeroed first, since a stored value shorter than four bytes fills only the low bytes; a
    // longer one makes the call fail and gives nullopt. The type is not asked for, so a short
    // string value also reads as a number.
    DWORD value = 0, size = sizeof(value);
    if (RegQueryValueExW(key.Get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

bool SettingsPresenceTest(HKEY key) noexcept
{
    // Checks indices 0 to 9; the first index with no value means fewer than ten. Any other result
    // of the enumeration, including an error such as a name too long for the buffer, counts that
    // index as present.
    for (DWORD index = 0; index < 10; ++index) {
        wchar_t name[260];
        DWORD length = 260;
        if (RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_NO_MORE_ITEMS)
            return false;
    }
    return true;
}

void LoadSettings(const RegKey& key)
{
    for (const Option& option : kOptions) {
        // A stage code stays set until the next row that has one, so a crash while loading shows
        // the last tagged row at or before the failing one.
        if (option.activity != 0) LastActivityCode = option.activity;
        LoadOption(key, option);
    }
    // Marks the end of loading.
    LastActivityCode = 49;
}

void WriteFirstRunSettings(RegKey& key) noexcept
{
    for (const Option& option : kOptions) {
        if (!option.firstRun) continue;
        // The profile row is written as an empty string; every other first-run row, including the
        // NotLoaded value, as its number default.
        if (option.rule == Rule::ProfileName)
            key.SetString(option.name, L"");
        else
            key.SetDword(option.name, option.defaultValue);
    }
}

RegKey OpenOrCreateSettings()
{
    RegKey key;
    // Loads only when the key opens and already holds at least ten values; otherwise a first run
    // follows, leaving the variables at their static defaults.
    if (key.Open(HKEY_CURRENT_USER, KeyPath, KEY_READ) == ERROR_SUCCESS && SettingsPresenceTest(key.Get())) {
        LoadSettings(key);
        return key;
    }
    // Marks the first-run path.
    LastActivityCode = 50;
    // The read-only handle is closed so that the key can be reached again through Create with
    // write rights.
    key.Close();
    key.Create(HKEY_CURRENT_USER, KeyPath, KEY_READ | KEY_WRITE);
    // Defaults are written only when the create succeeded; otherwise the empty holder is returned.
    if (key) WriteFirstRunSettings(key);
    return key;
}

std::wstring FindColorProfileFile(std::wstring_view name)
{
    // A name of MAX_PATH characters or more cannot fit after the directory and is refused before
    // any buffer work.
    if (name.empty() || name.size() >= MAX_PATH) return {};
    wchar_t path[MAX_PATH]{};
    if (!GetColorDirectory(path)) return {};
    // PathAppendW fails when the joined path would not fit in MAX_PATH.
    if (!PathAppendW(path, std::wstring(name).c_str())) return {};
    DWORD attributes = GetFileAttributesW(path);
    // A missing file and a folder by that name both give empty.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    return path;
}

}  // namespace AppSettings
