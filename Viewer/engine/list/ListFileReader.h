#pragma once
// Reads what the list needs from a picture file through its codec (the page count of a multi-page
// file, the capture date to sort by) on a reader thread of its own, so that a codec that never
// returns cannot hold the lister. A read that makes no progress for the codec limit (it neither
// tries a busy file again nor reads further into the file) is given up: its file's reads fail from
// then on, the lister goes on with one page and the file time, and the reader is left to the codec
// until it returns, when it takes reads again. A slow read that moves on is waited for however long
// it takes. Nothing a reader holds is the user's: the path, the codec's objects and the answer that
// nobody waits for any more.
//
// Any thread may read, several at once; a read that waits serves the messages sent to its thread.
// The reader's own lock is taken after any lock of its callers (a clearing list gives the reads up
// under the list lock), and nothing is waited for under it.
#include "Framework/CriticalSection.h"
#include "Framework/UniqueHandle.h"
#include "Framework/WorkerThread.h"
#include "Viewer/engine/list/ImageList.h"
#include <windows.h>
#include <atomic>
#include <list>
#include <memory>
#include <string>

// What a read asks of the file.
struct ListFileQuestion {
    bool pages = false;        // its page count (a multi-page candidate)
    bool captureDate = false;  // its capture date ("SortByDateTime" 3 and 4)
    bool gpsFirst = false;     // the GPS date before the date taken (4)
};

// What the list takes from the file: an unread file is one page sorted by its file time. pages 0:
// the file holds no page and is not listed.
struct ListFileFacts {
    UINT pages = 1;
    FILETIME sortTime = {};
};

class CListFileReader {
public:
    // A few seconds: more than a healthy codec spends between two reads of its file, little enough
    // that the rest of the folder is still listed while the user waits.
    static constexpr DWORD DefaultCodecLimit = 5000;
    // Readers left to codecs that did not return: while these are caught inside a read given up, a
    // read is not tried (the file counts as unread), so that a folder of files that catch their codec
    // holds a few threads, not one a file.
    static constexpr size_t MostCaughtReaders = 4;

    explicit CListFileReader(DWORD codecLimitMilliseconds = DefaultCodecLimit,
                             ListReadClock& clock = ListReadClock::System());
    CListFileReader(const CListFileReader&) = delete;
    CListFileReader& operator=(const CListFileReader&) = delete;
    // Stops and waits for every reader, however long.
    ~CListFileReader();

    // The file's facts, or the unread ones when the read failed, was given up, or was not tried
    // (after Stop, or while the most readers are caught). Returns once the read has ended, once it
    // has made no progress for the codec limit, or once reads are given up or stopped. Throws
    // std::bad_alloc.
    ListFileFacts Read(const wchar_t* path, FILETIME fileTime, ListFileQuestion question);

    // The reads under way are given up (the folder is left): their files' reads fail and their callers
    // go on at once. Later reads are read.
    void GiveUpReads() noexcept;
    // Every read from now on is given up before it starts, the reads under way too, and the readers
    // are asked to end.
    void RequestStop() noexcept;
    // RequestStop, then waits up to the time-out for the readers; false when one has not ended (a
    // codec that never returns holds it).
    bool Stop(DWORD timeoutMilliseconds) noexcept;

private:
    struct Job;
    struct Reader {
        UniqueHandle wake;  // auto-reset: a job is there
        // Under m_lock; null while the reader is free. A reader lets its job go before its caller
        // hears the answer: one that holds a job given up is caught inside that read.
        std::shared_ptr<Job> job;
        WorkerThread thread;  // last: it ends before the rest goes
    };

    // A free reader with the job given to it, a new one when none is free; null when none may read.
    Reader* Assign(const std::shared_ptr<Job>& job);
    HRESULT RunReader(Reader& reader, WorkerThread& self);
    static void ReadFacts(Job& job) noexcept;
    // Caller holds m_lock.
    void GiveUpAssigned() noexcept;

    const DWORD m_codecLimit;
    ListReadClock& m_clock;
    CriticalSection m_lock{LockRank::ListReaders};
    // Under m_lock; a std::list, so that a reader's thread keeps its place while others are added.
    std::list<Reader> m_readers;
    bool m_stopping = false;
    // Signalled by RequestStop: every caller still waiting goes on.
    const UniqueHandle m_stopped;
};
