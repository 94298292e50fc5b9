#pragma once
// The decode's view of its picture file. Every read and seek fails with E_ABORT once the decode is
// given up (its cancel flag) or the decode workers are stopping (the stop flag): a codec caught in a
// loop that keeps reading a damaged file then ends, instead of holding its worker, and the close
// that waits for the worker, for ever.
#include "Framework/ComPtr.h"
#include <objidl.h>
#include <atomic>

// Wraps the stream; either flag may be null. The flags must outlive every use of the stream.
ComPtr<IStream> CreateAbortableStream(IStream* file, const volatile ULONG* cancelFlag,
                                      const std::atomic<bool>* stopFlag);

class CAbortableStream : public IStream {
public:
    CAbortableStream(IStream* file, const volatile ULONG* cancelFlag, const std::atomic<bool>* stopFlag) noexcept
        : m_file(file), m_cancelFlag(cancelFlag), m_stopFlag(stopFlag)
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

    ComPtr<IStream> m_file;
    const volatile ULONG* m_cancelFlag;
    const std::atomic<bool>* m_stopFlag;
};
