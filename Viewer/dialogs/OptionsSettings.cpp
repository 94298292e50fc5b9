// The options dialog's settings: how the controls show them when the dialog opens, and how they are
// taken back and stored when it closes.
#include "Viewer/dialogs/OptionsDialog.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/LanguageLibrary.h"
#include <commctrl.h>
#include <shlwapi.h>

namespace {
using namespace OptionsChoices;
using PageKind = COptionsDialog::PageKind;

// Ties one check box to the setting it shows and stores. ShowSettings and ReadControls walk the
// table in opposite directions. The page is part of the key because the same box id, such as 1049
// or 1052, is used on more than one page.
struct BoxSetting {
    PageKind page;
    WORD box;
    DWORD* value;
};

// The settings shown by a plain check box: checked when the value is non-zero, stored as 0 or 1.
const BoxSetting kBoxSettings[] = {
    {COptionsDialog::Display, 1047, &AppSettings::EnableExifAutoRotate},
    {COptionsDialog::Display, 1049, &AppSettings::StretchSmallImages},
    {COptionsDialog::Display, 1048, &AppSettings::EnableAbortableImageLoading},
    {COptionsDialog::Mouse, 1132, &AppSettings::SmoothPixelsInZoomModes},
    {COptionsDialog::Mouse, 1053, &AppSettings::EnableInvertedZoomScrolling},
    {COptionsDialog::Mouse, 1115, &AppSettings::AutoHideMouseCursor},
    {COptionsDialog::Mouse, 1050, &AppSettings::HideZoomMouseCursor},
    {COptionsDialog::Rating, 1042, &AppSettings::EnableRating},
    {COptionsDialog::Rating, 1045, &AppSettings::EnableRatingAutoAdvance},
    {COptionsDialog::Rating, 1054, &AppSettings::EnableLabelling},
    {COptionsDialog::Rating, 1063, &AppSettings::EnableUrgency},
    {COptionsDialog::Rating, 1049, &AppSettings::CreateSidecarFiles},
    {COptionsDialog::Rating, 1051, &AppSettings::EmbedMetadata},
    {COptionsDialog::Rating, 1052, &AppSettings::PrefixFileNamesWithRating},
    {COptionsDialog::File, 1046, &AppSettings::EnableFilePrefixes},
    {COptionsDialog::File, 1064, &AppSettings::EnableFileOwerwrite},
    {COptionsDialog::File, 1067, &AppSettings::PreserveSourceFolderHierarchy},
    {COptionsDialog::File, 1052, &AppSettings::EnableFileDeletion},
    {COptionsDialog::File, 1055, &AppSettings::EnableMoveToRecycleBin},
    {COptionsDialog::File, 1038, &AppSettings::EnableCopiedStampOverlay},
    {COptionsDialog::File, 1061, &AppSettings::SubFoldersBrowsing},
    {COptionsDialog::General, 1048, &AppSettings::EnableExitFromEscapeKey},
    {COptionsDialog::General, 1086, &AppSettings::EnableFileNameInCaption},
    {COptionsDialog::General, 1090, &AppSettings::EnableHistogramDataCompression},
    {COptionsDialog::General, 1091, &AppSettings::EnablePerChannelHistogramNormalization},
    {COptionsDialog::General, 1092, &AppSettings::ReuseLastPictureFolder},
    {COptionsDialog::General, 1095, &AppSettings::ReuseLastKeepCopyFolder},
    {COptionsDialog::General, 1103, &AppSettings::WrapImageList},
    {COptionsDialog::General, 1104, &AppSettings::EnableMessageBeep},
    {COptionsDialog::General, 1107, &AppSettings::AutoHideTaskbar},
    {COptionsDialog::General, 1106, &AppSettings::EnableMultiFrameSupport},
    {COptionsDialog::General, 1110, &AppSettings::SaveBookmarksAcrossSessions},
};

// Pairs a registry value name with the setting written under it. Store only reads the setting,
// hence the const pointer.
struct StoredValue {
    const wchar_t* name;
    const DWORD* value;
};

// Written in this order before the slideshow interval...
const StoredValue kFirstStored[] = {
    {L"RightClickMagnifier", &AppSettings::RightClickMagnifier},
    {L"SmoothPixelsInZoomModes", &AppSettings::SmoothPixelsInZoomModes},
    {L"SmartMouseAcceleration", &AppSettings::SmartMouseAcceleration},
    {L"SubFoldersBrowsing", &AppSettings::SubFoldersBrowsing},
    {L"EnableInvertedZoomScrolling", &AppSettings::EnableInvertedZoomScrolling},
    {L"AutoHideMouseCursor", &AppSettings::AutoHideMouseCursor},
    {L"HideZoomMouseCursor", &AppSettings::HideZoomMouseCursor},
    {L"EnableExifAutoRotate", &AppSettings::EnableExifAutoRotate},
    {L"StretchSmallImages", &AppSettings::StretchSmallImages},
    {L"EnableAbortableImageLoading", &AppSettings::EnableAbortableImageLoading},
};

// ...these after it and before the update-check interval...
const StoredValue kRatingStored[] = {
    {L"EnableRating", &AppSettings::EnableRating},
    {L"EnableRatingAutoAdvance", &AppSettings::EnableRatingAutoAdvance},
    {L"EnableLabelling", &AppSettings::EnableLabelling},
    {L"EnableUrgency", &AppSettings::EnableUrgency},
    {L"LabellingConvention", &AppSettings::LabellingConvention},
    {L"CreateSidecarFiles", &AppSettings::CreateSidecarFiles},
    {L"EmbedMetadata", &AppSettings::EmbedMetadata},
    {L"PrefixFileNamesWithRating", &AppSettings::PrefixFileNamesWithRating},
    {L"EnableFilePrefixes", &AppSettings::EnableFilePrefixes},
    {L"EnableFileOwerwrite", &AppSettings::EnableFileOwerwrite},
    {L"PreserveSourceFolderHierarchy", &AppSettings::PreserveSourceFolderHierarchy},
    {L"EnableFileDeletion", &AppSettings::EnableFileDeletion},
    {L"EnableMoveToRecycleBin", &AppSettings::EnableMoveToRecycleBin},
    {L"EnableCopiedStampOverlay", &AppSettings::EnableCopiedStampOverlay},
};

// ...and these after it.
const StoredValue kSecondStored[] = {
    {L"EnableExitFromEscapeKey", &AppSettings::EnableExitFromEscapeKey},
    {L"EnableFileNameInCaption", &AppSettings::EnableFileNameInCaption},
    {L"EnableHistogramDataCompression", &AppSettings::EnableHistogramDataCompression},
    {L"EnablePerChannelHistogramNormalization", &AppSettings::EnablePerChannelHistogramNormalization},
    {L"ReuseLastPictureFolder", &AppSettings::ReuseLastPictureFolder},
    {L"ReuseLastKeepCopyFolder", &AppSettings::ReuseLastKeepCopyFolder},
    {L"WrapImageList", &AppSettings::WrapImageList},
    {L"EnableMessageBeep", &AppSettings::EnableMessageBeep},
    {L"AutoHideTaskbar", &AppSettings::AutoHideTaskbar},
    {L"SortByDateTime", &AppSettings::SortByDateTime},
    {L"DownscaleLargeImages", &AppSettings::DownscaleLargeImages},
    {L"EnableMultiFrameSupport", &AppSettings::EnableMultiFrameSupport},
    {L"SaveBookmarksAcrossSessions", &AppSettings::SaveBookmarksAcrossSessions},
};

// Writes the values in array order. StoreSettings calls this three times, with the slideshow and
// update-check values written in between.
void Store(RegKey& key, std::span<const StoredValue> values) noexcept
{
    for (const StoredValue& stored : values) key.SetDword(stored.name, *stored.value);
}

// Reads the trackbar's current position and turns it into the stored value.
DWORD SliderPosition(HWND trackbar) noexcept
{
    return static_cast<DWORD>(SendMessageW(trackbar, TBM_GETPOS, 0, 0));
}

// Conventions 1 and 2 have no urgency; every other value does, including 0. For example, 0 gives
// true and 2 gives false.
bool UsesUrgencyConvention(DWORD convention) noexcept
{
    return convention != 1 && convention != 2;
}

// Returns an empty string when the position is invalid (CB_ERR). StoreTargetProfile treats an
// empty string as nothing to store.
std::wstring ListText(HWND list, int position)
{
    const auto length = SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(position), 0);
    if (length == CB_ERR) return {};
    // CB_GETLBTEXTLEN counts no terminator, so one more character is made room for. The resize
    // below then cuts the string at the first null.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(text.data()));
    text.resize(wcsnlen(text.c_str(), text.size()));
    return text;
}
}  // namespace

// Besides filling the controls, this also normalises some settings in place: an out-of-range
// labelling convention, urgency under a convention without it, the magnifier zoom, and the two
// slider values.
void COptionsDialog::ShowSettings()
{
    COptionsPage& rating = Page(Rating);
    // Resets a convention above 2 to 0, so the list position always equals the convention. For
    // example, 5 becomes 0 and position 0 is selected.
    if (AppSettings::LabellingConvention > 2) AppSettings::LabellingConvention = 0;
    SelectPosition(rating.Item(LabellingList), static_cast<int>(AppSettings::LabellingConvention));
    // Clears urgency here, before the box loop below, so that box 1063 shows unchecked under
    // conventions 1 and 2.
    if (!UsesUrgencyConvention(AppSettings::LabellingConvention)) AppSettings::EnableUrgency = 0;

    // Only 1029 belongs to the Display page; 1042, 1045 and 1054 are Rating boxes.
    for (WORD id : {1029, 1042, 1045, 1054}) (id == 1029 ? Page(Display) : rating).Enable(id, true);
    Page(General).Enable(1106, true);
    Page(General).Enable(1110, true);
    for (const BoxSetting& setting : kBoxSettings) Page(setting.page).Check(setting.box, *setting.value != 0);
    // The five restart boxes show the copies read at open, not the settings of this run. HWA and
    // SMP are inverted: the box is checked when the stored Disable value is 0.
    Page(Display).Check(1027, m_openedWith.DisableHWA == 0);
    Page(Display).Check(1029, m_openedWith.EnableICC != 0);
    Page(Display).Check(1094, m_openedWith.OverrideTargetProfile != 0);
    Page(Display).Check(1031, m_openedWith.MultiSampling != 0);
    Page(Performance).Check(1028, m_openedWith.DisableSMP == 0);
    Page(General).Check(1032, m_updateCheck);

    COptionsPage& mouse = Page(Mouse);
    mouse.Check(1043, AppSettings::RightClickMagnifier != 0);
    // Replaces the setting with whatever the zoom list ends up selecting. If the magnifier is off,
    // the setting becomes non-zero here while box 1043 stays unchecked; ReadControls sets it back
    // to 0 unless the user checks the box.
    SelectZoom(mouse.Item(ZoomList), AppSettings::RightClickMagnifier);
    AppSettings::RightClickMagnifier = SelectedValue(mouse.Item(ZoomList));
    // Selects the user's stored interval, not AutoModeInterval, which may come from this run's
    // start switch.
    SelectByValue(mouse.Item(SlideshowList), m_userSlideshowInterval, SlideshowFallbackPosition);
    // ReadControls compares against this position to tell whether the user picked a new interval.
    m_slideshowShownAt = SelectedPosition(mouse.Item(SlideshowList));
    // Each pair is a box plus a slider. A zero value leaves the box unchecked and the slider where
    // it is. A non-zero value is clamped into the slider's range, written back to the setting, and
    // then set as the position, with a redraw.
    for (auto [page, box, slider, value] :
         {std::tuple{Mouse, WORD{1060}, MouseAcceleration, &AppSettings::SmartMouseAcceleration},
          std::tuple{Performance, WORD{1120}, MemoryGuide, &AppSettings::MemoryUsageGuideNumber}}) {
        Page(page).Check(box, *value != 0);
        if (*value == 0) continue;
        *value = ClampToSlider(*value, slider);
        SendMessageW(Page(page).Item(slider.control), TBM_SETPOS, TRUE, static_cast<LPARAM>(*value));
    }

    rating.Enable(LabellingList, AppSettings::EnableLabelling != 0);
    // Urgency is disabled here but never enabled in this method.
    if (!UsesUrgencyConvention(AppSettings::LabellingConvention)) rating.Enable(1063, false);

    Page(General).Check(1102, AppSettings::SortByDateTime != 0);
    // A sort value of 0 falls back to position 0, so the list always has a selection even while
    // its box is unchecked.
    SelectByValue(Page(General).Item(SortList), AppSettings::SortByDateTime, 0);
    Page(Performance).Check(1122, AppSettings::DownscaleLargeImages != 0);
    SelectByValue(Page(Performance).Item(DownscaleList), AppSettings::DownscaleLargeImages, DownscaleFallbackPosition);
}

// Uses m_pages directly because Page() is not const. The result matches m_openedWith's layout, so
// the two can be compared with the defaulted ==.
RestartSettings COptionsDialog::RestartSettingsShown() const noexcept
{
    const COptionsPage& display = *m_pages[Display];
    RestartSettings shown;
    shown.DisableHWA = display.IsChecked(1027) ? 0 : 1;
    shown.DisableSMP = m_pages[Performance]->IsChecked(1028) ? 0 : 1;
    shown.EnableICC = display.IsChecked(1029) ? 1 : 0;
    shown.OverrideTargetProfile = display.IsChecked(1094) ? 1 : 0;
    shown.MultiSampling = display.IsChecked(1031) ? 1 : 0;
    return shown;
}

// Must run before StoreSettings. That method stores m_slideshowInterval from here, and its profile
// step may raise the m_restartNotice set here.
void COptionsDialog::ReadControls()
{
    // Boxes in the table become exactly 0 or 1, whatever non-zero value they held before.
    for (const BoxSetting& setting : kBoxSettings) *setting.value = Page(setting.page).IsChecked(setting.box) ? 1 : 0;
    COptionsPage& mouse = Page(Mouse);
    // Each box-plus-control setting becomes 0 while its box is unchecked; otherwise it takes the
    // control's value.
    AppSettings::RightClickMagnifier = mouse.IsChecked(1043) ? SelectedValue(mouse.Item(ZoomList)) : 0;
    AppSettings::SmartMouseAcceleration = mouse.IsChecked(1060) ? SliderPosition(mouse.Item(MouseAccelerationSlider)) : 0;
    // An interval the start switch gave this run is no choice of the user's: it runs on until the
    // user picks one in the list, and what is stored is the list's.
    m_slideshowInterval = SelectedValue(mouse.Item(SlideshowList));
    // A difference means a start switch set this run's interval. For example, with 5 stored and 2
    // for this run, and the list left alone, the run keeps 2 while 5 is what gets stored. Picking
    // another entry changes both. Picking the original entry again counts as no change.
    const bool intervalForThisRun = AppSettings::AutoModeInterval != m_userSlideshowInterval;
    if (!intervalForThisRun || SelectedPosition(mouse.Item(SlideshowList)) != m_slideshowShownAt)
        AppSettings::AutoModeInterval = m_slideshowInterval;

    COptionsPage& rating = Page(Rating);
    if (rating.IsChecked(1054)) {
        const int position = SelectedPosition(rating.Item(LabellingList));
        // A position of 0 or none (-1) gives 0. Since positions equal conventions, position 2
        // gives convention 2.
        AppSettings::LabellingConvention = position > 0 ? static_cast<DWORD>(position) : 0;
        // Runs after the box loop so that it overrides what box 1063 read.
        if (!UsesUrgencyConvention(AppSettings::LabellingConvention)) AppSettings::EnableUrgency = 0;
    } else {
        AppSettings::LabellingConvention = 0;
    }
    AppSettings::SortByDateTime = Page(General).IsChecked(1102) ? SelectedValue(Page(General).Item(SortList)) : 0;
    COptionsPage& performance = Page(Performance);
    AppSettings::DownscaleLargeImages = performance.IsChecked(1122) ? SelectedValue(performance.Item(DownscaleList)) : 0;
    AppSettings::MemoryUsageGuideNumber =
        performance.IsChecked(1120) ? SliderPosition(performance.Item(MemoryGuideSlider)) : 0;

    const RestartSettings shown = RestartSettingsShown();
    // True only when the box turns acceleration on and the value stored at open was exactly 1.
    m_hardwareAccelerationSwitchedOn = shown.DisableHWA == 0 && m_openedWith.DisableHWA == 1;
    // Any difference among the five restart values asks for the notice. StoreTargetProfile can
    // raise it later as well.
    m_restartNotice = !(shown == m_openedWith);
}

// With forcedProfile, the colour-management, override and target-profile values in the registry
// are left as they are. The other restart values are still written from the boxes.
void COptionsDialog::StoreSettings(bool forcedProfile)
{
    RegKey key;
    key.Open(HKEY_CURRENT_USER, AppSettings::KeyPath, KEY_ALL_ACCESS);
    const RestartSettings shown = RestartSettingsShown();
    key.SetDword(L"DisableHWA", shown.DisableHWA);
    key.SetDword(L"DisableSMP", shown.DisableSMP);
    if (!forcedProfile) {
        key.SetDword(L"EnableICC", shown.EnableICC);
        key.SetDword(L"OverrideTargetProfile", shown.OverrideTargetProfile);
    }
    key.SetDword(L"MultiSampling", shown.MultiSampling);
    if (!forcedProfile) StoreTargetProfile(key, shown);
    // Cleared only after StoreTargetProfile has used it to map item data to file names.
    m_profileFiles.clear();

    Store(key, kFirstStored);
    // The list's interval is written, never one given to this run by a start switch.
    key.SetDword(L"AutoModeInterval", m_slideshowInterval);
    Store(key, kRatingStored);
    // Only a change of state is written. A stored interval such as 7 stays while the box is
    // checked. Unchecking writes 0. Checking with 0 stored, or nothing stored, writes 1.
    const DWORD storedInterval = key.QueryDword(L"UpdateCheckInterval").value_or(0);
    const bool checkUpdates = Page(General).IsChecked(1032);
    if (storedInterval == 0 && checkUpdates) key.SetDword(L"UpdateCheckInterval", 1);
    if (storedInterval != 0 && !checkUpdates) key.SetDword(L"UpdateCheckInterval", 0);
    Store(key, kSecondStored);
    COptionsPage& performance = Page(Performance);
    // Read from the slider again, exactly as ReadControls does.
    AppSettings::MemoryUsageGuideNumber =
        performance.IsChecked(1120) ? SliderPosition(performance.Item(MemoryGuideSlider)) : 0;
    key.SetDword(L"MemoryUsageGuideNumber", AppSettings::MemoryUsageGuideNumber);
}

// Only a profile the user picks in the list is stored. The list cannot show every stored profile
// ("<Automatic>", a file elsewhere, a profile of another class): the stored one stays as it is until
// the user picks another, and so it does while colour management or the override is off, or before
// the scan has filled the list.
void COptionsDialog::StoreTargetProfile(RegKey& key, const RestartSettings& shown)
{
    // The list is ignored unless colour management and the override are both on and the scan has
    // filled it.
    if (!shown.EnableICC || !shown.OverrideTargetProfile || !m_profilesShown) return;
    HWND list = Page(Display).Item(1093);
    const int position = SelectedPosition(list);
    // No selection, or the entry selected when the list was filled, stores nothing. The stored
    // profile then stays as it is.
    if (position < 0 || position == m_profileShownAt) return;
    const std::wstring text = ListText(list, position);
    if (text.empty()) return;
    std::wstring fileName;
    // Item data is the index into m_profileFiles plus one; 0 marks the default entry.
    const DWORD file = SelectedValue(list);
    // The default entry is also recognised by its text, so a found profile whose text matches the
    // default name stores an empty name too.
    const bool isDefault = CompareStringW(LOCALE_USER_DEFAULT, 0, text.c_str(), -1,
                                          AppSettings::DefaultTargetProfileName.c_str(), -1) == CSTR_EQUAL;
    if (!isDefault && file > 0 && file <= m_profileFiles.size()) fileName = m_profileFiles[file - 1];
    // An empty name is written when the default is picked or when the item data is out of range.
    key.SetString(L"CustomTargetColorProfile", fileName);
    std::wstring path;
    if (!fileName.empty()) {
        // When the name cannot be resolved to a full path, the bare name is kept.
        path = AppSettings::FindColorProfileFile(fileName);
        if (path.empty()) path = fileName;
    }
    // The restart notice is raised only when this run's profile path actually changes.
    if (AppSettings::CustomTargetColorProfile.Get().View() == path) return;
    AppSettings::CustomTargetColorProfile.Set(path);
    m_restartNotice = true;
}

LRESULT COptionsDialog::OnProfilesFound(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    // Once closing has begun, the scan's result is dropped and the list stays as it is.
    if (m_closing) return 0;
    const auto& found = *reinterpret_cast<const std::vector<FoundProfile>*>(lParam);
    HWND list = Page(Display).Item(1093);
    // Only the file-name part of the profile to show is compared. The comparison ignores case, and
    // if several entries match, the last one stays selected.
    const wchar_t* preselect = m_profileToShow.empty() ? nullptr : PathFindFileNameW(m_profileToShow.c_str());
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    m_profileFiles.clear();
    for (const FoundProfile& profile : found) {
        m_profileFiles.push_back(profile.fileName);
        // Item data is the new size, which is the index just pushed plus one; StoreTargetProfile
        // relies on this mapping.
        const int position = AddChoice(list, profile.text.c_str(), static_cast<DWORD>(m_profileFiles.size()));
        if (position >= 0 && preselect && lstrcmpiW(profile.fileName.c_str(), preselect) == 0)
            SelectPosition(list, position);
    }
    const wchar_t* defaultName = AppSettings::DefaultTargetProfileName.c_str();
    // Adds the default entry, with item data 0, only when no entry already has its text.
    if (SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(defaultName)) == CB_ERR)
        AddChoice(list, defaultName, 0);
    // With nothing preselected, the default entry is selected.
    if (SelectedPosition(list) < 0)
        SendMessageW(list, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(defaultName));
    // Recorded so that StoreTargetProfile stores only a profile the user picks after this point.
    m_profileShownAt = SelectedPosition(list);
    m_profilesShown = true;
    InvalidateRect(list, nullptr, TRUE);
    // Reruns the rules because the list's contents and selection have changed.
    UpdateControlStates();
    return 0;
}
