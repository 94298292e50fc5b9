#include "Viewer/engine/files/MetadataWriter.h"
#include "Framework/HResultError.h"
#include "Viewer/core/AppSettings.h"
#include "Viewer/core/ProcessTestHooks.h"
#include "Viewer/core/VersionInfo.h"
#include "Viewer/engine/ImageEngine.h"
#include "Viewer/engine/StopQueueWorker.h"
#include "Viewer/engine/files/CopyQueue.h"
#include "Viewer/engine/files/EntryFiles.h"
#include "Viewer/engine/list/NaturalOrder.h"
#include "Viewer/imaging/RatingRename.h"
#include "Viewer/imaging/XmpSidecar.h"
#include "Viewer/imaging/WriterMessage.h"
#include <shlwapi.h>
#include <algorithm>
#include <cwchar>
#include <vector>

namespace {
constexpr UINT WriteFailedStringId = 10153;
constexpr UINT NowhereToStoreStringId = 10171;
constexpr UINT NowhereToStoreCaptionStringId = 10172;
constexpr UINT SidecarUpdateFailedStringId = 10173;
constexpr UINT WriterCaptionStringId = 10174;
constexpr UINT FormatUnsupportedStringId = 10175;
constexpr UINT CopiesPendingStringId = 10315;
constexpr DWORD PopTimeoutMilliseconds = 100;
constexpr HRESULT SharingViolation = HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);

// "Lumenfold a.b.c.d (web address)": the creator tool of re-encoded files and x:xmptk of sidecars.
std::wstring SoftwareName()
{
    WORD major = 0, minor = 0, build = 0, revision = 0;
    GetAppVersion(&major, &minor, &build, &revision, nullptr, 0, nullptr);
    wchar_t text[128];
    swprintf(text, 128, L"Lumenfold %d.%d.%d.%d (https://www.brenholt.example/lumenfold)", major, minor, build,
             revision);
    return text;
}
}

HRESULT CMetadataWriter::CreateOwnFactory(IWICImagingFactory** factory)
{
    return CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(factory));
}

CMetadataWriter::CMetadataWriter(const HWND* owner, CImageEngine& engine, FactoryMaker factoryMaker)
    : m_owner(owner), m_engine(engine), m_factoryMaker(std::move(factoryMaker))
{
    m_thread.Start(L"metadata writer", [this](WorkerThread& self) { return Run(self); },
                   WorkerApartment::MultiThreaded, THREAD_PRIORITY_BELOW_NORMAL);
}

CMetadataWriter::~CMetadataWriter()
{
    StopQueueWorker();
}

void CMetadataWriter::StopQueueWorker() noexcept
{
    ::StopQueueWorker(m_thread, m_queue);
}

HRESULT CMetadataWriter::QueueMetadataWrite(CImageEntry* entry, int32_t value, bool isLabel, bool isUrgency)
{
    if (!m_thread.Running()) return E_UNEXPECTED;
    if (!entry) return E_INVALIDARG;
    const uint32_t convention = AppSettings::LabellingConvention;
    HRESULT hr = S_OK;
    if (isLabel) hr = m_engine.SetLabelForGroup(entry, value, static_cast<int32_t>(convention));
    if (SUCCEEDED(hr) && isUrgency) hr = m_engine.SetUrgencyForGroup(entry, value);
    if (SUCCEEDED(hr) && !isLabel && !isUrgency) hr = m_engine.SetRatingForGroup(entry, value);
    if (FAILED(hr)) return hr;
    m_queue.Push({value, isLabel, convention, isUrgency, EntryRef(entry), m_engine.GetMarksHome()});
    return S_OK;
}

bool CMetadataWriter::WaitForEntry(const CImageEntry* entry, DWORD timeoutMilliseconds,
                                   const std::function<bool()>& endEarly)
{
    const ULONGLONG start = GetTickCount64();
    while (m_thread.Running() && WritePending(*entry)) {
        if (GetTickCount64() - start >= timeoutMilliseconds || (endEarly && endEarly())) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_SENDMESSAGE);
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    return true;
}

bool CMetadataWriter::WritePending(const CImageEntry& entry)
{
    std::vector<EntryRef> pending;
    m_queue.UnderMutex([this, &pending](const auto& queued) {
        for (const MetadataWriteRequest& request : queued) pending.push_back(request.entry);
        if (m_inHand) pending.push_back(m_inHand);
    });
    if (pending.empty()) return false;
    // Names read outside the queue's mutex, which ranks above the list lock they are read under.
    const std::vector<std::wstring> files = EntryOwnFiles(entry);
    return std::ranges::any_of(pending, [&](const EntryRef& other) {
        if (other.Get() == &entry) return true;
        return std::ranges::any_of(EntryOwnFiles(*other), [&](const std::wstring& file) {
            return std::ranges::any_of(files, [&](const std::wstring& own) { return SameFileName(own, file); });
        });
    });
}

HRESULT CMetadataWriter::Run(WorkerThread& self)
{
    // Named for the tests that run the real program and hold this thread.
    RecordForTest(L"metadata-writer", std::to_wstring(GetCurrentThreadId()));
    EmbeddedWriteContext context{SoftwareName(), {}, m_owner};
    // Without a factory every embedded write fails on its own and says so.
    m_factoryMaker(&context.factory);
    while (!self.StopRequested()) {
        MetadataWriteRequest request;
        const bool taken = m_queue.Pop(request, nullptr, PopTimeoutMilliseconds, [this](MetadataWriteRequest& popped) {
            m_inHand = popped.entry;
            return true;
        });
        if (!taken) continue;
        try {
            Carry(request, context);
        } catch (...) {
            TraceCaughtException(L"metadata writer");
        }
        request.entry.Reset();
        // Let go outside the mutex: the entry's last reference may be this one.
        EntryRef done;
        m_queue.UnderMutex([this, &done](const auto&) { done = std::move(m_inHand); });
    }
    return S_OK;
}

void CMetadataWriter::Carry(const MetadataWriteRequest& request, const EmbeddedWriteContext& context)
{
    SYSTEMTIME time{};
    GetSystemTime(&time);
    const bool embed = AppSettings::EmbedMetadata != 0;
    const bool createSidecar = AppSettings::CreateSidecarFiles != 0;
    const bool rename = AppSettings::PrefixFileNamesWithRating != 0 && AppSettings::SortByDateTime != 0 &&
                        !request.isLabel && !request.isUrgency;
    if (!embed && !createSidecar && !rename) {
        ShowWriterMessage(m_owner, NowhereToStoreCaptionStringId, MB_ICONINFORMATION, NowhereToStoreStringId);
        return;
    }
    const EntryName name = request.entry->CopyName();
    std::wstring basePath = name.basePath;
    const std::wstring extensions(name.extensions.View());
    if (rename) basePath = RenameWithRating(request, basePath, extensions);

    const bool sidecarWritten = createSidecar && WriteSidecar(request, basePath + L".xmp", time, context, embed);
    if (!embed) return;

    bool embeddedWritten = false;
    // The first file that refused the value as not its to take (its format, or read-only): told of
    // only when no store took the value.
    std::wstring firstRefused;
    HRESULT refusal = S_OK;
    size_t start = 0;
    while (start <= extensions.size()) {
        size_t end = extensions.find(L';', start);
        if (end == std::wstring::npos) end = extensions.size();
        const std::wstring extension = extensions.substr(start, end - start);
        start = end + 1;
        // The sidecar is written above, never as a picture.
        if (extension.empty() || StrCmpIW(extension.c_str(), L"xmp") == 0) continue;
        const std::wstring path = basePath + L"." + extension;
        const HRESULT hr = WriteWithRetries(context, path, request, time);
        if (hr == MetadataFormatUnsupported || hr == PictureReadOnly) {
            if (firstRefused.empty()) {
                firstRefused = path;
                refusal = hr;
            }
        } else if (SUCCEEDED(hr)) {
            embeddedWritten = true;
        } else {
            ShowWriterMessage(m_owner, WriterCaptionStringId, MB_ICONERROR, WriteFailedStringId, path.c_str(), hr);
        }
    }
    if (sidecarWritten || embeddedWritten) return;
    ResetValue(request);
    if (refusal == MetadataFormatUnsupported)
        ShowWriterMessage(m_owner, WriterCaptionStringId, MB_ICONERROR, FormatUnsupportedStringId, firstRefused.c_str());
    else if (refusal == PictureReadOnly)
        ShowWriterMessage(m_owner, WriterCaptionStringId, MB_ICONERROR, WriteFailedStringId, firstRefused.c_str(), refusal);
}

// A new sidecar is made only where the file system says none is: one it could not ask about (a
// network that went away) is updated, which reads it first and never writes what it cannot read; and
// one that another program made meanwhile is found by the creation itself and updated.
bool CMetadataWriter::WriteSidecar(const MetadataWriteRequest& request, const std::wstring& sidecar,
                                   const SYSTEMTIME& time, const EmbeddedWriteContext& context, bool embed)
{
    const int convention = static_cast<int>(request.labellingConvention);
    if (FindSidecar(sidecar.c_str()) == SidecarPresence::Absent) {
        const HRESULT hr = CreateXmpSidecar({m_owner, context.softwareName.c_str()}, sidecar.c_str(), request.value,
                                            request.isLabel, convention, request.isUrgency, time);
        if (hr != SidecarExists) {
            // The sidecar was the only store: a value it could not take is stored nowhere, and the
            // caption must not show it.
            if (FAILED(hr) && !embed) ResetValue(request);
            return SUCCEEDED(hr);
        }
    }
    const HRESULT hr = UpdateXmpSidecar(sidecar.c_str(), request.value, request.isLabel, convention,
                                        request.isUrgency, time, {MaxSharingAttempts, m_retryPause});
    if (SUCCEEDED(hr)) return true;
    if (!embed) ResetValue(request);
    ShowWriterMessage(m_owner, WriterCaptionStringId, MB_ICONERROR, SidecarUpdateFailedStringId, sidecar.c_str(), hr);
    return false;
}

HRESULT CMetadataWriter::WriteWithRetries(const EmbeddedWriteContext& context, const std::wstring& path,
                                          const MetadataWriteRequest& request, const SYSTEMTIME& time)
{
    CImageEntry* entry = request.entry.Get();
    const auto rewritten = [entry] { entry->SetEntryFlag(EntryFlagOwnChange); };
    HRESULT hr = S_OK;
    for (int attempt = 1;; ++attempt) {
        hr = WriteEmbeddedMetadata(context, path.c_str(), request.value, request.isLabel,
                                   static_cast<int>(request.labellingConvention), request.isUrgency, time, rewritten);
        if (hr != SharingViolation || attempt == MaxSharingAttempts) return hr;
        m_retryPause();
    }
}

void CMetadataWriter::ResetValue(const MetadataWriteRequest& request)
{
    // A key pressed since may have set a value of its own, which its own request is still to write:
    // that one stays.
    int32_t CImageEntry::*field = request.isLabel     ? &CImageEntry::label
                                  : request.isUrgency ? &CImageEntry::urgency
                                                      : &CImageEntry::rating;
    m_engine.ResetValueForGroup(request.entry.Get(), field, request.value);
}

std::wstring CMetadataWriter::RenameWithRating(const MetadataWriteRequest& request, std::wstring basePath,
                                               const std::wstring& extensions)
{
    const std::wstring newBasePath = MakeRatingPrefixedName(basePath, request.value);
    if (newBasePath.empty() || newBasePath == basePath) return basePath;
    CImageEntry* entry = request.entry.Get();
    // A keep copy still to be made of the picture would find its files gone.
    if (!CopiesEnded(*entry)) {
        const std::wstring picture = basePath + L"." + extensions.substr(0, extensions.find(L';'));
        ShowWriterMessage(m_owner, WriterCaptionStringId, MB_ICONEXCLAMATION, CopiesPendingStringId, picture.c_str());
        return basePath;
    }
    bool sidecarShared = false;
    {
        CriticalSectionScope list(m_engine.ListLock());
        sidecarShared = m_engine.SidecarClaimedByOther(*entry);
    }
    const auto announce = [this, entry](const std::wstring& path) { m_engine.AddRenameInProgress(entry, path); };
    const auto withdraw = [this](const std::wstring& path) { m_engine.ForgetRenameInProgress(path); };
    const RatingRenameHooks hooks{m_owner, announce, withdraw, sidecarShared};
    // All the files or none: a picture never lies under two names, nor leaves its sidecar behind.
    if (!RenameWithRatingPrefix(basePath, newBasePath, extensions, hooks)) return basePath;
    m_engine.RenameEntry(entry, newBasePath, request.marksHome);
    return entry->CopyName().basePath;
}

bool CMetadataWriter::CopiesEnded(const CImageEntry& entry)
{
    const auto pending = [this, &entry] {
        // A job queued from the entry the file had before its folder was listed anew reads it too.
        if (entry.CopiesPending() || m_engine.CopyQueue().Reads(EntryFilesWithSidecar(entry))) return true;
        CriticalSectionScope list(m_engine.ListLock());
        const std::vector<EntryRef> pages = m_engine.ListedEntriesOfFile(entry);
        return std::ranges::any_of(pages, [](const EntryRef& page) { return page->CopiesPending(); });
    };
    // Nothing is held between the looks: the copy worker takes the list lock as it ends each job.
    for (int look = 1; pending(); ++look) {
        if (look == MaxCopyLooks) return false;
        m_retryPause();
    }
    return true;
}
