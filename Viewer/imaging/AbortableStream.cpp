#include "Viewer/imaging/AbortableStream.h"
#include "Framework/ComObject.h"

ComPtr<IStream> CreateAbortableStream(IStream* file, const volatile ULONG* cancelFlag,
                                      const std::atomic<bool>* stopFlag)
{
    ComPtr<IStream> stream;
    ThrowIfFailed(ComObject<CAbortableStream>::Create(nullptr, IID_IStream, reinterpret_cast<void**>(&stream), file,
                                                      cancelFlag, stopFlag));
    return stream;
}

void* CAbortableStream::FindInterface(REFIID iid) noexcept
{
    if (iid == IID_IStream || iid == IID_ISequentialStream) return static_cast<IStream*>(this);
    return nullptr;
}

bool CAbortableStream::GivenUp() const noexcept
{
    return (m_cancelFlag && *m_cancelFlag) || (m_stopFlag && m_stopFlag->load(std::memory_order_relaxed));
}

HRESULT CAbortableStream::Read(void* buffer, ULONG size, ULONG* read)
{
    if (GivenUp()) {
        if (read) *read = 0;
        return E_ABORT;
    }
    return m_file->Read(buffer, size, read);
}

HRESULT CAbortableStream::Write(const void* buffer, ULONG size, ULONG* written)
{
    return m_file->Write(buffer, size, written);
}

HRESULT CAbortableStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position)
{
    return GivenUp() ? E_ABORT : m_file->Seek(move, origin, position);
}

HRESULT CAbortableStream::SetSize(ULARGE_INTEGER size)
{
    return m_file->SetSize(size);
}

HRESULT CAbortableStream::CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read,
                                 ULARGE_INTEGER* written)
{
    return GivenUp() ? E_ABORT : m_file->CopyTo(target, size, read, written);
}

HRESULT CAbortableStream::Commit(DWORD flags)
{
    return m_file->Commit(flags);
}

HRESULT CAbortableStream::Revert()
{
    return m_file->Revert();
}

HRESULT CAbortableStream::LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type)
{
    return m_file->LockRegion(offset, size, type);
}

HRESULT CAbortableStream::UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type)
{
    return m_file->UnlockRegion(offset, size, type);
}

HRESULT CAbortableStream::Stat(STATSTG* stat, DWORD flags)
{
    return m_file->Stat(stat, flags);
}

// A clone reads the same file for the same decode: it is given up with it.
HRESULT CAbortableStream::Clone(IStream** clone)
{
    if (!clone) return E_POINTER;
    *clone = nullptr;
    ComPtr<IStream> file;
    if (HRESULT hr = m_file->Clone(&file); FAILED(hr)) return hr;
    return CatchAsHResult([&] {
        *clone = CreateAbortableStream(file.Get(), m_cancelFlag, m_stopFlag).Detach();
        return S_OK;
    });
}
