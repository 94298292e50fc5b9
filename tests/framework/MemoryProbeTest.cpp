/*
 * Tests a probe that says, without touching memory, whether a byte range or a wide-character text
 * can be read. Each case builds a two-page reservation and gives each page a protection or leaves
 * it reserved. It then asks about a range placed relative to the border between the two pages. The
 * table of cases shows how state and protection combine, including guard pages and empty sizes.
 * The edge tests cover freed memory, null, ranges that run past the end of the address space,
 * guard pages that must keep their guard, and texts cut off by their terminator, by their limit or
 * by an unreadable page.
 */
#include "Framework/MemoryProbe.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <array>
#include <cwchar>

namespace {
enum class Page { ReadWrite, ReadOnly, NoAccess, Guard, ExecuteOnly, Reserved };

// Maps a page kind to the protection it is set to after commit. Reserved pages are never
// committed, so its 0 is never passed to VirtualProtect.
DWORD Protection(Page page)
{
    switch (page) {
    case Page::ReadWrite: return PAGE_READWRITE;
    case Page::ReadOnly: return PAGE_READONLY;
    case Page::NoAccess: return PAGE_NOACCESS;
    case Page::Guard: return PAGE_READWRITE | PAGE_GUARD;
    case Page::ExecuteOnly: return PAGE_EXECUTE;
    case Page::Reserved: break;
    }
    return 0;
}

// Asked again on each call. The probe cases' offsets assume the 4096 that the parameterised test
// asserts.
size_t PageSize()
{
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwPageSize;
}

// Two neighbouring pages of one reservation, each committed with its protection or left reserved.
// The pages are freed once, by Release or at the end; their address stays known after Release.
class TwoPages {
public:
    // Both pages are reserved as one block, so that a range probed across the border meets exactly
    // the second page's state.
    explicit TwoPages(std::array<Page, 2> pages)
        : m_base(static_cast<BYTE*>(VirtualAlloc(nullptr, 2 * PageSize(), MEM_RESERVE, PAGE_NOACCESS)))
    {
        EXPECT_NE(nullptr, m_base);
        m_held = m_base != nullptr;
        for (size_t i = 0; i < pages.size() && m_held; ++i) {
            if (pages[i] == Page::Reserved) continue;
            BYTE* page = m_base + i * PageSize();
            // Every committed page starts read-write. The mark is written there before the final
            // protection is set, so no-access, guard and execute-only pages still hold committed
            // data.
            EXPECT_NE(nullptr, VirtualAlloc(page, PageSize(), MEM_COMMIT, PAGE_READWRITE)) << i;
            page[0] = 1;  // written while it still may be
            DWORD previous = 0;
            EXPECT_TRUE(VirtualProtect(page, PageSize(), Protection(pages[i]), &previous)) << i;
        }
    }
    ~TwoPages() { Release(); }
    TwoPages(const TwoPages&) = delete;
    TwoPages& operator=(const TwoPages&) = delete;

    BYTE* At(size_t offset) const { return m_base + offset; }
    // Can be called more than once. Clearing m_held keeps the destructor from freeing the block a
    // second time, and m_base stays valid for At after release.
    void Release()
    {
        if (m_held) {
            EXPECT_TRUE(VirtualFree(m_base, 0, MEM_RELEASE));
        }
        m_held = false;
    }

private:
    BYTE* const m_base;
    bool m_held = false;
};

struct ProbeCase {
    const char* name;
    std::array<Page, 2> pages;
    // A negative offset reaches back into the first page. With 4096-byte pages, -4096 is the first
    // page's start, and -8 with size 9 covers the first page's last eight bytes plus one byte of
    // the second.
    ptrdiff_t offset;  // from the second page's start
    size_t size;
    bool readable;
};

// Lets the test framework print the case's name instead of its bytes when a case fails.
void PrintTo(const ProbeCase& c, std::ostream* out)
{
    *out << c.name;
}

const ProbeCase kProbeCases[] = {
    {"a whole read-write page", {Page::ReadWrite, Page::Reserved}, -4096, 4096, true},
    {"up to a page's last byte", {Page::ReadWrite, Page::Reserved}, -8, 8, true},
    {"one byte into a reserved page", {Page::ReadWrite, Page::Reserved}, -8, 9, false},
    {"across read-write into read-only", {Page::ReadWrite, Page::ReadOnly}, -100, 200, true},
    {"across into a no-access page", {Page::ReadWrite, Page::NoAccess}, -4, 8, false},
    {"in a guard page", {Page::Guard, Page::ReadWrite}, -4096, 4, false},
    {"across into a guard page", {Page::ReadWrite, Page::Guard}, -4, 8, false},
    {"in an execute-only page", {Page::ExecuteOnly, Page::ReadWrite}, -4096, 4, false},
    {"in a reserved page", {Page::ReadWrite, Page::Reserved}, 0, 1, false},
    {"nothing, anywhere", {Page::ReadWrite, Page::Reserved}, 16, 0, true},
};

class MemoryProbe : public testing::TestWithParam<ProbeCase> {};
}

TEST_P(MemoryProbe, ReadsThePagesStateAndProtection)
{
    // The offsets in kProbeCases are written for 4096-byte pages.
    ASSERT_EQ(4096u, PageSize());
    const ProbeCase& c = GetParam();
    const TwoPages pages(c.pages);
    EXPECT_EQ(c.readable, IsReadableMemory(pages.At(PageSize() + c.offset), c.size));
}

INSTANTIATE_TEST_SUITE_P(Cases, MemoryProbe, testing::ValuesIn(kProbeCases));

TEST(MemoryProbeEdges, AReleasedPageAndNullAreUnreadable)
{
    TwoPages pages({Page::ReadWrite, Page::ReadWrite});
    ASSERT_TRUE(IsReadableMemory(pages.At(0), 16));
    pages.Release();
    EXPECT_FALSE(IsReadableMemory(pages.At(0), 16));
    EXPECT_FALSE(IsReadableMemory(nullptr, 16));
    EXPECT_FALSE(IsReadableText(nullptr, 16));
    int value = 0;
    // &value plus SIZE_MAX wraps around the address space, so the range cannot be real memory.
    EXPECT_FALSE(IsReadableMemory(&value, SIZE_MAX)) << "a range past the end of the address space";
}

// A trial read would take the guard page's one-time fault and leave the page unguarded (the stack's
// growth relies on such pages).
TEST(MemoryProbeEdges, AGuardPageStaysGuarded)
{
    const TwoPages pages({Page::Guard, Page::Reserved});
    EXPECT_FALSE(IsReadableMemory(pages.At(0), 4));
    EXPECT_FALSE(IsReadableText(reinterpret_cast<const wchar_t*>(pages.At(0)), 4));
    MEMORY_BASIC_INFORMATION region{};
    ASSERT_TRUE(VirtualQuery(pages.At(0), &region, sizeof region));
    // Checks the probe did not take the guard page's one-time fault. That fault would clear
    // PAGE_GUARD from the region.
    EXPECT_TRUE(region.Protect & PAGE_GUARD);
}

// Texts that end at a page's end, before a page that cannot be read.
TEST(MemoryProbeEdges, ATextIsReadUpToItsEndOrItsLimit)
{
    const TwoPages pages({Page::ReadWrite, Page::NoAccess});
    // 2048 characters on a 4096-byte page.
    const size_t chars = PageSize() / sizeof(wchar_t);
    auto* page = reinterpret_cast<wchar_t*>(pages.At(0));
    DWORD previous = 0;
    for (size_t i = 0; i < chars; ++i) page[i] = L'x';
    const wchar_t* lastFour = page + chars - 4;
    EXPECT_FALSE(IsReadableText(lastFour, 260)) << "no terminator before the no-access page";
    // Four characters are exactly what is left on the page, so the probe stops at its limit before
    // it reaches the no-access page.
    EXPECT_TRUE(IsReadableText(lastFour, 4)) << "the limit reached first";
    page[chars - 1] = L'\0';
    EXPECT_TRUE(IsReadableText(lastFour, 260)) << "the terminator on the page's last character";
    // With the terminator's own page made unreadable, the text fails from its first character.
    ASSERT_TRUE(VirtualProtect(page, PageSize(), PAGE_NOACCESS, &previous));
    EXPECT_FALSE(IsReadableText(lastFour, 260));
}
