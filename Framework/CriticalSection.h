#pragma once
// Owning holder of a critical section of a given rank (Framework/LockRank.h), and a scope that holds
// one entered. The section is re-entrant: the thread that holds it may enter it again.
#include <windows.h>
#include "Framework/HResultError.h"
#include "Framework/LockRank.h"

class CriticalSection {
public:
    // Throws the system's error when the section cannot be created.
    explicit CriticalSection(LockRank rank) : m_rank(rank)
    {
        ThrowLastErrorIf(!InitializeCriticalSectionAndSpinCount(&m_section, 0));
    }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    ~CriticalSection() { DeleteCriticalSection(&m_section); }

    void Enter() noexcept
    {
        LockOrder::Waiting(m_rank, this, true);
#ifdef LUMENFOLD_CHECKS
        if (!TryEnterCriticalSection(&m_section)) {
            LockOrder::Blocking(this);
            EnterCriticalSection(&m_section);
        }
#else
        EnterCriticalSection(&m_section);
#endif
        LockOrder::Taken(m_rank, this);
    }
    void Leave() noexcept
    {
        LockOrder::Left(m_rank, this);
        LeaveCriticalSection(&m_section);
    }
    // For the system calls that take the section itself (SleepConditionVariableCS), which leave and
    // take it again inside the call: the holder counts as holding it throughout.
    CRITICAL_SECTION* Native() noexcept { return &m_section; }

private:
    CRITICAL_SECTION m_section;
    LockRank m_rank;
};

class CriticalSectionScope {
public:
    explicit CriticalSectionScope(CriticalSection& section) noexcept : m_section(section) { m_section.Enter(); }
    CriticalSectionScope(const CriticalSectionScope&) = delete;
    CriticalSectionScope& operator=(const CriticalSectionScope&) = delete;
    ~CriticalSectionScope() { m_section.Leave(); }

private:
    CriticalSection& m_section;
};
