#include "Viewer/engine/ImageEngine.h"
#include "Framework/HResultError.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/FullPath.h"
#include "Viewer/core/FrameMessages.h"
#include "Viewer/engine/decode/DecodeWorkerRules.h"
#include "Viewer/engine/list/ExtensionList.h"
#include <shlwapi.h>

namespace {
constexpr DWORD RecordWaitMilliseconds = 300;
// Records taken from the scanner at once, and listed between two looks at the stop request: a few
// milliseconds of listing.
constexpr size_t RecordBatchSize = 64;
// The most batches a counting notice to the frame is held back over while records keep coming: a
// thousand entries, some tens of milliseconds of listing.
constexpr unsigned HeldNoticeBatches = 16;
constexpr DWORD ListThreadStopWait = 60000;
// How long the frame waits before it shows the first picture: longer when an installed codec,
// not one of the viewer's native formats, has to start first.
constexpr LPARAM FirstPictureDelayNative = 25;
constexpr LPARAM FirstPictureDelayCodec = 75;

// Whether two entries of one base path stand for one file: the same entry, two pages of one file, or
// one file listed twice (again after its folder was opened again, by page or not as a setting then
// said). Two single-page files of one name are one entry, so entries of other files share no
// extension.
bool SameFile(const CImageEntry& a, const CImageEntry& b)
{
    if (&a == &b) return true;
    bool shared = false;
    ForEachExtension(a.GetExtensions().View(), [&](std::wstring_view extension) {
        shared = shared || ExtensionListHolds(b.GetExtensions().View(), extension);
    });
    return shared;
}
}

CImageEngine::CImageEngine(HWND* owner, bool disableSmp, bool colourProfile)
    : m_owner(owner),
      m_disableSmp(disableSmp),
      m_colourProfile(colourProfile),
      m_entries(EntryOrder{}),
      m_codecsReady(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    ThrowLastErrorIf(!m_codecsReady);
    ThrowIfFailed(m_factory.CoCreate(CLSID_WICImagingFactory));
    m_workerCount = DecodeWorkerCount(disableSmp, AppSettings::MemoryUsageGuideNumber,
                                      CountPhysicalCores());
    ClearList();
    ThrowIfFailed(m_listThread.Start(L"file list", [this](WorkerThread& self) { return RunFileList(self); },
                                     WorkerApartment::MultiThreaded, THREAD_PRIORITY_BELOW_NORMAL));
}

CImageEngine::~CImageEngine()
{
    m_copyQueue.Stop();
    m_scanner.Stop(TRUE);
    // A list thread waiting for a read goes on at once.
    m_fileReader.RequestStop();
    m_listThread.StopAndJoin(ListThreadStopWait);
    StopDecodeWorkers(INFINITE);
    WaitForEvictions();
    ClearList();
}

HRESULT CImageEngine::RunFileList(WorkerThread& self)
{
    std::vector<FolderRecord> records;
    RecordBatch batch;
    // Whether the thread is to stop is a kernel call: it is asked once a batch, not once a file.
    while (!self.StopRequested()) {
        // While records keep coming the counting notice stays held, for some batches at most; it goes
        // out once the list has caught up with the scan, before the wait for more.
        if (m_scanner.GetNextRecords(records, RecordBatchSize, 0, &batch.taken) != S_OK) {
            TellHeldNotice(batch);
            if (m_scanner.GetNextRecords(records, RecordBatchSize, RecordWaitMilliseconds, &batch.taken) != S_OK)
                continue;
        }
        ListBatch(records, batch);
        if (batch.noticeHeld && ++batch.heldBatches >= HeldNoticeBatches) TellHeldNotice(batch);
    }
    return S_OK;
}

void CImageEngine::ListRecords(const std::vector<FolderRecord>& records, uint64_t taken)
{
    RecordBatch batch;
    batch.taken = taken;
    ListBatch(records, batch);
    TellHeldNotice(batch);
}

void CImageEngine::ListBatch(const std::vector<FolderRecord>& records, RecordBatch& batch)
{
    for (const FolderRecord& record : records) {
        // One file that cannot be listed must not end the listing of the others.
        try {
            ListFile(record.path.c_str(), record.data, false, &batch);
        } catch (...) {
            TraceCaughtException(L"file list");
        }
    }
}

HRESULT CImageEngine::ListFolder(const wchar_t* folder, bool recursive, const wchar_t* file)
{
    return ListFolderMatching(BuildSupportedList(m_factory.Get(), m_codecsReady.Get()), folder, recursive, file);
}

HRESULT CImageEngine::ListFolderMatching(const std::wstring& supported, const wchar_t* folder, bool recursive,
                                         const wchar_t* file)
{
    m_scanner.Abandon();
    ClearList();
    if (folder) LoadFolderMarks(folder);
    return StartScan(supported, folder, recursive, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, file);
}

void CImageEngine::PrepareList(std::wstring supported)
{
    CriticalSectionScope list(m_listLock);
    ClearList();
    m_supported = std::move(supported);
}

void CImageEngine::ClearList()
{
    CriticalSectionScope list(m_listLock);
    ++m_generation;
    // What is still being read belongs to the list left: its files' reads fail, and their listers go on.
    m_fileReader.GiveUpReads();
    m_slots.ClearQuickSlots();
    m_bookmarks.ClearBookmarks();
    // No folder's marks are in memory now: a rename moves them in their stores.
    m_marksLeft = true;
    m_renamedInMemory.clear();
    m_names.clear();
    m_movesFailedWhileListed.clear();
    // A rename whose file the list left did not report goes with the list: the same name listed
    // later is a file like any other.
    m_renamesInProgress.clear();
    m_sortMode = SortModeFromSetting(AppSettings::SortByDateTime);
    m_multiPage = AppSettings::EnableMultiFrameSupport != 0;
    m_entries = EntryMap(EntryOrder{m_sortMode});
    m_current = m_entries.end();
    m_position = 0;
    m_positionChanged = true;
}

void CImageEngine::LoadFolderMarks(const wchar_t* folder)
{
    const std::wstring path = BookmarkFilePath(folder, AppSettings::ExternalBookmarkFileName.c_str());
    const VolumeIdentity volume = GetVolumeIdentity(folder);
    const std::wstring identity = ::GetFolderIdentityText(volume, folder);
    for (;;) {
        uint64_t moves = 0;
        {
            CriticalSectionScope list(m_listLock);
            moves = m_storedMarkMoves;
        }
        // Read without the list lock: the files may be on a slow card or share. A file that cannot be
        // read gives no bookmarks; one that is not a bookmark file is also never overwritten (the
        // writer checks it again), and one that could not be read now is never replaced unread.
        BookmarkKeyTable keys;
        const HRESULT read = ReadBookmarkFile(path.c_str(), keys);
        if (read != S_OK) keys.clear();
        QuickSlotsRead slots;
        if (AppSettings::SaveBookmarksAcrossSessions) slots = ReadQuickSlots(identity);

        CriticalSectionScope list(m_listLock);
        // A rename moved marks in the stores while they were read, perhaps after: read again, so that
        // the marks in memory name the pictures as they are now.
        if (moves != m_storedMarkMoves) continue;
        // A rename of this folder's pictures moves their marks in memory again.
        m_marksLeft = false;
        m_renamedInMemory.clear();
        ++m_marksLoads;
        m_markedFolder = folder;
        m_volume = volume;
        m_folderIdentity = identity;
        CriticalSectionScope bookmarks(m_bookmarks.Lock());
        m_bookmarks.unresolvedBookmarks =
            static_cast<uint32_t>(m_bookmarks.Load(path, std::move(keys), FAILED(read)));
        m_bookmarks.unresolvedSlots = static_cast<uint32_t>(m_slots.Load(slots.hashes, slots.pendingMask));
        // A picture opened on its own is listed before its folder's marks are read: it takes its marks
        // here, or a rename or a save would lose them.
        for (const EntryRef& entry : m_entries) AttachMarks(entry.Get());
        return;
    }
}

void CImageEngine::ReloadQuickSlots()
{
    m_slots.ClearQuickSlots();
    QuickSlotsRead slots;
    if (AppSettings::SaveBookmarksAcrossSessions && !m_markedFolder.empty()) slots = ReadQuickSlots(m_folderIdentity);
    CriticalSectionScope list(m_listLock);
    CriticalSectionScope bookmarks(m_bookmarks.Lock());
    m_bookmarks.unresolvedSlots = static_cast<uint32_t>(m_slots.Load(slots.hashes, slots.pendingMask));
    for (const EntryRef& entry : m_entries) {
        if (m_bookmarks.unresolvedSlots == 0) break;
        if (m_slots.MatchQuickSlots(entry.Get())) --m_bookmarks.unresolvedSlots;
    }
}

LONG CImageEngine::SaveQuickSlots()
{
    if (!m_slots.Changed()) return ERROR_SUCCESS;
    CQuickSlots::Hashes hashes = {};
    uint64_t renamed = 0;
    {
        // The slots name the pictures as the renames under the list lock leave them.
        CriticalSectionScope list(m_listLock);
        m_slots.TakeHashesToSave(hashes);
        renamed = m_marksRenamed;
    }
    if (!AppSettings::SaveBookmarksAcrossSessions || m_markedFolder.empty() || GetEntryCount() == 0)
        return ERROR_SUCCESS;
    // No slot with a listed picture: the folder's value is deleted.
    const LONG written = WriteQuickSlots(m_folderIdentity, hashes);
    if (written == ERROR_SUCCESS) {
        CriticalSectionScope list(m_listLock);
        NoteRenamesInStores(0, renamed);
    }
    return written;
}

void CImageEngine::NoteRenamesInStores(uint64_t inBookmarkFile, uint64_t inSlotStore)
{
    m_renamesInBookmarkFile = std::max(m_renamesInBookmarkFile, inBookmarkFile);
    m_renamesInSlotStore = std::max(m_renamesInSlotStore, inSlotStore);
}

HRESULT CImageEngine::SaveBookmarkFile()
{
    CBookmarkStore::LinesToSave lines;
    std::wstring path;
    uint64_t renamed = 0;
    {
        // The lines' keys are the pictures' names, which a rename changes under the list lock.
        CriticalSectionScope list(m_listLock);
        CriticalSectionScope bookmarks(m_bookmarks.Lock());
        if (!m_bookmarks.Changed() || m_bookmarks.FilePath().empty()) return S_FALSE;
        path = m_bookmarks.FilePath();
        lines = m_bookmarks.TakeLinesToSave();
        renamed = m_marksRenamed;
    }
    // Looked for and written without the bookmark lock: the files may be on a slow card or share, the
    // writer may ask the user, and the file list must not wait for either. A bookmark whose picture
    // was deleted meanwhile goes with it.
    std::vector<BookmarkRecord> records = std::move(lines.listed);
    for (BookmarkRecord& line : lines.waiting)
        if (BookmarkedPictureExists(line.key)) records.push_back(std::move(line));
    const HWND owner = m_owner ? *m_owner : nullptr;
    const HRESULT written = lines.fileUnread ? MergeIntoBookmarkFile(owner, path.c_str(), std::move(records))
                                             : WriteBookmarkFile(owner, path.c_str(), std::move(records));
    // A file never read keeps its own lines under the names they had: the renames have yet to reach
    // them.
    if (written == S_OK && !lines.fileUnread) {
        CriticalSectionScope list(m_listLock);
        NoteRenamesInStores(renamed, 0);
    }
    return written;
}

bool CImageEngine::AddFileToList(const wchar_t* path, const FILETIME& time, bool newArrival)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    data.ftCreationTime = time;
    data.ftLastWriteTime = time;
    return ListFile(path, data, newArrival, nullptr);
}

bool CImageEngine::AddFileToList(const wchar_t* path, const WIN32_FILE_ATTRIBUTE_DATA& data, bool newArrival)
{
    return ListFile(path, data, newArrival, nullptr);
}

bool CImageEngine::ListFile(const wchar_t* path, const WIN32_FILE_ATTRIBUTE_DATA& data, bool newArrival,
                            RecordBatch* batch, std::optional<uint64_t> listGeneration)
{
    if (!path || !*path) return false;
    // Every file enters the list here, whoever found it, by the long form of its name, under which its
    // companions are listed and its rename names it: the watch may report a file by its short name,
    // and a file handed in may come by it. Its folder comes in its long form from the folder's opening
    // (asked once there, not once a file: a "~" in a folder's long name would cost every file a walk
    // of its whole path).
    const std::wstring fullPath = wcschr(PathFindFileNameW(path), L'~') ? LongPathName(path) : std::wstring(path);
    const wchar_t* dot = PathFindExtensionW(fullPath.c_str());
    if (!*dot) return false;
    const std::wstring basePath(fullPath.c_str(), dot);
    const wchar_t* extension = dot + 1;

    uint64_t generation = 0;
    DWORD sortMode = 0;
    FILETIME time{};
    bool pageCandidate = false;
    EntryRef changed;
    {
        CriticalSectionScope list(m_listLock);
        // Under the list lock: a clearing of the queue comes before the clearing of the list it goes
        // with, so a record that passes here is listed into its own folder's list or not at all.
        if (batch && m_scanner.RecordsCleared(batch->taken)) return false;
        if (listGeneration && *listGeneration != m_generation) return false;
        if (m_ignored.count(fullPath) || !IsSupportedExtension(m_supported, dot)) return false;
        // The entry was re-keyed under the new name by the rename itself.
        if (m_renamesInProgress.erase(fullPath)) return true;
        generation = m_generation;
        sortMode = m_sortMode;
        time = SortFileTime(data, sortMode);
        pageCandidate = m_multiPage && IsMultiPageExtension(dot);
        if (!pageCandidate) {
            const KnownFile known = ListKnownSinglePage(basePath, extension, changed);
            if (known == KnownFile::Listed) return true;
        }
    }
    if (changed) {
        RefreshChangedEntry(changed, generation, batch);
        return true;
    }

    // The file's own reading happens outside the list lock, which the user-interface thread needs
    // to move through the list. It can take long (a busy file is tried again for seconds, a codec that
    // does not return is given some): what the frame is still to hear of goes first.
    const ListFileQuestion question{pageCandidate, sortMode >= 3, sortMode == 4};
    if (batch && (question.pages || question.captureDate)) TellHeldNotice(*batch);
    const ListFileFacts facts = m_fileReader.Read(fullPath.c_str(), time, question);
    const UINT pages = facts.pages;
    if (pages == 0) return true;
    const FILETIME sortTime = facts.sortTime;

    bool wasEmpty = false;
    bool deferred = false;
    uint32_t count = 0;
    {
        CriticalSectionScope list(m_listLock);
        if (generation != m_generation) return false;
        wasEmpty = m_entries.empty();
        if (pages >= 2) {
            if (PagesListed(basePath, extension)) return true;
            for (UINT page = 0; page < pages; ++page)
                AttachMarks(Insert(MakeEntry(this, basePath, &sortTime, static_cast<uint16_t>(page),
                                             static_cast<uint16_t>(pages), extension, newArrival)));
        } else {
            // Another lister may have listed the name while this file was read.
            const KnownFile known = ListKnownSinglePage(basePath, extension, changed);
            if (known == KnownFile::Listed) return true;
            if (!changed) AttachMarks(Insert(MakeEntry(this, basePath, &sortTime, 0, 1, extension, newArrival)));
        }
        count = static_cast<uint32_t>(m_entries.size());
        deferred = m_trackMode || m_deviceWatchMode;
    }
    if (changed) {
        RefreshChangedEntry(changed, generation, batch);
        return true;
    }
    PostFileListed(basePath, extension, wasEmpty, count, deferred, generation, batch);
    return true;
}

CImageEngine::KnownFile CImageEngine::ListKnownSinglePage(const std::wstring& basePath, const wchar_t* extension,
                                                          EntryRef& changed)
{
    if (AfterLastName(basePath)) return KnownFile::New;
    const auto [first, last] = m_names.equal_range(basePath.c_str());
    for (auto it = first; it != last; ++it) {
        CImageEntry* entry = it->second;
        if (entry->IsMultiPage()) continue;
        if (entry->AddCompanionExtension(extension)) return KnownFile::Listed;
        // The same file again: it changed on disk, unless the program caused the report itself.
        if (entry->TakeEntryFlag(EntryFlagOwnChange)) return KnownFile::Listed;
        if (!m_pendingOpenBase.empty() && SameFileName(m_pendingOpenBase, basePath)) {
            m_pendingOpenBase.clear();
            return KnownFile::Listed;
        }
        if (entry->TakeEntryFlag(EntryFlagNewArrival)) return KnownFile::Listed;
        changed = EntryRef(entry);
        return KnownFile::Changed;
    }
    return KnownFile::New;
}

bool CImageEngine::PagesListed(const std::wstring& basePath, const wchar_t* extension) const
{
    const auto [first, last] = m_names.equal_range(basePath.c_str());
    for (auto it = first; it != last; ++it)
        if (it->second->IsMultiPage() && SameFileName(it->second->GetExtensions().View(), extension)) return true;
    return false;
}

bool CImageEngine::SidecarClaimedByOther(const CImageEntry& entry) const
{
    const auto [first, last] = m_names.equal_range(entry.GetBasePath().c_str());
    for (auto it = first; it != last; ++it)
        if (!SameFile(*it->second, entry)) return true;
    return false;
}

std::vector<EntryRef> CImageEngine::ListedEntriesOfFile(const CImageEntry& entry) const
{
    std::vector<EntryRef> listed;
    const auto [first, last] = m_names.equal_range(entry.GetBasePath().c_str());
    for (auto it = first; it != last; ++it)
        if (SameFile(*it->second, entry)) listed.emplace_back(it->second);
    return listed;
}

bool CImageEngine::AfterLastName(const std::wstring& basePath) const
{
    return m_names.empty() || m_names.key_comp()(std::prev(m_names.end())->first, basePath.c_str());
}

CImageEntry* CImageEngine::Insert(EntryRef entry)
{
    CImageEntry* raw = entry.Get();
    // Both maps are asked first whether the entry goes last: a folder mostly lists in its own order
    // (a camera numbers its pictures as it makes them), and then an insertion costs one comparison
    // instead of a search. Anywhere else it goes where an insertion without the hint puts it.
    m_entries.insert(m_entries.end(), std::move(entry));
    m_names.emplace_hint(m_names.end(), raw->GetBasePath().c_str(), raw);
    m_positionChanged = true;
    return raw;
}

void CImageEngine::AttachMarks(CImageEntry* entry)
{
    CriticalSectionScope bookmarks(m_bookmarks.Lock());
    if (m_bookmarks.unresolvedSlots > 0 && m_slots.MatchQuickSlots(entry)) --m_bookmarks.unresolvedSlots;
    if (m_bookmarks.unresolvedBookmarks > 0 && m_bookmarks.IsEntryBookmarked(entry)) --m_bookmarks.unresolvedBookmarks;
}

// The lister never waits for the picture's decode: a codec that does not return would leave every
// later file of every folder unlisted. A decode under way read the file as it was; it is told to stop,
// and the picture is released once its worker lets it go, as a reload is. Under the list lock, so that
// no clearing comes between the look at the list the file was found in and the release.
void CImageEngine::RefreshChangedEntry(const EntryRef& entry, uint64_t generation, RecordBatch* batch)
{
    if (batch) TellHeldNotice(*batch);
    CriticalSectionScope list(m_listLock);
    if (generation != m_generation) return;
    const std::optional<uint64_t> offer =
        m_trackMode || m_deviceWatchMode ? std::optional<uint64_t>(generation) : std::nullopt;
    // Put off: the release tells the frame once it has run.
    if (!ReleaseToDecodeAgain(entry.Get(), offer)) return;
    TellReleasedAgain(*entry, offer);
    QueueIfWanted(*entry);
}

void CImageEngine::PostFileListed(const std::wstring& basePath, const wchar_t* extension, bool wasEmpty,
                                  uint32_t count, bool deferred, uint64_t generation, RecordBatch* batch) noexcept
{
    if (batch && !deferred && !wasEmpty) {
        batch->noticeHeld = true;
        batch->heldCount = count;
        batch->heldGeneration = generation;
        return;
    }
    if (batch) TellHeldNotice(*batch);
    if (deferred) {
        PostToFrame(WM_APP_OPEN_FILE_DEFERRED, count, 0, SysAllocString(basePath.c_str()));
        return;
    }
    const LPARAM delay = wasEmpty && !IsNativeExtension(extension) ? FirstPictureDelayCodec : FirstPictureDelayNative;
    PostToFrame(WM_APP_FILE_ADDED, wasEmpty ? 0 : count, delay);
}

void CImageEngine::TellHeldNotice(RecordBatch& batch) noexcept
{
    if (!batch.noticeHeld) return;
    batch.noticeHeld = false;
    batch.heldBatches = 0;
    bool current = false;
    {
        CriticalSectionScope list(m_listLock);
        current = batch.heldGeneration == m_generation;
    }
    if (current) PostToFrame(WM_APP_FILE_ADDED, batch.heldCount, FirstPictureDelayNative);
}

void CImageEngine::PostToFrame(UINT message, WPARAM wParam, LPARAM lParam, BSTR ownedText) const noexcept
{
    const HWND frame = m_owner ? *m_owner : nullptr;
    if (ownedText) lParam = reinterpret_cast<LPARAM>(ownedText);
    if (!frame || !IsWindow(frame) || !PostMessageW(frame, message, wParam, lParam)) SysFreeString(ownedText);
}

uint32_t CImageEngine::GetEntryCount()
{
    CriticalSectionScope list(m_listLock);
    return static_cast<uint32_t>(m_entries.size());
}

std::vector<EntryRef> CImageEngine::GetEntries()
{
    CriticalSectionScope list(m_listLock);
    return {m_entries.begin(), m_entries.end()};
}

std::wstring CImageEngine::GetSupportedExtensions()
{
    CriticalSectionScope list(m_listLock);
    return m_supported;
}

void CImageEngine::SetWatchModes(bool trackMode, bool deviceWatchMode)
{
    CriticalSectionScope list(m_listLock);
    m_trackMode = trackMode;
    m_deviceWatchMode = deviceWatchMode;
}

void CImageEngine::SetPendingOpenPath(const wchar_t* path)
{
    std::wstring base = path ? path : L"";
    if (!base.empty()) PathRemoveExtensionW(base.data());
    base.resize(wcslen(base.c_str()));
    CriticalSectionScope list(m_listLock);
    m_pendingOpenBase = std::move(base);
}

void CImageEngine::AddRenameInProgress(CImageEntry* entry, const std::wstring& path)
{
    CriticalSectionScope list(m_listLock);
    if (!ListedEntriesOfFile(*entry).empty()) m_renamesInProgress.insert(path);
}

void CImageEngine::ForgetRenameInProgress(const std::wstring& path)
{
    CriticalSectionScope list(m_listLock);
    m_renamesInProgress.erase(path);
}

void CImageEngine::SetPathIgnored(const wchar_t* path, bool ignored)
{
    if (!path) return;
    CriticalSectionScope list(m_listLock);
    if (ignored)
        m_ignored.insert(path);
    else
        m_ignored.erase(path);
}
