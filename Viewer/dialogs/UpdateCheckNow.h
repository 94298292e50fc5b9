#pragma once
// The options dialog's check-now button: runs the update check at once, tells the user what it
// found, and offers the maker's downloads page when a newer version exists.
#include "Viewer/core/UpdateSchedule.h"
#include <windows.h>
#include <string_view>

// One update check: S_OK when a newer version exists, S_FALSE when not, else the failure.
using UpdateCheck = UpdateCheckFunction;
// The user's check of the feed at feedAddress: it tells the server that the user asked, and counts a
// newer revision of the same build as a newer version. Given up as a failure when the server has not
// answered in time.
HRESULT CheckFeedNow(std::wstring_view feedAddress, UINT& ttl, Bstr& latestVersion, Bstr& description);
// The same check of the maker's feed.
HRESULT CheckTheMakersFeed(UINT& ttl, Bstr& latestVersion, Bstr& description);
inline constexpr DWORD kUpdateCheckDeadline = 20000;  // milliseconds

inline constexpr wchar_t kDownloadsPage[] = L"http://www.brenholt.example/lumenfold/download";

// Runs the check with the wait cursor shown, stores what it learnt under the settings key and shows
// the result in message boxes owned by page.
void CheckForUpdatesNow(HWND page, const UpdateCheck& check);
