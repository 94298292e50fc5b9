#pragma once
// The rating, label and urgency writer: the user-interface thread sets a change in memory and queues
// it; one thread in the multithreaded apartment, below normal priority, carries the requests out one
// at a time in the order rating-prefix rename, XMP sidecar, embedded metadata. Success is silent;
// every failure is handed to the main window's thread, which shows it in a box of its own, and the
// value in memory goes back to unset only when every store that is switched on failed.
//
// A request holds its entry by reference: opening another folder while requests wait still writes
// them into their files, and changes nothing in the new list; a rename then moves the picture's
// marks in the stores of the folder it was rated in.
#include "Framework/ComPtr.h"
#include "Framework/WorkerThread.h"
#include "Viewer/engine/ImageEngine.h"
#include "Viewer/engine/ImageEntry.h"
#include "Viewer/engine/RequestQueue.h"
#include "Viewer/imaging/EmbeddedMetadata.h"
#include <windows.h>
#include <wincodec.h>
#include <cstdint>
#include <functional>
#include <string>

struct MetadataWriteRequest {
    int32_t value = -1;                // the digit pressed
    bool isLabel = false;
    uint32_t labellingConvention = 0;  // at queueing time
    bool isUrgency = false;
    EntryRef entry;
    // Where the marks of the folder listed at queueing time are stored: a rename carried out after
    // the folder was left moves the picture's marks there.
    MarksHome marksHome;
};

class CMetadataWriter {
public:
    // Makes the thread's own imaging factory, inside the thread's apartment.
    using FactoryMaker = std::function<HRESULT(IWICImagingFactory** factory)>;
    static HRESULT CreateOwnFactory(IWICImagingFactory** factory);

    // owner: the main window's handle member. Starts the thread; without one every request is
    // refused.
    CMetadataWriter(const HWND* owner, CImageEngine& engine, FactoryMaker factoryMaker = CreateOwnFactory);
    CMetadataWriter(const CMetadataWriter&) = delete;
    CMetadataWriter& operator=(const CMetadataWriter&) = delete;
    // Carries out every request queued so far, then ends the thread.
    ~CMetadataWriter();
    // The same, before the writer goes: at the frame's destruction and when the session ends, so
    // that a rating given just before reaches its files. Requests queued afterwards are refused.
    void StopQueueWorker() noexcept;

    // Sets the value on the entry and on every page of its file, then queues the write. The
    // labelling convention is the current setting's. E_UNEXPECTED without a thread, E_INVALIDARG
    // without an entry, else the setter's failure or S_OK.
    HRESULT QueueMetadataWrite(CImageEntry* entry, int32_t value, bool isLabel, bool isUrgency);

    // Returns true once no request for the entry's files is queued or being carried out, whichever
    // entry it came from (the folder listed anew since, another page of the file), at once when the
    // thread has ended; false when timeoutMilliseconds ran out first (a write to a share that does
    // not answer) or endEarly, asked after every message served, answered true. Messages sent to the
    // calling thread are served meanwhile, since the writer sends to the main window when it renames.
    bool WaitForEntry(const CImageEntry* entry, DWORD timeoutMilliseconds, const std::function<bool()>& endEarly);

    // The pause between attempts at a file that another program holds, and between looks at a
    // picture's keep copies still to be made before it is renamed (100 ms); set before the first
    // request.
    void SetSharingRetryPause(std::function<void()> pause) { m_retryPause = std::move(pause); }
    static constexpr int MaxSharingAttempts = 100;
    static constexpr int MaxCopyLooks = 100;

private:
    HRESULT Run(WorkerThread& self);
    void Carry(const MetadataWriteRequest& request, const EmbeddedWriteContext& context);
    // The request's kind, back to unset in memory while it still holds the request's value.
    void ResetValue(const MetadataWriteRequest& request);
    std::wstring RenameWithRating(const MetadataWriteRequest& request, std::wstring basePath,
                                  const std::wstring& extensions);
    // Waits, a bounded while, until no keep-copy job of the picture's files is pending; false when
    // one still is.
    bool CopiesEnded(const CImageEntry& entry);
    // Whether a request queued or in hand is the entry's or names one of its files.
    bool WritePending(const CImageEntry& entry);
    // Creates or updates the sidecar; true when it holds the request's value. Tells the user of a
    // failure, and takes the value back in memory when embed is off.
    bool WriteSidecar(const MetadataWriteRequest& request, const std::wstring& sidecar, const SYSTEMTIME& time,
                      const EmbeddedWriteContext& context, bool embed);
    HRESULT WriteWithRetries(const EmbeddedWriteContext& context, const std::wstring& path,
                             const MetadataWriteRequest& request, const SYSTEMTIME& time);

    const HWND* m_owner;
    CImageEngine& m_engine;
    FactoryMaker m_factoryMaker;
    std::function<void()> m_retryPause = [] { Sleep(100); };
    CSyncRequestQueue<MetadataWriteRequest> m_queue{LockRank::MetadataWrites};
    // The entry of the request being carried out; set and cleared under the queue's mutex, so that a
    // wait reads it together with the queue.
    EntryRef m_inHand;
    WorkerThread m_thread;
};
