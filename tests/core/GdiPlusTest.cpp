/*
 * Checks that GdiPlusAcquire and GdiPlusRelease count their users, start GDI+ only for the first,
 * shut it down only when the last one leaves, and never count below zero. ImportSlot finds a
 * function's entry in this program's import table and Exchange writes a pointer into it.
 * GdiPlusCalls uses both for the length of a test and records the calls into statics that the
 * tests read; its constructor clears those statics, so each test counts from zero.
 */
#include "Viewer/core/GdiPlus.h"
#include <windows.h>
#include <gdiplus.h>
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

// The platform's GDI+ here draws without being started and shows nothing of a shut-down, so the
// start and the shut-down are seen on their way out of the program: the test program's import slots
// of GdiplusStartup and GdiplusShutdown point, for the length of a test, at recorders that pass the
// calls on.
namespace {
using StartupFunction = Gdiplus::Status(WINAPI*)(ULONG_PTR*, const Gdiplus::GdiplusStartupInput*,
                                                 Gdiplus::GdiplusStartupOutput*);
using ShutdownFunction = void(WINAPI*)(ULONG_PTR);

// The import slot of function from library in this program, or null.
void** ImportSlot(const char* library, const char* function)
{
    // This is the program's own image, not a library's, so only calls from code linked into this
    // program pass through the slots found here.
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name;
         ++entry) {
        if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), library) != 0) continue;
        // OriginalFirstThunk lists the names and FirstThunk the bound addresses in the same order,
        // so the slot at the matching position is the one that calls jump through.
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by ordinal has no name to compare, so it is skipped; a function imported
            // only that way yields null.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

void* Exchange(void** slot, void* value)
{
    DWORD previous = 0;
    // The import table may be read-only once the loader has bound it, so the page is made writable
    // around the swap, and its old protection is put back afterwards.
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &previous);
    void* old = *slot;
    *slot = value;
    VirtualProtect(slot, sizeof *slot, previous, &previous);
    return old;
}

class GdiPlusCalls {
public:
    GdiPlusCalls()
        : m_startupSlot(ImportSlot("gdiplus.dll", "GdiplusStartup")),
          m_shutdownSlot(ImportSlot("gdiplus.dll", "GdiplusShutdown"))
    {
        startups = 0;
        shutdowns.clear();
        // Without both slots nothing is swapped, and Watching returns false so that the test stops
        // at its ASSERT.
        if (!m_startupSlot || !m_shutdownSlot) return;
        // The originals are kept in statics because the recorders are plain functions with no
        // object to reach. So only one GdiPlusCalls may be alive at a time, or a second one would
        // save the recorders as the originals.
        s_startup = reinterpret_cast<StartupFunction>(Exchange(m_startupSlot, reinterpret_cast<void*>(&Startup)));
        s_shutdown = reinterpret_cast<ShutdownFunction>(Exchange(m_shutdownSlot, reinterpret_cast<void*>(&Shutdown)));
    }
    ~GdiPlusCalls()
    {
        if (!m_startupSlot || !m_shutdownSlot) return;
        // Putting the originals back lets later tests call GDI+ directly.
        Exchange(m_startupSlot, reinterpret_cast<void*>(s_startup));
        Exchange(m_shutdownSlot, reinterpret_cast<void*>(s_shutdown));
    }
    GdiPlusCalls(const GdiPlusCalls&) = delete;
    GdiPlusCalls& operator=(const GdiPlusCalls&) = delete;

    bool Watching() const { return m_startupSlot && m_shutdownSlot; }

    static inline int startups = 0;
    static inline ULONG_PTR token = 0;  // of the latest start
    static inline std::vector<ULONG_PTR> shutdowns;

private:
    static Gdiplus::Status WINAPI Startup(ULONG_PTR* out, const Gdiplus::GdiplusStartupInput* input,
                                          Gdiplus::GdiplusStartupOutput* output)
    {
        ++startups;
        const Gdiplus::Status status = s_startup(out, input, output);
        // The token is read after the real call has filled it, so a later shutdown can be matched
        // with this start.
        token = *out;
        return status;
    }
    static void WINAPI Shutdown(ULONG_PTR given)
    {
        // Shutdowns are recorded in call order before being passed on, so a test sees both how
        // many there were and which tokens they carried.
        shutdowns.push_back(given);
        s_shutdown(given);
    }

    static inline StartupFunction s_startup = nullptr;
    static inline ShutdownFunction s_shutdown = nullptr;
    void** m_startupSlot;
    void** m_shutdownSlot;
};
}

// Two acquires start GDI+ once and count 2 users. The first release leaves one user and no
// shutdown; the second shuts down exactly once, with the token of that single start.
TEST(GdiPlusCount, FirstUserStartsItAndLastUserShutsItDown)
{
    GdiPlusCalls calls;
    ASSERT_TRUE(calls.Watching());
    GdiPlusAcquire();
    EXPECT_EQ(1, GdiPlusCalls::startups);
    GdiPlusAcquire();
    EXPECT_EQ(1, GdiPlusCalls::startups) << "the second user shares the first one's start";
    EXPECT_EQ(2, GdiPlusUserCount());
    GdiPlusRelease();
    EXPECT_TRUE(GdiPlusCalls::shutdowns.empty()) << "one user is left";
    GdiPlusRelease();
    EXPECT_EQ(std::vector<ULONG_PTR>{GdiPlusCalls::token}, GdiPlusCalls::shutdowns);
    EXPECT_EQ(0, GdiPlusUserCount());
}

TEST(GdiPlusCount, ReleaseWithoutUsersChangesNothing)
{
    GdiPlusCalls calls;
    ASSERT_TRUE(calls.Watching());
    // If a release at zero users took the count to -1, the next acquire would bring it only to 0
    // and would not start GDI+; the checks of 1 user and 1 start catch that.
    GdiPlusRelease();
    EXPECT_EQ(0, GdiPlusUserCount());
    EXPECT_TRUE(GdiPlusCalls::shutdowns.empty());
    GdiPlusAcquire();
    EXPECT_EQ(1, GdiPlusUserCount());
    EXPECT_EQ(1, GdiPlusCalls::startups) << "the count did not go below 0";
    GdiPlusRelease();
    EXPECT_EQ(1u, GdiPlusCalls::shutdowns.size());
}
