#include "Viewer/engine/list/ListFileReader.h"
#include "Framework/Deadline.h"
#include "Framework/HResultError.h"
#include <algorithm>

// One read: shared by the caller, who may stop waiting for it, and the reader, who may still be at
// it long after.
struct CListFileReader::Job {
    Job(const wchar_t* file, FILETIME time, ListFileQuestion asked, ListReadClock& clock)
        : path(file), fileTime(time), question(asked), ended(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        ThrowLastErrorIf(!ended);
        control.clock = &clock;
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

CListFileReader::CListFileReader(DWORD codecLimitMilliseconds, ListReadClock& clock)
    : m_codecLimit(codecLimitMilliseconds), m_clock(clock), m_stopped(CreateEventW(nullptr, TRUE, FALSE, nullptr))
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
    const auto job = std::make_shared<Job>(path, fileTime, question, m_clock);
    Reader* reader = Assign(job);
    if (!reader) return unread;
    SetEvent(reader->wake.Get());
    const HANDLE ends[] = {job->ended.Get(), m_stopped.Get()};
    // The limit counts from the read's last progress that the wait has seen, and the wait looks four
    // times in each limit: a busy file that is tried again and a codec that reads its way through a
    // slow file are waited for as long as they move on.
    ULONGLONG seen = job->control.progress;
    ULONGLONG since = m_clock.Now();
    for (;;) {
        const ULONGLONG now = m_clock.Now();
        if (const ULONGLONG reached = job->control.progress; reached != seen) {
            seen = reached;
            since = now;
        } else if (m_codecLimit != INFINITE && now - since >= m_codecLimit) {
            break;
        }
        const DWORD wait =
            m_codecLimit == INFINITE
                ? INFINITE
                : static_cast<DWORD>(std::min<ULONGLONG>(since + m_codecLimit - now, m_codecLimit / 4 + 1));
        if (m_clock.Wait(2, ends, wait) != WAIT_TIMEOUT) break;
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
        if (!job) continue;
        ReadFacts(*job);
        // Free again before the caller hears the answer, which it takes as the sign to read the next
        // file: a reader whose read has ended is never counted as caught, nor passed over for a new one.
        {
            CriticalSectionScope lock(m_lock);
            reader.job = nullptr;
        }
        job->answered = !job->control.givenUp;
        SetEvent(job->ended.Get());
    }
    return S_OK;
}

void CListFileReader::ReadFacts(Job& job) noexcept
{
    job.facts.sortTime = job.fileTime;
    job.facts.pages = job.question.pages ? GetPageCount(job.path.c_str(), job.control) : 1;
    if (job.facts.pages != 0 && job.question.captureDate)
        job.facts.sortTime = ReadCaptureDate(job.path.c_str(), job.fileTime, job.question.gpsFirst, job.control);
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
