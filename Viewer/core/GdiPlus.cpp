/*
 * Counts GDI+ users for the whole process under one ranked lock. The first GdiPlusAcquire starts
 * GDI+, and the release that brings the count back to zero shuts it down.
 */
#include "Viewer/core/GdiPlus.h"
#include "Framework/CriticalSection.h"
#include <windows.h>
#include <gdiplus.h>

namespace {
CriticalSection g_lock{LockRank::GdiPlus};
int g_userCount = 0;
ULONG_PTR g_token = 0;
}

void GdiPlusAcquire() noexcept
{
    CriticalSectionScope guard(g_lock);
    // The count rises even when startup fails, so each acquire still needs its release. A g_token
    // of 0 then tells release there is nothing to shut down.
    if (g_userCount++ == 0) {
        // Version 1, no background thread suppression, no debug hook; a failure only leaves GDI+ off.
        Gdiplus::GdiplusStartupInput input;
        if (Gdiplus::GdiplusStartup(&g_token, &input, nullptr) != Gdiplus::Ok) g_token = 0;
    }
}

void GdiPlusRelease() noexcept
{
    CriticalSectionScope guard(g_lock);
    // An unmatched release is ignored instead of driving the count negative.
    if (g_userCount == 0) return;
    if (--g_userCount == 0 && g_token) {
        Gdiplus::GdiplusShutdown(g_token);
        g_token = 0;
    }
}

int GdiPlusUserCount() noexcept
{
    CriticalSectionScope guard(g_lock);
    return g_userCount;
}
