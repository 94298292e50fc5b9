/*
 * Acquire strips a path to its root, asks for the drive type, and takes either the CD-ROM critical
 * section or one count of the removable semaphore. The ticket it returns tells Release which of
 * the two to give back. One instance, built on first use, serves the free functions.
 */
#include "Viewer/engine/decode/DriveSlots.h"
#include "Framework/HResultError.h"
#include "Viewer/engine/ImageEntry.h"
#include <shlwapi.h>
#include <string>

namespace {
// This is both the initial and the maximum count of the one semaphore that every removable drive
// shares.
constexpr LONG RemovableReaders = 2;

UINT SystemDriveType(const wchar_t* root)
{
    return GetDriveTypeW(root);
}
}

DriveSlots::DriveSlots(DriveTypeQuery driveType)
    : m_driveType(driveType ? driveType : SystemDriveType),
      m_removable(CreateSemaphoreW(nullptr, RemovableReaders, RemovableReaders, nullptr))
{
    ThrowLastErrorIf(!m_removable);
}

DriveSlotTicket DriveSlots::Acquire(const wchar_t* path)
{
    if (!path || !*path) return 0;
    std::wstring root(path);
    root.resize(root.size() + 1);
    if (!PathStripToRootW(root.data())) return 0;
    // The root is read up to the null that PathStripToRootW writes, so E:\DCIM\a.jpg asks about
    // E:\.
    switch (m_driveType(root.c_str())) {
    case DRIVE_CDROM:
        m_cdRom.Enter();
        return DRIVE_CDROM;
    case DRIVE_REMOVABLE:
        // The unbounded wait is reported to the lock-order check before it starts, and the hold is
        // reported once the wait returns.
        LockOrder::Waiting(LockRank::DriveSlot, &m_removable, false);
        WaitForSingleObject(m_removable.Get(), INFINITE);
        LockOrder::Taken(LockRank::DriveSlot, &m_removable);
        return DRIVE_REMOVABLE;
    default:
        return 0;
    }
}

void DriveSlots::Release(DriveSlotTicket& ticket) noexcept
{
    // Any other value, 0 included, only resets the ticket, so a second release gives nothing back.
    if (ticket == DRIVE_CDROM) m_cdRom.Leave();
    if (ticket == DRIVE_REMOVABLE) {
        LockOrder::Left(LockRank::DriveSlot, &m_removable);
        ReleaseSemaphore(m_removable.Get(), 1, nullptr);
    }
    ticket = 0;
}

DriveSlots& ProcessDriveSlots()
{
    // If creating the semaphore throws, the static stays unbuilt and the next call tries again.
    static DriveSlots slots;
    return slots;
}

DriveSlotTicket AcquireDriveSlot(const std::wstring& path)
{
    return ProcessDriveSlots().Acquire(path.c_str());
}

void ReleaseDriveSlot(DriveSlotTicket& ticket) noexcept
{
    ProcessDriveSlots().Release(ticket);
}
