#pragma once
// The decode's view of its picture file. Every read and seek fails with E_ABORT once the decode is
// given up (its cancel flag) or the decode workers are stopping (the stop flag): a codec caught in a
// loop that keeps reading a damaged file then ends, instead of holding its worker, and the close
// that waits for the worker, for ever.
#include "Framework/ComPtr.h"
#include <objidl.h>
#include <atomic>

// Wraps the stream; either flag may be null. progress (may be null) is counted up by each read that
// reaches further into the file than the stream's reads had before: a reader that watches it tells a
// codec that still reads its way through the file from one that reads the same bytes again and
// again. The flags and the count must outlive every use of the stream.
ComPtr<IStream> CreateAbortableStream(IStream* file, const volatile ULONG* cancelFlag,
                                      const std::atomic<bool>* stopFlag,
                                      std::atomic<ULONGLONG>* progress = nullptr);

class CAbortableStream : public IStream {
public:
    CAbortableStream(IStream* file, const volatile ULONG* cancelFlag, const std::atomic<bool>* stopFlag,
                     std::atomic<ULONGLONG>* progress, ULONGLONG furthest) noexcept
        : m_file(file), m_cancelFlag(cancelFlag), m_stopFlag(stopFlag), m_progress(progress), m_furthest(furthest)
    {
    }
    CAbortableStream(const CAbortableStream&) = delete;
    CAbortableStream& operator=(const CAbortableStream&) = delete;
    virtual ~CAbortableStream() = default;

    void* FindInterface(REFIID iid) noexcept;

    // ISequentialStream
    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG size, ULONG* read) override;
    HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG size, ULONG* written) override;
    // IStream
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override;
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read,
                                     ULARGE_INTEGER* written) override;
    HRESULT STDMETHODCALLTYPE Commit(DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Revert() override;
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) override;
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) override;
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Clone(IStream** clone) override;

private:
    bool GivenUp() const noexcept;
    // Counts the progress when the file's position lies further than any read had reached.
    void NoteReach() noexcept;

    ComPtr<IStream> m_file;
    const volatile ULONG* m_cancelFlag;
    const std::atomic<bool>* m_stopFlag;
    std::atomic<ULONGLONG>* m_progress;
    ULONGLONG m_furthest;
};
