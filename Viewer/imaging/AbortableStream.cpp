/*
 * Wraps a decode's file stream so that Read, Seek and CopyTo fail with E_ABORT once either flag is
 * set, while every other IStream call passes straight to the wrapped stream. After each read or
 * copy that returned bytes, NoteReach asks the wrapped stream where it now stands and bumps the
 * shared progress count only when that lies past the furthest point seen so far. Clone wraps a
 * clone of the file with the same flags and count, and starts from this stream's furthest point.
 */
#include "Viewer/imaging/AbortableStream.h"
#include "Framework/ComObject.h"

namespace {
// ThrowIfFailed turns a failed creation into an exception, so the public entry and Clone each deal
// with a throw rather than a failed HRESULT.
ComPtr<IStream> Create(IStream* file, const volatile ULONG* cancelFlag, const std::atomic<bool>* stopFlag,
                       std::atomic<ULONGLONG>* progress, ULONGLONG furthest)
{
    ComPtr<IStream> stream;
    ThrowIfFailed(ComObject<CAbortableStream>::Create(nullptr, IID_IStream, reinterpret_cast<void**>(&stream), file,
                                                      cancelFlag, stopFlag, progress, furthest));
    return stream;
}
}

ComPtr<IStream> CreateAbortableStream(IStream* file, const volatile ULONG* cancelFlag,
                                      const std::atomic<bool>* stopFlag, std::atomic<ULONGLONG>* progress)
{
    // A fresh stream starts with furthest 0, so its first read that leaves the position past byte
    // 0 counts.
    return Create(file, cancelFlag, stopFlag, progress, 0);
}

void* CAbortableStream::FindInterface(REFIID iid) noexcept
{
    if (iid == IID_IStream || iid == IID_ISequentialStream) return static_cast<IStream*>(this);
    return nullptr;
}

bool CAbortableStream::GivenUp() const noexcept
{
    // Both flags are polled anew on every call; a relaxed load is enough because nothing else is
    // read in order with the stop flag.
    return (m_cancelFlag && *m_cancelFlag) || (m_stopFlag && m_stopFlag->load(std::memory_order_relaxed));
}

void CAbortableStream::NoteReach() noexcept
{
    ULARGE_INTEGER position{};
    // A zero move from the current position reports the position after the read. Example: reading
    // to 4096, seeking back to 0 and reading to 4096 again counts once, because the second
    // position is not past m_furthest.
    if (!m_progress || FAILED(m_file->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &position)) ||
        position.QuadPart <= m_furthest)
        return;
    m_furthest = position.QuadPart;
    ++*m_progress;
}

HRESULT CAbortableStream::Read(void* buffer, ULONG size, ULONG* read)
{
    // Checked before the wrapped read, so no bytes are read once given up, and *read is zeroed for
    // the failed call.
    if (GivenUp()) {
        if (read) *read = 0;
        return E_ABORT;
    }
    ULONG count = 0;
    const HRESULT hr = m_file->Read(buffer, size, &count);
    if (read) *read = count;
    // Only a read that returned bytes can have moved forward, so an empty read at the end skips
    // the seek.
    if (count) NoteReach();
    return hr;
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
    if (GivenUp()) return E_ABORT;
    ULARGE_INTEGER count{};
    // Taken into a local so NoteReach can tell that bytes were copied even when the caller passes
    // null for read.
    const HRESULT hr = m_file->CopyTo(target, size, &count, written);
    if (read) *read = count;
    if (count.QuadPart) NoteReach();
    return hr;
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

// A clone reads the same file for the same decode: it is given up with it, and its reads count as
// progress only beyond what this stream's had reached.
HRESULT CAbortableStream::Clone(IStream** clone)
{
    if (!clone) return E_POINTER;
    *clone = nullptr;
    ComPtr<IStream> file;
    // On failure *clone stays null, as cleared above.
    if (HRESULT hr = m_file->Clone(&file); FAILED(hr)) return hr;
    // CatchAsHResult keeps a throw from Create from leaving this COM method; m_furthest makes the
    // clone count only reads beyond this stream's reach.
    return CatchAsHResult([&] {
        *clone = Create(file.Get(), m_cancelFlag, m_stopFlag, m_progress, m_furthest).Detach();
        return S_OK;
    });
}
