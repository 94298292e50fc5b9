#pragma once
// The viewer's persistent options. Each registry value of the settings key has one process-wide
// variable named exactly like the value; its static initial value is the default. Every thread
// reads them without a lock; only the user-interface thread writes them (each is one aligned
// 32-bit value).
#include <windows.h>
#include <string>
#include <string_view>
#include "Framework/Bstr.h"
#include "Framework/CriticalSection.h"
#include "Framework/FreedQuarantine.h"
#include "Framework/RegKey.h"
#include <atomic>
#include <functional>
#include <optional>

namespace AppSettings {

// Below HKEY_CURRENT_USER; every reader and writer of the settings uses this one path.
inline const wchar_t* const KeyPath = L"SOFTWARE\\Brenholt\\Lumenfold";

// Read once by the start-up, then handed to their users.
inline DWORD DisableHWA = 1;
inline DWORD DisableSMP = 0;
inline DWORD EnableICC = 0;
inline DWORD MultiSampling = 0;

inline DWORD RightClickMagnifier = 300;
inline DWORD SmartMouseAcceleration = 100;
inline DWORD AutoModeInterval = 1000;
inline DWORD EnableInvertedZoomScrolling = 0;
inline DWORD HideZoomMouseCursor = 1;
inline DWORD SubFoldersBrowsing = 1;
inline DWORD EnableRating = 0;
inline DWORD EnableLabelling = 0;
inline DWORD EnableUrgency = 0;
inline DWORD LabellingConvention = 0;
inline DWORD CreateSidecarFiles = 0;
inline DWORD AlwaysCreateSidecarFiles = 0;
inline DWORD EmbedMetadata = 0;
inline DWORD PrefixFileNamesWithRating = 0;
inline DWORD EnableFilePrefixes = 0;
inline DWORD EnableFileOwerwrite = 0;
inline DWORD EnableExifAutoRotate = 1;
inline DWORD EnableFileDeletion = 0;
inline DWORD EnableMoveToRecycleBin = 1;
inline DWORD EnableExitFromEscapeKey = 1;
inline DWORD EnableFileNameInCaption = 1;
inline DWORD EnableHistogramDataCompression = 0;
inline DWORD EnablePerChannelHistogramNormalization = 0;
inline DWORD EnableCopiedStampOverlay = 1;
inline DWORD PreserveSourceFolderHierarchy = 0;
inline DWORD ReuseLastPictureFolder = 0;
inline DWORD ReuseLastKeepCopyFolder = 0;
inline DWORD WrapImageList = 1;
inline DWORD EnableMessageBeep = 1;
inline DWORD AutoHideTaskbar = 0;
inline DWORD AutoHideMouseCursor = 1;
inline DWORD SortByDateTime = 0;
inline DWORD ShowHistogram = 1;
inline DWORD ShowShootingData = 1;
inline DWORD ShowBookmarkList = 0;
inline DWORD ShowExternalEditors = 1;
inline DWORD ShowIptcEditor = 0;
inline DWORD DownscaleLargeImages = 112;
inline DWORD EnableMultiFrameSupport = 0;
inline DWORD SaveBookmarksAcrossSessions = 1;
inline DWORD MemoryUsageGuideNumber = 32;
inline DWORD WarnOnInvalidProfile = 0;
// Start-up only: whether "CustomTargetColorProfile" is read at all.
inline DWORD OverrideTargetProfile = 0;
inline DWORD EnableRatingAutoAdvance = 0;
inline DWORD EnableAbortableImageLoading = 0;
inline DWORD SmoothPixelsInZoomModes = 0;
inline DWORD StretchSmallImages = 0;
inline DWORD CheckeredBackround = 1;
// "UpdateLastWriteTimeWhenRating" has no variable: the metadata writer reads it from the key at
// every write. It is only written here, on a first run.

// A text setting that one thread replaces while others read it: it is only ever copied or replaced
// whole, under its own lock, which guards nothing else. Checked builds keep every replaced text in
// quarantine (Framework/FreedQuarantine.h): a read that raced its replacement faults at once, naming
// the setting.
class SharedText {
public:
    // name: the setting's, for a failed check.
    SharedText(LockRank rank, const wchar_t* name) : m_lock(rank), m_name(name) {}
    SharedText(const SharedText&) = delete;
    SharedText& operator=(const SharedText&) = delete;

    // A copy; null when the text is empty.
    Bstr Get() const;
    bool Empty() const;
    void Set(std::wstring_view text);
    void Set(const Bstr& text) { Set(text.View()); }

#ifdef LUMENFOLD_CHECKS
    // Tests of a copy that a replacement races: called by every copy, holding the lock, between
    // taking the text's address and reading the text.
    void WhileCopyingForTest(std::function<void()> hook);
    const CriticalSection& LockForTest() const noexcept { return m_lock; }
#endif

private:
#ifdef LUMENFOLD_CHECKS
    template <class Char>
    struct QuarantinedAllocator {
        using value_type = Char;
        QuarantinedAllocator() noexcept = default;
        template <class Other>
        QuarantinedAllocator(const QuarantinedAllocator<Other>&) noexcept
        {
        }
        Char* allocate(size_t count) { return static_cast<Char*>(FreedQuarantine::Allocate(count * sizeof(Char))); }
        void deallocate(Char* text, size_t count) noexcept { FreedQuarantine::Free(text, count * sizeof(Char)); }
        bool operator==(const QuarantinedAllocator&) const noexcept = default;
    };
    using Text = std::basic_string<wchar_t, std::char_traits<wchar_t>, QuarantinedAllocator<wchar_t>>;
#else
    using Text = std::wstring;
#endif
    mutable CriticalSection m_lock;
    const wchar_t* m_name;
    Text m_text;
#ifdef LUMENFOLD_CHECKS
    std::function<void()> m_whileCopying;
#endif
};

// "<Automatic>" (the display's profile), the full path of an ICC profile file, or empty. The options
// dialog replaces it while the decode workers copy it.
inline SharedText CustomTargetColorProfile{LockRank::TargetProfile, L"CustomTargetColorProfile"};
// Set when the colour-profile switch of the command line chose the target profile for this run.
inline bool CommandLineColorProfile = false;
// The target profile when none is chosen.
inline const Bstr DefaultTargetProfileName{L"sRGB IEC61966-2.1"};
// Empty on a first run until the next start; "Bookmarks.lmf" unless the key names another file.
inline Bstr ExternalBookmarkFileName;
// Full path of the last picture shown, kept for the start path and the image engine.
inline Bstr LastImageViewed;
// The description of a newer release. The start-up's update check writes it on the start-up thread
// while the user's check and the frame's notice may write or read it on the frame's thread.
inline SharedText NewVersionDescription{LockRank::NewVersionText, L"NewVersionDescription"};
// A newer release found by an update check: the description is set first and then the flag is
// raised; the frame reads the description only after it sees the flag.
inline std::atomic<bool> NewVersionAvailable{false};

inline constexpr wchar_t AutomaticProfile[] = L"<Automatic>";
inline constexpr wchar_t DefaultBookmarkFileName[] = L"Bookmarks.lmf";

// A stored number as the options are read: the value's raw bytes when it fits in 4 bytes, whatever
// its type; nothing when it is missing or longer.
std::optional<DWORD> QueryStoredDword(const RegKey& key, const wchar_t* name) noexcept;

// True when the key holds at least 10 values: anything less is a first run.
bool SettingsPresenceTest(HKEY key) noexcept;

// Loads every option from the key with its clamp and the rule that switches the rating kinds off
// when no writing method is on.
void LoadSettings(const RegKey& key);

// Writes the first-run defaults (in load order) into the key; write failures are ignored.
void WriteFirstRunSettings(RegKey& key) noexcept;

// The start-up step: opens the settings key and loads it, or (missing, or fewer than 10 values)
// creates it and writes the first-run defaults. Returns the key, open with read rights at least,
// for the rest of the start-up; an empty holder when it could not even be created.
RegKey OpenOrCreateSettings();

// The full path of a file of the system colour directory, or empty when the name is empty or does
// not name an existing file there (a folder does not count).
std::wstring FindColorProfileFile(std::wstring_view name);

}  // namespace AppSettings
