/*
 * Turns Direct3D texture-memory and system-memory readings into a free-byte count and a load
 * percentage. It derives the starting prefetch quotas from free memory and the memory setting.
 * After each decode, CCacheSizer::Adjust records the decoded size and then acts in one of three
 * ways: it shrinks a quota when memory is short, gives back one earlier-shrunk step, or grows a
 * quota by one step when memory allows. Every shrink adds to a shrunk counter, and growth waits
 * until those counters are back to zero.
 */
#include "Viewer/engine/decode/CacheSizer.h"
#include <d3d9.h>
#include <algorithm>

namespace {
constexpr uint64_t TextureMemoryReportLimit = 4000000000ull;

bool IsOutOfMemory(HRESULT hr) noexcept
{
    return hr == D3DERR_OUTOFVIDEOMEMORY || hr == E_OUTOFMEMORY;
}

// The load in percent from which the cache shrinks, less 5, and up to which it grows, plus 5.
uint32_t LoadThreshold(DWORD memoryGuideNumber) noexcept
{
    // For example, a setting of 64 gives 25 + 50 = 75, so the cache shrinks at a load of 80 or
    // more and grows only at 70 or less.
    return uint32_t(float(memoryGuideNumber) * 0.390625f + 50.0f);
}
}  // namespace

uint64_t CountedTextureMemory(UINT reported) noexcept
{
    return std::min<uint64_t>(reported, TextureMemoryReportLimit);
}

MemoryReading TextureMemoryReading(UINT reportedAvailable, UINT reportedTotal) noexcept
{
    MemoryReading reading;
    reading.available = CountedTextureMemory(reportedAvailable);
    const uint64_t total = CountedTextureMemory(reportedTotal);
    // If the total is 0, the free share counts as 0 and the load as 100. The share is capped at
    // 100 when the available figure exceeds the total. For example, 1 GB free of 4 GB gives 25
    // percent free and a load of 75.
    const uint64_t freePercent = total ? std::min<uint64_t>(reading.available * 100 / total, 100) : 0;
    reading.loadPercent = uint32_t(100 - freePercent);
    return reading;
}

MemoryReading SystemMemoryReading() noexcept
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    // A failed query reads as no free memory and full load, so no growth step can fit.
    if (!GlobalMemoryStatusEx(&status)) return {0, 100};
    return {status.ullAvailPhys, status.dwMemoryLoad};
}

bool MemoryIsShort(HRESULT hr, MemoryReading memory, DWORD memoryGuideNumber) noexcept
{
    return IsOutOfMemory(hr) || memory.loadPercent >= LoadThreshold(memoryGuideNumber) + 5;
}

CacheQuotas QuotasForFreeMemory(uint64_t freeBytes, DWORD memoryGuideNumber, DWORD downscaleSetting) noexcept
{
    const uint64_t megabytes = freeBytes >> 20;
    // A zero in the low 16 bits counts as one step, which keeps the division defined.
    const uint64_t steps = (downscaleSetting & 0xFFFF) ? (downscaleSetting & 0xFFFF) : 1;
    // For example, 3 GiB free is 3072 MB; with one step and a setting of 600 this becomes
    // min(3072, 600) = 600, giving quotas of 400 ahead and 200 behind.
    const float third = float(std::min<uint64_t>(megabytes / steps, memoryGuideNumber)) * 0.33333334f;
    return {uint64_t(2.0f * third + 0.5f), uint64_t(third + 0.5f)};
}

CacheQuotas CCacheSizer::Quotas() const
{
    CriticalSectionScope scope(m_lock);
    return m_quotas;
}

void CCacheSizer::SetQuotas(CacheQuotas quotas)
{
    CriticalSectionScope scope(m_lock);
    m_quotas = quotas;
}

uint32_t CCacheSizer::MeanDecodedSize() const
{
    CriticalSectionScope scope(m_lock);
    // Adjust holds the lock already and calls the unlocked variant directly.
    return MeanDecodedSizeLocked();
}

uint32_t CCacheSizer::MeanDecodedSizeLocked() const noexcept
{
    // m_sizes is a ring of four slots. Until four sizes have been recorded, only the recorded ones
    // are averaged.
    const uint32_t count = std::min<uint32_t>(m_sizesRecorded, 4);
    if (count == 0) return 0;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) sum += m_sizes[i];
    return uint32_t(sum / count);
}

CacheAdjustment CCacheSizer::Adjust(HRESULT hr, uint32_t decodedSize, MemoryReading memory, size_t cachedEntries,
                                    DWORD memoryGuideNumber)
{
    CriticalSectionScope scope(m_lock);
    if (decodedSize != 0) {
        // Rounds up to whole 4096-byte pages; for example, 5000 bytes counts as 8192.
        m_sizes[m_sizesRecorded % 4] = uint32_t((uint64_t(decodedSize) + 4095) / 4096 * 4096);
        ++m_sizesRecorded;
    }
    const uint32_t threshold = LoadThreshold(memoryGuideNumber);
    // The shrink test comes before the failure test, so a decode that ran out of memory shrinks
    // the cache rather than leaving it unchanged.
    if (MemoryIsShort(hr, memory, memoryGuideNumber)) return Shrink(IsOutOfMemory(hr));
    if (FAILED(hr)) return CacheAdjustment::Unchanged;

    // Growth is decided first, so that its cycle count goes on while shrunk steps are given back.
    bool growAhead = false, growBehind = false;
    const uint64_t guide = memoryGuideNumber;
    // Growth needs all three conditions: no outstanding shrunk steps, quotas together below the
    // setting, and a load at least 5 below the threshold. Any other reading restarts the cycle
    // count.
    if (m_shrunkAhead == 0 && m_shrunkBehind == 0 && m_quotas.ahead + m_quotas.behind < guide &&
        memory.loadPercent + 5 <= threshold) {
        ++m_growthCycles;
        const uint64_t mean = MeanDecodedSizeLocked();
        uint64_t used = cachedEntries * mean;
        uint64_t available = memory.available;
        // One step is the mean decoded size plus 5 percent; for example, a mean of 8 MB gives 8.4
        // MB.
        const uint64_t step = mean + mean / 20;
        // A step grows the window only while it fits twice into the free memory and beside what is
        // already cached.
        auto fits = [&] { return step != 0 && 2 * step < available && step + used < available; };
        growAhead = fits();
        if (growAhead) available -= step, used += step;
        // Behind grows only on every second qualifying cycle, and only while one more picture
        // still stays under the setting.
        growBehind = m_growthCycles % 2 == 0 && fits() && m_quotas.ahead + 1 + m_quotas.behind < guide;
    } else {
        m_growthCycles = 0;
    }

    // When both sides are shrunk, the given-back step alternates between them; when only one side
    // is, the flag resets.
    if (m_shrunkAhead > 0 && m_shrunkBehind > 0) m_giveBackToAhead = !m_giveBackToAhead;
    else if (m_shrunkAhead > 0 || m_shrunkBehind > 0) m_giveBackToAhead = false;
    // For example, with both sides shrunk and the flag false, it flips to true and ahead gets a
    // step back; on the next call it flips to false and behind does.
    if (m_shrunkAhead > 0 && (m_giveBackToAhead || m_shrunkBehind == 0)) {
        ++m_quotas.ahead, --m_shrunkAhead;
        return CacheAdjustment::WindowChanged;
    }
    if (m_shrunkBehind > 0) {
        ++m_quotas.behind, --m_shrunkBehind;
        return CacheAdjustment::WindowChanged;
    }
    if (growAhead) ++m_quotas.ahead;
    if (growBehind) ++m_quotas.behind;
    return growAhead || growBehind ? CacheAdjustment::WindowChanged : CacheAdjustment::Unchanged;
}

CacheAdjustment CCacheSizer::Shrink(bool outOfMemory)
{
    m_growthCycles = 0;
    bool changed = false;
    // A quota stays at 1 or more, except when a decode actually ran out of memory; then it may
    // drop to 0.
    if (m_quotas.ahead != 0 && (m_quotas.ahead > 1 || outOfMemory)) {
        --m_quotas.ahead, ++m_shrunkAhead;
        changed = true;
    }
    if (m_quotas.behind != 0 && (m_quotas.behind > 1 || outOfMemory)) {
        --m_quotas.behind, ++m_shrunkBehind;
        changed = true;
    }
    if (changed) return CacheAdjustment::WindowChanged;
    // CannotShrink comes only from running out of memory with both quotas already at 0.
    return outOfMemory ? CacheAdjustment::CannotShrink : CacheAdjustment::Unchanged;
}
