/*
 * Reads the caption margin from a resource string once and keeps it until the process ends.
 */
#include "Viewer/ui/view/CaptionMargin.h"
#include "Framework/ResourceModule.h"
#include <cstdlib>

namespace {
constexpr int kUnset = -1;
constexpr int kLargestMargin = 72;
constexpr unsigned kCaptionMarginStringId = 20000;
// Read on the main thread only: the caption is drawn there.
int CachedCaptionMargin = kUnset;
}

int CaptionMarginFromText(const wchar_t* text) noexcept
{
    if (!text || !*text) return kUnset;
    // wcstol stops at the first non-digit, so "-30px" gives 30; text without leading digits gives
    // 0.
    const long value = std::labs(std::wcstol(text, nullptr, 10));
    return value > kLargestMargin ? kLargestMargin : static_cast<int>(value);
}

int GetCaptionMargin()
{
    // Only -1 reads again, so a string parsed to 0 is cached as 0.
    if (CachedCaptionMargin == kUnset) CachedCaptionMargin = CaptionMarginFromText(LoadResourceString(kCaptionMarginStringId).c_str());
    return CachedCaptionMargin;
}
