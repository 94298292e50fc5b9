/*
 * Implements an image entry's name handling, its own lock, its page keys and the release of its
 * decoded picture. The name fields are either copied or replaced under the owner's list lock
 * through OwnerListScope, or, in checked builds, checked by CheckListLock to be read by a caller
 * that already holds it. The entry's SRW lock reports each wait, acquire and release to LockOrder.
 * Releasing the picture runs through FreeDecodedImage, which cancels a marked load, pulls the
 * stores out of the view's slots under ViewLock, drops the saved pixels and resets the flags and
 * decode result.
 */
#include "Viewer/engine/ImageEntry.h"
#include "Framework/CheckFailure.h"
#include "Framework/HResultError.h"
#include "Framework/LockRank.h"
#include "Viewer/core/Hash64.h"
#include "Viewer/engine/ImageEngine.h"
#include "Viewer/engine/list/ExtensionList.h"
#include "Viewer/engine/ViewImageHandoff.h"
#include <shlwapi.h>
#include <cstring>
#include <cwchar>

namespace {
// Size of the buffer for formatted keys; longer text is cut at this many characters.
constexpr size_t KeyTextLength = 520;

// Joins the two halves into one 64-bit value; a null time gives 0.
uint64_t FileTimeValue(const FILETIME* time) noexcept
{
    return time ? (uint64_t(time->dwHighDateTime) << 32) | time->dwLowDateTime : 0;
}

// A null b picks the form whose format takes only a and the page, e.g. "%ls<%d>" with a
// "C:\\p\\img" and page 3 gives "C:\\p\\img<3>".
std::wstring Formatted(const wchar_t* format, const wchar_t* a, const wchar_t* b, unsigned page)
{
    wchar_t text[KeyTextLength + 1];
    if (b)
        _snwprintf(text, KeyTextLength, format, a, b, page);
    else
        _snwprintf(text, KeyTextLength, format, a, page);
    // _snwprintf writes no terminator when the text reaches the count, so the last slot is set
    // here.
    text[KeyTextLength] = L'\0';
    return text;
}

// Holds the owner's list lock, under which an entry's name is read and written; an entry of no
// engine has none to take.
class OwnerListScope {
public:
    // An owner of null leaves m_lock null, and neither the constructor nor the destructor touches
    // a lock.
    explicit OwnerListScope(CImageEngine* owner) noexcept : m_lock(owner ? &owner->ListLock() : nullptr)
    {
        if (m_lock) m_lock->Enter();
    }
    OwnerListScope(const OwnerListScope&) = delete;
    OwnerListScope& operator=(const OwnerListScope&) = delete;
    ~OwnerListScope()
    {
        if (m_lock) m_lock->Leave();
    }

private:
    CriticalSection* m_lock;
};
}

// Example: decodedExtension "jpg", extensions "NEF;jpg": text starts "jpg", NEF is appended as
// "jpg+NEF", jpg is skipped as already held, and lowering gives "jpg+nef".
std::wstring EntryName::ExtensionsText() const
{
    std::wstring text(decodedExtension.View());
    ForEachExtension(extensions.View(), [&](std::wstring_view token) {
        if (ExtensionListHolds(text, token, L'+')) return;
        if (!text.empty()) text += L'+';
        text += token;
    });
    // Both fields empty.
    if (text.empty()) return L"???";
    CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

CImageEntry::CImageEntry(CImageEngine* owner, std::wstring basePath, const FILETIME* sortTime, uint16_t pageIndex,
                         uint16_t pageCount, const wchar_t* firstExtension, bool newArrival)
    : m_owner(owner),
      m_basePath(std::move(basePath)),
      m_sortTime(FileTimeValue(sortTime)),
      m_pageIndex(pageIndex),
      m_pageCount(pageCount),
      m_entryFlags(newArrival ? LONG(EntryFlagNewArrival) : 0)
{
    // Appended without the list lock or its check, before the entry is handed to anyone.
    if (firstExtension) AppendExtension(firstExtension);
}

// Fields left out of this list take their defaults: a reference count of 1, a fresh lock, no
// bitmap or saved pixels, zeroed ticket counters and copy counts.
CImageEntry::CImageEntry(const CImageEntry& other)
    : rating(other.rating),
      label(other.label),
      labellingConvention(other.labellingConvention),
      urgency(other.urgency),
      lastRatingTime(other.lastRatingTime),
      quickSlot(other.quickSlot),
      m_owner(other.m_owner),
      m_basePath(other.m_basePath),
      m_sortTime(other.m_sortTime),
      m_width(other.m_width),
      m_height(other.m_height),
      m_pageIndex(other.m_pageIndex),
      m_pageCount(other.m_pageCount),
      m_viewState(other.m_viewState),
      m_decodeResult(other.m_decodeResult),
      m_surface(other.m_surface),
      m_info(other.m_info),
      m_onSurface(other.m_onSurface),
      m_copied(other.m_copied),
      m_marked(other.m_marked),
      m_loading(other.m_loading),
      m_extensions(other.m_extensions),
      m_decodedExtension(other.m_decodedExtension),
      m_cancel(other.m_cancel),
      m_bookmarkName(other.m_bookmarkName),
      m_entryFlags(other.m_entryFlags)
{
}

CImageEntry::~CImageEntry()
{
    // The last reference went: nobody else can be storing a picture.
    FreeDecodedImage(nullptr);
#ifdef LUMENFOLD_CHECKS
    // Building the name string may throw, which must not leave a destructor.
    try {
        FreedQuarantine::Name(this, L"entry \"" + m_basePath + L"\" (page " + std::to_wstring(m_pageIndex) + L")");
    } catch (...) {
    }
#endif
}

HRESULT CImageEntry::EntryLockEnter() noexcept
{
    // The wait is reported before blocking so the rank order is checked first; TryEnter never
    // blocks and reports only the acquire.
    LockOrder::Waiting(LockRank::Entry, &m_lock, false);
    AcquireSRWLockExclusive(&m_lock);
    LockOrder::Taken(LockRank::Entry, &m_lock);
    return S_OK;
}

HRESULT CImageEntry::EntryLockTryEnter() noexcept
{
    if (!TryAcquireSRWLockExclusive(&m_lock)) return E_FAIL;
    LockOrder::Taken(LockRank::Entry, &m_lock);
    return S_OK;
}

HRESULT CImageEntry::EntryLockLeave() noexcept
{
    // Reported before the release, while the lock is still held.
    LockOrder::Left(LockRank::Entry, &m_lock);
    ReleaseSRWLockExclusive(&m_lock);
    return S_OK;
}

EntryName CImageEntry::CopyName() const
{
    // Held across all three copies so they come from one moment.
    OwnerListScope list(m_owner);
    return EntryName{m_basePath, m_extensions, m_decodedExtension};
}

#ifdef LUMENFOLD_CHECKS
void CImageEntry::CheckListLock(const wchar_t* field) const noexcept
{
    if (!m_owner || LockOrder::Holds(&m_owner->ListLock())) return;
    wchar_t text[200];
    _snwprintf(text, 199,
               L"an engine's entry's %ls touched without the list lock, under which another thread may replace it",
               field);
    text[199] = L'\0';
    FailCheck(text);
}
#endif

bool CImageEntry::AddCompanionExtension(const wchar_t* extension)
{
    CheckListLock(L"extensions");
    return AppendExtension(extension);
}

bool CImageEntry::AppendExtension(const wchar_t* extension)
{
    // The dot goes first, so ".jpg" and "jpg" count as the same extension.
    if (extension && *extension == L'.') ++extension;
    if (!extension || ExtensionListHolds(m_extensions.View(), extension)) return false;
    // The list is semicolon-separated: "NEF" plus ".jpg" becomes "NEF;jpg".
    std::wstring list(m_extensions.View());
    if (!list.empty()) list += L';';
    list += extension;
    m_extensions = Bstr(list);
    return true;
}

bool CImageEntry::HasExtension(const wchar_t* extension) const noexcept
{
    return ExtensionListHolds(GetExtensions().View(), extension);
}

void CImageEntry::SetDecodedExtension(const wchar_t* extension)
{
    // The copy is built before the lock is taken, so the allocation happens outside it.
    Bstr decoded = extension ? Bstr(extension) : Bstr();
    OwnerListScope list(m_owner);
    m_decodedExtension = std::move(decoded);
}

uint64_t CImageEntry::GetPageKeyHash(uint16_t page, bool ownHashOnly) const
{
    CheckListLock(L"name");
    // A single-page file hashes its bare base path; other pages hash e.g. "C:\\s\\scan.tif:a" for
    // page 10, the page in hex.
    if (page == 0 && m_pageCount == 1)
        return Hash64(m_basePath.c_str(), static_cast<int>(m_basePath.size()), ownHashOnly);
    const std::wstring text = Formatted(L"%ls.%ls:%x", m_basePath.c_str(), m_extensions.c_str(), page);
    return Hash64(text.c_str(), static_cast<int>(text.size()), ownHashOnly);
}

std::wstring CImageEntry::GetPageBookmarkKey(uint16_t page) const
{
    CheckListLock(L"name");
    if (page == 0 && m_pageCount == 1) return m_basePath;
    return Formatted(L"%ls<%d>", m_basePath.c_str(), nullptr, page);
}

Bstr CImageEntry::SwapBookmarkName(const wchar_t* name)
{
    // The same buffer as the current name: nothing is replaced and a copy of it is returned.
    if (name && name == m_bookmarkName.Get()) return m_bookmarkName;
    Bstr old = std::move(m_bookmarkName);
    m_bookmarkName = name ? Bstr(name) : Bstr();
    return old;
}

HRESULT CImageEntry::SavePixelsForReset() noexcept
{
    if (!m_surface) return S_FALSE;
    D3DLOCKED_RECT locked = {};
    HRESULT hr = m_surface->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    if (FAILED(hr)) return hr;
    // Example: height 1000 and pitch 4096 give 4,096,000 bytes.
    const size_t bytes = size_t(m_height) * static_cast<UINT>(locked.Pitch);
    UniqueHGlobal saved(GlobalAlloc(GMEM_MOVEABLE, bytes));
    void* target = saved ? GlobalLock(saved.Get()) : nullptr;
    if (target) {
        memcpy(target, locked.pBits, bytes);
        GlobalUnlock(saved.Get());
    }
    // Unlocked whether or not the copy succeeded.
    m_surface->UnlockRect();
    if (!target) return E_OUTOFMEMORY;
    // The saved copy replaces any earlier one only after a full copy.
    m_savedPixels.Reset(saved.Release());
    m_savedPitch = static_cast<UINT>(locked.Pitch);
    // The stores returned are dropped at once, releasing the surface from both the entry and the
    // view.
    TakeImageFromView();
    return S_OK;
}

DecodedStores CImageEntry::TakeImageFromView() noexcept
{
    // The view reads an entry's picture under the same lock, so it either takes it before this (and
    // the slot is cleared here) or finds none.
    CriticalSectionScope view(ViewLock);
    DecodedStores stores;
    stores.bitmap = std::move(m_bitmap);
    stores.surface = std::move(m_surface);
    // The view's pointers are cleared only when they point at this entry's own picture.
    if (stores.bitmap && DisplayedBitmap == stores.bitmap.get()) DisplayedBitmap = nullptr;
    if (stores.surface && DisplayedSurface == stores.surface.Get()) DisplayedSurface = nullptr;
    return stores;
}

bool CImageEntry::ReleaseDecodedImage(DecodedStores* taken) noexcept
{
#ifdef LUMENFOLD_CHECKS
    if (m_owner && !LockOrder::Holds(&m_lock))
        FailCheck(L"the picture of an engine's entry released without the entry's lock, while a worker may store it");
#endif
    return FreeDecodedImage(taken);
}

bool CImageEntry::FreeDecodedImage(DecodedStores* taken) noexcept
{
    // A nonzero previous ticket means a load was marked, so the running decode is told to stop.
    if (InterlockedExchange(&m_loading, 0)) SetCancel(true);
    // Read before the stores are taken out.
    const bool freed = HasImage();
    DecodedStores stores = TakeImageFromView();
    if (taken) *taken = std::move(stores);
    m_savedPixels.Reset();
    // Both change-ignoring flags are cleared together.
    InterlockedAnd(&m_entryFlags, ~(EntryFlagNewArrival | EntryFlagOwnChange));
    SetDecodeResult(S_OK);
    return freed;
}
