#pragma once
// The replacements in force of one seam (a struct of std::function members that tests set for their
// scope), behind a lock of the seam's rank: a call on one thread always sees a whole replacement,
// whatever another thread installs meanwhile.
#include "Framework/CriticalSection.h"
#include <utility>

template <class Seam>
class SeamSlot {
public:
    explicit SeamSlot(LockRank rank, Seam initial = {}) : m_lock(rank), m_current(std::move(initial)) {}
    SeamSlot(const SeamSlot&) = delete;
    SeamSlot& operator=(const SeamSlot&) = delete;

    // A copy of one member of the seam in force.
    template <class Member>
    auto Get(Member member)
    {
        CriticalSectionScope guard(m_lock);
        return m_current.*member;
    }
    // A copy of the whole seam in force.
    Seam Copy()
    {
        CriticalSectionScope guard(m_lock);
        return m_current;
    }
    // Puts the seam in force; hands back the one it replaced.
    Seam Exchange(Seam seam)
    {
        CriticalSectionScope guard(m_lock);
        return std::exchange(m_current, std::move(seam));
    }
    // Changes the seam in force by change(Seam&), as one step.
    template <class Change>
    void Update(Change&& change)
    {
        CriticalSectionScope guard(m_lock);
        change(m_current);
    }

private:
    CriticalSection m_lock;
    Seam m_current;
};
