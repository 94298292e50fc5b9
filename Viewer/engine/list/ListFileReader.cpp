#include "Viewer/engine/list/ListFileReader.h"
#include "Framework/Deadline.h"
#include "Framework/HResultError.h"
#include <algorithm>

// One read: shared by the caller, who may stop waiting for it, and the reader, who may still be at
// it long after.
struct CListFileReader::Job {
    Job(const wchar_t* file, FILETIME time, ListFileQuestion asked)
        : path(file), fileTime(time), question(asked), ended(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        ThrowLastErrorIf(!ended);
    }

    const std::wstring path;
    const FILETIME fileTime;
    const ListFileQuestion question;
    ListReadControl control;
    // Manual-reset: the reader answered, or the read was given up.
    const UniqueHandle ended;
    // Set once facts holds the answer of a read that was not given up.
    std::atomic<bool> answered{false};
    ListFileFacts facts;
};

CListFileReader::CListFileReader(DWORD codecLimitMilliseconds)
    : m_codecLimit(codecLimitMilliseconds), m_stopped(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    ThrowLastErrorIf(!m_stopped);
}

CListFileReader::~CListFileReader()
{
    Stop(INFINITE);
}

ListFileFacts CListFileReader::Read(const wchar_t* path, FILETIME fileTime, ListFileQuestion question)
{
    const ListFileFacts unread{1, fileTime};
    if (!question.pages && !question.captureDate) return unread;
    const auto job = std::make_shared<Job>(path, fileTime, question);
    Reader* reader = Assign(job);
    if (!reader) return unread;
    SetEvent(reader->wake.Get());
    const HANDLE ends[] = {job->ended.Get(), m_stopped.Get()};
    // The codec is given the limit from the read's last step of its own: a busy file that the reader
    // tries again is waited for as long as it tries.
    for (;;) {
        const ULONGLONG caughtAt = job->control.lastSign + m_codecLimit;
        const ULONGLONG now = GetTickCount64();
        if (now >= caughtAt) break;
        const DWORD wait = static_cast<DWORD>(std::min<ULONGLONG>(caughtAt - now, INFINITE - 1));
        if (WaitServingSentMessages(2, ends, wait) != WAIT_TIMEOUT) break;
    }
    // A reader still at work reads nothing more of the file, and its answer is nobody's.
    job->control.givenUp = 1;
    return job->answered ? job->facts : unread;
}

CListFileReader::Reader* CListFileReader::Assign(const std::shared_ptr<Job>& job)
{
    CriticalSectionScope lock(m_lock);
    if (m_stopping) return nullptr;
    Reader* chosen = nullptr;
    size_t caught = 0;
    for (Reader& reader : m_readers) {
        if (reader.job)
            caught += reader.job->control.givenUp ? 1 : 0;
        else if (!chosen && reader.thread.Running())
            chosen = &reader;
    }
    if (!chosen) {
        if (caught >= MostCaughtReaders) return nullptr;
        Reader& added = m_readers.emplace_back();
        added.wake = UniqueHandle(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        if (!added.wake || FAILED(added.thread.Start(
                               L"list read", [this, &added](WorkerThread& self) { return RunReader(added, self); },
                               WorkerApartment::MultiThreaded, THREAD_PRIORITY_BELOW_NORMAL))) {
            m_readers.pop_back();
            return nullptr;
        }
        chosen = &added;
    }
    chosen->job = job;
    return chosen;
}

HRESULT CListFileReader::RunReader(Reader& reader, WorkerThread& self)
{
    const HANDLE wakes[] = {self.StopEvent(), reader.wake.Get()};
    while (WaitForMultipleObjects(2, wakes, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
        std::shared_ptr<Job> job;
        {
            CriticalSectionScope lock(m_lock);
            job = reader.job;
        }
        if (job) Answer(*job);
        // Free again, also after a read that nobody waited for any more.
        CriticalSectionScope lock(m_lock);
        reader.job = nullptr;
    }
    return S_OK;
}

void CListFileReader::Answer(Job& job) noexcept
{
    job.facts.sortTime = job.fileTime;
    job.facts.pages = job.question.pages ? GetPageCount(job.path.c_str(), job.control) : 1;
    if (job.facts.pages != 0 && job.question.captureDate)
        job.facts.sortTime = ReadCaptureDate(job.path.c_str(), job.fileTime, job.question.gpsFirst, job.control);
    job.answered = !job.control.givenUp;
    SetEvent(job.ended.Get());
}

void CListFileReader::GiveUpAssigned() noexcept
{
    for (Reader& reader : m_readers) {
        if (!reader.job) continue;
        reader.job->control.givenUp = 1;
        SetEvent(reader.job->ended.Get());
    }
}

void CListFileReader::GiveUpReads() noexcept
{
    CriticalSectionScope lock(m_lock);
    GiveUpAssigned();
}

void CListFileReader::RequestStop() noexcept
{
    {
        CriticalSectionScope lock(m_lock);
        m_stopping = true;
        GiveUpAssigned();
        for (Reader& reader : m_readers) reader.thread.RequestStop();
    }
    SetEvent(m_stopped.Get());
}

bool CListFileReader::Stop(DWORD timeoutMilliseconds) noexcept
{
    RequestStop();
    // No reader is added once stopping: the list is walked without the lock, which an ending reader
    // takes.
    const Deadline deadline(timeoutMilliseconds);
    bool ended = true;
    for (Reader& reader : m_readers) ended = reader.thread.Join(deadline.Remaining()) == WAIT_OBJECT_0 && ended;
    return ended;
}
